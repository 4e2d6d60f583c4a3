#!/usr/bin/env bash
# Benchmarks, and every speed ratio the project holds itself to, in one run.
#
# 1. In process (native build): our decoders and packers side by side with
#    the reference libraries (libavcodec, libavformat, libmpg123, liba52) on
#    the same input, and the command-line decoder's path through the decoder
#    filter against the same run on the decoders directly (BM_ToolPath),
#    five repetitions each. A regular expression as the first argument runs
#    a subset, e.g. scripts/bench.sh 'Lpcm|Ac3_|Dts_'; "none" skips this
#    part.
# 2. The product build against the native one: brellan-decode.exe under Wine
#    and the native brellan-decode on the same five-minute inputs (the
#    in-process benchmark's own streams, written out by it and repeated),
#    three run pairs each, in turn. Each run's user and system CPU seconds
#    and voluntary context switches (/usr/bin/time) are taken less its
#    build's start-up (the median of a one-frame input). The output goes to a
#    file in memory (/dev/shm where it exists), so that no disk writes are
#    timed, and not to standard output, which costs far more per write under
#    Wine. BRELLAN_BENCH_WINE=0 skips this part.
# 3. The ratio tables (scripts/bench_report.py): each ratio's median over the
#    repetitions or run pairs, its lowest and highest value, and its goal.
# 4. The command-line decoder against the reference decoders as whole
#    programs (bench/reference/reference_decode.cpp, which holds its input in
#    memory): brellan-decode of the Release build, as a user builds it, and
#    brellan-reference-decode (libavcodec's ac3 and mp2float, libmpg123) on
#    the same files (every AC-3 stream of the AC-3 benchmark and the MP2
#    one, each about five minutes of audio), output to /dev/null. CPU time
#    (user + sys) of each whole process, in seven alternated pairs; the ratio
#    reference / ours of each pair (above 1: ours faster), its median and
#    spread. BRELLAN_BENCH_TOOL=0 skips this part.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

work=$(mktemp -d)
out=$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo "$work")")
cleanup() {
  rm -rf "$work" "$out"
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT

cmake --preset native >/dev/null
cmake --build --preset native --target brellan_bench brellan-decode brellan-reference-decode -- -j6
filter="${1:-.}"
if [ "$filter" != none ]; then
  build/native/bench/brellan_bench --benchmark_filter="$filter" \
    --benchmark_repetitions=5 --benchmark_display_aggregates_only=true \
    --benchmark_out="$work/bench.json" --benchmark_out_format=json
fi

wine_runs=
if [ "${BRELLAN_BENCH_WINE:-1}" != 0 ] && command -v wine >/dev/null; then
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target brellan-decode -- -j6

  mkdir "$work/streams"
  BRELLAN_BENCH_STREAM_DIR="$work/streams" build/native/bench/brellan_bench \
    --benchmark_filter='BM_Ac3Brellan/(gen_5p1_448|gen_2p0_192|dee_5p1_448)$|BM_Mp2Brellan/sse2' \
    --benchmark_min_time=0.001 >/dev/null
  # Five minutes each: the generated streams hold ten seconds, the real one
  # three minutes or a little more.
  for f in "$work"/streams/*; do
    case $(basename "$f") in gen_*) times=30 ;; *) times=2 ;; esac
    for _ in $(seq "$times"); do cat "$f"; done >"$f.long" && mv "$f.long" "$f"
  done
  # One AC-3 frame (the 2/0 192 kbit/s stream's frames are 768 bytes).
  head -c 768 "$work/streams/gen_2p0_192.ac3" >"$work/one_frame.ac3"

  native=(build/native/tools/brellan-decode)
  export WINEPREFIX="$root/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  win32=(wine build/win32/tools/brellan-decode.exe)
  [ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
  wineserver -p 600 || true  # one server for every run, started before the first

  # One run of build $1 on $2, as "stream build frames user sys voluntary".
  run_once() {
    local -n cmd=$1
    /usr/bin/time -f '%U %S %w' -o "$work/time" "${cmd[@]}" "$2" "$out/out.raw" >/dev/null 2>"$work/err" </dev/null ||
      { cat "$work/err" >&2; return 1; }
    local frames
    frames=$(grep -o '[0-9]* frames' "$work/err" | tail -1 | cut -d' ' -f1)
    echo "$3 $1 ${frames:-0} $(cat "$work/time")"
  }
  wine_runs="$work/wine_runs.txt"
  for f in "$work/one_frame.ac3" "$work"/streams/*; do
    name=$(basename "$f"); name=${name%.ac3}; name=${name%.mp2}
    [ "$name" = gen_2p0_224 ] && name=gen_2p0_224_mp2
    for _ in 1 2 3; do
      run_once native "$f" "$name" >>"$wine_runs"
      run_once win32 "$f" "$name" >>"$wine_runs"
    done
  done
elif [ "${BRELLAN_BENCH_WINE:-1}" != 0 ]; then
  echo "wine not found: no win32 timing" >&2
fi

bench_json=-
[ -f "$work/bench.json" ] && bench_json="$work/bench.json"
python3 scripts/bench_report.py "$bench_json" $wine_runs

if [ "${BRELLAN_BENCH_TOOL:-1}" != 0 ]; then
  cmake --preset native-release >/dev/null
  cmake --build --preset native-release --target brellan-decode -- -j6 >/dev/null
  mkdir "$work/tool"
  BRELLAN_BENCH_STREAM_DIR="$work/tool" build/native/bench/brellan_bench \
    --benchmark_filter='BM_Ac3Brellan|BM_Mp2Brellan/sse2' --benchmark_min_time=0.001 >/dev/null
  # Five minutes each: the generated streams hold ten seconds, the real ones
  # three minutes or a little more.
  for f in "$work"/tool/*; do
    case $(basename "$f") in gen_*) times=30 ;; *) times=2 ;; esac
    for _ in $(seq "$times"); do cat "$f"; done >"$f.long" && mv "$f.long" "$f"
  done
  tool=build/native-release/tools/brellan-decode
  reference=build/native/bench/brellan-reference-decode
  # One process's user + sys seconds, to the millisecond (the shell's own
  # time keyword; /usr/bin/time prints hundredths).
  cpu_of() {
    local TIMEFORMAT='%3U %3S'
    { time "$@" /dev/null >/dev/null 2>"$work/err" </dev/null; } 2>"$work/time" || { cat "$work/err" >&2; return 1; }
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
  }
  echo
  echo "brellan-decode (Release) against the reference programs, process for process (CPU seconds,"
  echo "medians of 7 alternated pairs; the ratio reference / ours, above 1: ours faster, with its spread):"
  printf '  %-20s %-9s %7s %7s %7s  %s\n' stream reference ours ref ratio '[min .. max]'
  for f in "$work"/tool/*; do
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
          printf "  %-20s %-9s %7.3f %7.3f %7.2f  [%.2f .. %.2f]\n", s, r, ours[m], ref[m], q[m], q[1], q[n]
        }'
    done
  done
fi
