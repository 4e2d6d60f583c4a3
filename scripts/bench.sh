#!/usr/bin/env bash
# Benchmarks, in two parts.
#
# 1. In process (native build): our decoders and packers side by side with
#    the reference libraries (libavcodec, libavformat, libmpg123, liba52) on
#    the same input, in one run. A regular expression as the first argument
#    runs a subset, e.g. scripts/bench.sh 'Lpcm|Ac3_|Dts_'; "none" skips
#    this part.
# 2. The command-line decoder against the reference decoders as whole
#    programs (bench/reference/reference_decode.cpp, which holds its input in
#    memory): brellan-decode of the Release build, as a user builds it, and
#    brellan-reference-decode (libavcodec's ac3 and mp2float, libmpg123) on
#    the same files, each about five minutes of audio, output to /dev/null.
#    CPU time (user + sys) of each whole process, in alternated pairs; the
#    ratio reference / ours of each pair (above 1: ours faster), median and
#    spread (min-max) of seven pairs. BRELLAN_BENCH_TOOL=0 skips this part.
# 3. The product build against the native one: CPU time (user + sys) of
#    brellan-decode.exe under Wine and of the native brellan-decode on the
#    same long inputs, the median of three runs each, less each build's
#    start-up (the median time of a one-frame input). The inputs are the
#    in-process benchmark's own streams (written out by it), each repeated
#    to about fifteen minutes of audio. The output goes to a file in memory
#    (/dev/shm where it exists), so that no disk writes are timed, and not
#    to standard output, which costs far more per write under Wine.
#    BRELLAN_BENCH_WINE=0 skips this part.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake --preset native >/dev/null
cmake --build --preset native --target brellan_bench brellan-decode brellan-reference-decode -- -j6
if [ "${1:-.}" != none ]; then
  build/native/bench/brellan_bench --benchmark_filter="${1:-.}" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi

work=$(mktemp -d)
out=$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo "$work")")
trap 'rm -rf "$work" "$out"; WINEPREFIX="$root/build/win32/wineprefix" wineserver -k 2>/dev/null || true' EXIT
mkdir "$work/streams"
BRELLAN_BENCH_STREAM_DIR="$work/streams" build/native/bench/brellan_bench \
  --benchmark_filter='BM_Ac3Brellan|BM_Mp2Brellan/sse2' --benchmark_min_time=0.001 >/dev/null

# Five minutes each for part 2: the generated streams hold ten seconds, the
# real ones three minutes or a little more.
mkdir "$work/five"
for f in "$work"/streams/*; do
  case $(basename "$f") in gen_*) times=30 ;; *) times=2 ;; esac
  for _ in $(seq "$times"); do cat "$f"; done >"$work/five/$(basename "$f")"
done

if [ "${BRELLAN_BENCH_TOOL:-1}" != 0 ]; then
  cmake --preset native-release >/dev/null
  cmake --build --preset native-release --target brellan-decode -- -j6 >/dev/null
  tool=build/native-release/tools/brellan-decode
  reference=build/native/bench/brellan-reference-decode
  # One process's user + sys seconds, to the millisecond (the shell's own
  # time keyword; /usr/bin/time prints hundredths).
  cpu_of() {
    local TIMEFORMAT='%3U %3S'
    { time "$@" /dev/null >/dev/null 2>"$work/err"; } 2>"$work/time" || { cat "$work/err" >&2; return 1; }
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
  }
  echo
  echo "brellan-decode (Release) against the reference programs: CPU seconds of the whole process,"
  echo "reference / ours per alternated pair (above 1: ours faster), median and spread of 7 pairs"
  printf '%-22s %-9s %8s %8s %8s %8s %8s\n' stream reference ours ref median min max
  for f in "$work"/five/*; do
    case $f in *.mp2) refs="mpg123 mp2float" ;; *) refs=ac3 ;; esac
    for r in $refs; do
      for _ in 1 2 3 4 5 6 7; do
        a=$(cpu_of "$tool" "$f") b=$(cpu_of "$reference" "$r" "$f")
        echo "$a $b"
      done | awk -v s="$(basename "$f")" -v r="$r" '
        function sort(v, n,  i, j, t) {  # in place, ascending (POSIX awk has no asort)
          for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        }
        { ours[NR] = $1; ref[NR] = $2; q[NR] = ($1 > 0 ? $2 / $1 : 0) }
        END {
          n = NR; sort(q, n); sort(ours, n); sort(ref, n); m = int((n + 1) / 2)
          printf "%-22s %-9s %8.3f %8.3f %8.2f %8.2f %8.2f\n", s, r, ours[m], ref[m], q[m], q[1], q[n]
        }'
    done
  done
fi

[ "${BRELLAN_BENCH_WINE:-1}" = 0 ] && exit 0
command -v wine >/dev/null || { echo "wine not found: no win32 timing" >&2; exit 0; }
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target brellan-decode -- -j6

# Fifteen minutes each: the generated streams hold ten seconds, the real ones
# three minutes or a little more.
for f in "$work"/streams/*; do
  case $(basename "$f") in gen_*) times=90 ;; *) times=5 ;; esac
  for _ in $(seq "$times"); do cat "$f"; done >"$f.long" && mv "$f.long" "$f"
done
# One AC-3 frame (the 2/0 192 kbit/s stream's frames are 768 bytes).
head -c 768 "$work/streams/gen_2p0_192.ac3" >"$work/one_frame.ac3"

native=(build/native/tools/brellan-decode)
export WINEPREFIX="$root/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
win32=(wine build/win32/tools/brellan-decode.exe)
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
wineserver -p 600 || true  # one server for every run, started before the first

# Median user + sys seconds of three runs of the decoder on $2.
cpu_median() {
  local -n cmd=$1
  for _ in 1 2 3; do
    /usr/bin/time -f '%U %S' -o "$work/time" "${cmd[@]}" "$2" "$out/out.raw" >/dev/null 2>"$work/err" ||
      { cat "$work/err" >&2; return 1; }
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
  done | sort -g | sed -n 2p
}

native_start=$(cpu_median native "$work/one_frame.ac3")
win32_start=$(cpu_median win32 "$work/one_frame.ac3")
echo
echo "CPU seconds (user + sys, median of 3), start-up subtracted: native $native_start s, win32 under Wine $win32_start s"
printf '%-22s %10s %10s %8s\n' stream native win32 ratio
for f in "$work"/streams/*; do
  n=$(cpu_median native "$f")
  w=$(cpu_median win32 "$f")
  awk -v s="$(basename "$f")" -v n="$n" -v w="$w" -v ns="$native_start" -v ws="$win32_start" \
    'BEGIN { n -= ns; w -= ws; printf "%-22s %10.3f %10.3f %8.2f\n", s, n, w, (n > 0 ? w / n : 0) }'
done
