# Shared by the bench scripts, which source it: their options, timing and medians.
# shellcheck shell=bash
# shellcheck disable=SC2034 # the variables set here are the scripts' own

build="build-bench"
work=${TMPDIR:-/tmp}/terrafold-bench

# parse_options "FLAG:ASSIGNMENT ..." "$@": reads --size N, --rounds R and --dir FOLDER into size,
# rounds and work, and each FLAG into its ASSIGNMENT (e.g. "--huge:huge=1"); prints the usage and
# exits with 2 on anything else.
parse_options() {
  local flags=$1 usage="usage: $0 [--size N] [--rounds R] [--dir FOLDER]" flag known
  shift
  for flag in $flags; do
    usage+=" [${flag%%:*}]"
  done
  while (($#)); do
    case $1 in
      --size) size=$2; shift 2; continue ;;
      --rounds) rounds=$2; shift 2; continue ;;
      --dir) work=$2; shift 2; continue ;;
    esac
    known=0
    for flag in $flags; do
      if [ "$1" = "${flag%%:*}" ]; then
        declare -g "${flag#*:}"
        known=1
      fi
    done
    ((known)) || { echo "$usage" >&2; exit 2; }
    shift
  done
}

# measure_to OUT COMMAND...: runs COMMAND with its output to OUT and prints its wall seconds and
# peak resident kilobytes on one line.
measure_to() {
  local out=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$out"
  cat "$work/time.txt"
}

# measure COMMAND...: the same with the command's output dropped.
measure() { measure_to /dev/null "$@"; }

# Empties the page cache (root only).
drop_page_cache() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# median_of FILE FIELD: the median of the FIELDth space-separated field of FILE's lines.
median_of() { cut -d' ' -f"$2" "$1" | median; }

# round_ratios A B: of two files of measure's lines, one a round, the median over the rounds of
# A's seconds over B's. A machine whose speed drifts moves both runs of a round, so this ratio is
# steadier than that of the medians.
round_ratios() { paste -d' ' "$1" "$2" | awk '{print $1 / $3}' | median; }

# bench_bmp KIND: the path of the size x size BMP of KIND (rgb24 or rle8) under $work, made by
# make_bmp once, under a temporary name first so that an interrupted bench leaves no half file.
bench_bmp() {
  local image="$work/terrain_${size}_$1.bmp"
  [ -f "$image" ] || { "$build/bench/make_bmp" "$size" "$1" "$image.part" && mv "$image.part" "$image"; }
  echo "$image"
}
