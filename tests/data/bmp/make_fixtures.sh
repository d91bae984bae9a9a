#!/bin/sh
# Writes the ImageMagick BMP fixtures of bmp_image_test.cpp from plain-text PPM pictures.
# The colours below are the expected pixel colours of the tests. Run from this folder.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 3 x 2: red, green, blue / (10,20,30), white, (200,100,50)
printf 'P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n10 20 30  255 255 255  200 100 50\n' >"$tmp/six.ppm"
# 5 x 4, pixel i in reading order: (10 i, 255 - 7 i, 37 i mod 256)
i=0; { printf 'P3\n5 4\n255\n'; while [ $i -lt 20 ]; do echo "$((10*i)) $((255-7*i)) $((37*i%256))"; i=$((i+1)); done; } >"$tmp/twenty.ppm"
# 10 x 3: 4 red + 6 blue / red, green, blue, white, black + 5 x (0,128,255) / 10 x white
{ printf 'P3\n10 3\n255\n'
  echo '255 0 0 255 0 0 255 0 0 255 0 0 0 0 255 0 0 255 0 0 255 0 0 255 0 0 255 0 0 255'
  echo '255 0 0 0 255 0 0 0 255 255 255 255 0 0 0 0 128 255 0 128 255 0 128 255 0 128 255 0 128 255'
  echo '255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255'
} >"$tmp/runs.ppm"
# 9 x 2 black and white
printf 'P3\n9 2\n255\n0 0 0 255 255 255 255 255 255 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 255 255 255\n255 255 255 0 0 0 255 255 255 0 0 0 255 255 255 0 0 0 255 255 255 0 0 0 0 0 0\n' >"$tmp/bw.ppm"
# 3 x 2 colours that 5-6-5 and 5-5-5 bits hold exactly
printf 'P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n132 65 33  66 162 99  255 255 255\n' >"$tmp/c565.ppm"
printf 'P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n132 66 33  66 132 99  255 255 255\n' >"$tmp/c555.ppm"

convert "$tmp/six.ppm" BMP3:im_rgb24_v3.bmp
convert "$tmp/six.ppm" BMP:im_rgb24_v5.bmp
convert "$tmp/six.ppm" BMP2:im_rgb24_os2.bmp
convert "$tmp/six.ppm" -type palette BMP3:im_pal4_v3.bmp
convert "$tmp/six.ppm" -type palette BMP2:im_pal4_os2.bmp
convert "$tmp/twenty.ppm" -type palette -compress None BMP3:im_pal8_v3.bmp
convert "$tmp/runs.ppm" -type palette -compress RLE BMP3:im_rle8.bmp
convert "$tmp/bw.ppm" -type bilevel BMP3:im_bw1.bmp
convert "$tmp/c565.ppm" -define bmp:subtype=RGB565 BMP:im_rgb565.bmp
convert "$tmp/c555.ppm" -define bmp:subtype=RGB555 BMP:im_rgb555.bmp
# alpha 25 % everywhere: the colours must come out unchanged
convert "$tmp/six.ppm" \( -size 3x2 xc:'gray(25%)' \) -alpha off -compose CopyOpacity -composite BMP:im_argb32.bmp
