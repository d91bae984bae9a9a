#!/usr/bin/env python3
"""An independent model of the OBJ a run writes, for uncompressed 24-bit BMP files.

It shares no code with the C++ core: exact rational arithmetic stands in for the extended
(64-bit mantissa) intermediate results, each rounding is done explicitly, and Python's correctly
rounded "%.9E" prints the fields. Sine and cosine come from the double-precision math module, which
agrees with an extended-precision result after rounding to float except on near ties that small
test meshes do not meet.

usage: reference_obj.py IMAGE.bmp SURFACE U V HMIN HMAX R > expected.obj
       reference_obj.py --compare IMAGE.bmp SURFACE U V HMIN HMAX R ACTUAL.obj
"""
import math
import struct
import sys
from fractions import Fraction



def round_binary(x, bits):
    """x rounded to the nearest value with a `bits`-bit significand, ties to even."""
    x = Fraction(x)
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    scale = Fraction(2) ** (bits - 1 - e)
    scaled = x * scale
    n = scaled.numerator // scaled.denominator
    rest = scaled - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    return sign * n / scale


def ext(x):
    return round_binary(x, 64)


def flt(x):
    return round_binary(x, 24)


DEG_TO_RAD = ext(Fraction(314159, 100000) / 180)


def field(v, negative_zero=False):
    if v == 0:
        return ("-" if negative_zero else " ") + "0.000000000E+00"
    text = "%.9E" % float(v)
    return text if text.startswith("-") else " " + text


def product(x, y, x_negative=None):
    """A product rounded through extended to float, with the IEEE sign of a zero result:
    fractions have no negative zero, the hardware does. x_negative gives the sign of a zero x."""
    if x_negative is None:
        x_negative = x < 0
    value = flt(ext(x * y))
    return (value, value == 0 and x_negative != (y < 0))


def read_bmp24(path):
    data = open(path, "rb").read()
    assert data[:2] == b"BM"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    assert bpp == 24, "the reference reads 24-bit files only"
    top_down = height < 0
    height = abs(height)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for stored in range(height):
        base = offset + stored * stride
        row = []
        for x in range(width):
            b, g, r = data[base + 3 * x: base + 3 * x + 3]
            row.append(r + 256 * g + 65536 * b)
        rows.append(row)
    if not top_down:
        rows.reverse()
    return width, height, rows


def mesh(path, surface, u, v, hmin, hmax, r):
    width, height, rows = read_bmp24(path)
    pix_min = min(min(row) for row in rows)
    pix_max = max(max(row) for row in rows)
    step_u = flt(ext(Fraction(u, width - 1)))
    step_v = flt(ext(Fraction(v, height - 1)))
    scale = flt(ext(Fraction(hmax - hmin, pix_max - pix_min)))
    lines = []
    for y in range(height):
        by = flt(ext((height - 1 - y) * step_v))
        for x in range(width):
            bx = flt(ext(x * step_u))
            bz = flt(ext(ext((rows[y][x] - pix_min) * scale) + hmin))
            if surface == "plane":
                node = ((bx, False), (by, False), (bz, False))
            else:
                a = flt(ext(bx * DEG_TO_RAD))
                rho = flt(ext(r + bz))
                cos_a, sin_a = Fraction(math.cos(a)), Fraction(math.sin(a))
                if surface == "cylinder":
                    node = (product(cos_a, rho), product(sin_a, rho), (by, False))
                else:
                    b = flt(ext(ext(ext(Fraction(-v) / 2) + by) * DEG_TO_RAD))
                    cos_b, sin_b = Fraction(math.cos(b)), Fraction(math.sin(b))
                    ring = ext(cos_b * rho)
                    ring_negative = ring < 0 or (ring == 0 and (cos_b < 0) != (rho < 0))
                    node = (product(ring, cos_a, ring_negative), product(ring, sin_a, ring_negative),
                            product(sin_b, rho))
            lines.append("v " + " ".join(field(value, negative) for value, negative in node))
    for row in range(1, height):
        for col in range(1, width):
            a = (row - 1) * width + col
            b = row * width + col
            lines.append("f %d %d %d" % (a, b, b + 1))
            lines.append("f %d %d %d" % (a, b + 1, a + 1))
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def main(argv):
    if argv[1] == "--compare":
        expected = mesh(argv[2], argv[3], *map(int, argv[4:9]))
        actual = open(argv[9], "rb").read()
        if actual != expected:
            where = next((i for i in range(min(len(actual), len(expected))) if actual[i] != expected[i]),
                         min(len(actual), len(expected)))
            line = expected[:where].count(b"\n") + 1
            print("mismatch at byte %d (line %d): expected %r, got %r" % (
                where, line, expected[where - 20:where + 40], actual[where - 20:where + 40]))
            return 1
        print("identical: %d bytes" % len(actual))
        return 0
    sys.stdout.buffer.write(mesh(argv[1], argv[2], *map(int, argv[3:8])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
