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
#    five run pairs each, in turn. Each run's user and system CPU seconds
#    and voluntary context switches (the kernel's accounting of the finished
#    process, to the microsecond) are taken less its build's start-up (the
#    median of a one-frame input). The output goes to a file in memory
#    (/dev/shm where it exists), so that no disk writes are timed, and not to
#    standard output, which costs far more per write under Wine.
#    BRELLAN_BENCH_WINE=0 skips this part.
# 3. The command-line decoder against the reference decoders as whole
#    programs (bench/reference/reference_decode.cpp, which holds its input in
#    memory): brellan-decode of the Release build, as a user builds it, and
#    brellan-reference-decode (libavcodec's ac3 and mp2float, libmpg123) on
#    the same files (every AC-3 stream of the AC-3 benchmark and the MP2
#    one, each about five minutes of audio), output to /dev/null. CPU time
#    (user + sys) of each whole process, in seven alternated pairs.
#    BRELLAN_BENCH_TOOL=0 skips this part.
# 4. One table of every ratio (scripts/bench_report.py): each ratio's median
#    over the repetitions or run pairs, its lowest and highest value, and its
#    goal.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

work=$(mktemp -d)
# Runs a command with standard input from /dev/null, its output to $1 and
# its messages to $2; prints its user and system CPU seconds (to the
# microsecond) and its voluntary context switches, from the kernel's
# accounting of the finished process. Fails when the command fails.
rusage_of() {
  python3 -c '
import os, sys
out, err = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC), os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
pid = os.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_RDONLY), 0); os.dup2(out, 1); os.dup2(err, 2)
    os.execvp(sys.argv[3], sys.argv[3:])
_, status, ru = os.wait4(pid, 0)
print(f"{ru.ru_utime:.6f} {ru.ru_stime:.6f} {ru.ru_nvcsw}")
sys.exit(0 if os.waitstatus_to_exitcode(status) == 0 else 1)' "$@"
}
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
    local usage frames
    usage=$(rusage_of /dev/null "$work/err" "${cmd[@]}" "$2" "$out/out.raw") || { cat "$work/err" >&2; return 1; }
    frames=$(grep -o '[0-9]* frames' "$work/err" | tail -1 | cut -d' ' -f1)
    echo "$3 $1 ${frames:-0} $usage"
  }
  wine_runs="$work/wine_runs.txt"
  for f in "$work/one_frame.ac3" "$work"/streams/*; do
    name=$(basename "$f"); name=${name%.ac3}; name=${name%.mp2}
    [ "$name" = gen_2p0_224 ] && name=gen_2p0_224_mp2
    for _ in 1 2 3 4 5; do
      run_once native "$f" "$name" >>"$wine_runs"
      run_once win32 "$f" "$name" >>"$wine_runs"
    done
  done
elif [ "${BRELLAN_BENCH_WINE:-1}" != 0 ]; then
  echo "wine not found: no win32 timing" >&2
fi

tool_runs=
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
  # One process's user + sys seconds.
  cpu_of() {
    rusage_of /dev/null "$work/err" "$@" /dev/null | awk '{ printf "%.6f\n", $1 + $2 }' ||
      { cat "$work/err" >&2; return 1; }
  }
  # Seven alternated pairs a stream and reference, as "stream reference ours theirs".
  tool_runs="$work/tool_runs.txt"
  for f in "$work"/tool/*; do
    case $f in *.mp2) refs="mpg123 mp2float" ;; *) refs=ac3 ;; esac
    for r in $refs; do
      for _ in 1 2 3 4 5 6 7; do
        echo "$(basename "$f") $r $(cpu_of "$tool" "$f") $(cpu_of "$reference" "$r" "$f")" >>"$tool_runs"
      done
    done
  done
fi

bench_json=-
[ -f "$work/bench.json" ] && bench_json="$work/bench.json"
python3 scripts/bench_report.py "$bench_json" ${wine_runs:+--wine "$wine_runs"} ${tool_runs:+--tool "$tool_runs"}
