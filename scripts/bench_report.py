#!/usr/bin/env python3
"""The ratio tables of scripts/bench.sh, from the benchmark's JSON output
(every repetition) and, optionally, the two timing files that bench.sh
writes: --wine FILE, one line per run (stream build frames user sys
voluntary), and --tool FILE, one line per pair of brellan-decode and a
reference program on the same stream (stream reference ours theirs, CPU
seconds).

Each ratio is given as the median over the repetitions (or run pairs) with
the lowest and highest value beside it, and the goal it is held against.
"""
import argparse
import json
import re
import statistics
from collections import defaultdict


def spread(values):
    values = sorted(values)
    return statistics.median(values), values[0], values[-1]


def row(name, values, goal, better):
    if not values:
        return f"  {name:<42} {'(not run)':>8}"
    med, lo, hi = spread(values)
    if goal is None:
        return f"  {name:<42} {med:8.3f}  [{lo:.3f} .. {hi:.3f}]  (no goal)"
    ok = med <= goal if better == "low" else med >= goal
    mark = "meets" if ok else "MISSES"
    sign = "<=" if better == "low" else ">="
    return f"  {name:<42} {med:8.3f}  [{lo:.3f} .. {hi:.3f}]  goal {sign} {goal:<5} {mark}"


def load_benchmarks(path):
    runs = defaultdict(list)  # run_name -> list of iteration records
    data = {}
    if path != "-":
        with open(path) as f:
            data = json.load(f)
    for b in data.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        runs[b["run_name"]].append(b)
    return data.get("context", {}), runs


def find(runs, pattern):
    rx = re.compile(pattern)
    return {name: recs for name, recs in runs.items() if rx.search(name)}


def paired_ratio(runs, ours, theirs):
    """Per repetition: their CPU time over ours (above 1: ours faster)."""
    a, b = runs.get(ours, []), runs.get(theirs, [])
    return [y["cpu_time"] / x["cpu_time"] for x, y in zip(a, b) if x["cpu_time"] > 0]


def stream_of(name):
    return name.split("/")[1]


def tool_path_table(runs):
    print("\nThe tool's path through the decoder filter against the direct decoder")
    print("(CPU time of a whole brellan-decode run, filter path over direct path, same input and output):")
    for name, recs in sorted(find(runs, r"^BM_ToolPath/").items()):
        print(row(stream_of(name), [r["cpu_ratio"] for r in recs if "cpu_ratio" in r], 1.03, "low"))


# The AC-3 goals against libavcodec: the ffmpeg-encoded 5.1 stream, and every
# real stream (the generated 2/0 stream has none).
def ac3_goal(stream):
    if stream == "gen_5p1_448":
        return 1.5
    return None if stream.startswith("gen_") else 1.15


MP2_GOALS = {"mpg123": 1.2, "mp2float": 1.6}


def decoder_tables(runs):
    print("\nDecoders in process, ours against the references (their CPU time over ours, above 1: ours faster):")
    for name in sorted(find(runs, r"^BM_Ac3Brellan/")):
        stream = stream_of(name)
        print(row(f"AC-3 {stream} vs libavcodec", paired_ratio(runs, name, f"BM_Ac3Libavcodec/{stream}"),
                  ac3_goal(stream), "high"))
    kernels = find(runs, r"^BM_Mp2Brellan/")
    if kernels:
        # Our fastest kernel set on this processor.
        ours = min(kernels, key=lambda k: statistics.median(r["cpu_time"] for r in kernels[k]))
        for ref, goal in (("BM_Mp2Mpg123", MP2_GOALS["mpg123"]), ("BM_Mp2Libavcodec/mp2float", MP2_GOALS["mp2float"])):
            for theirs in sorted(find(runs, "^" + re.escape(ref) + "$")):
                label = f"MP2 ({ours.split('/')[1]}) vs {theirs[len('BM_Mp2'):]}"
                print(row(label, paired_ratio(runs, ours, theirs), goal, "high"))


def wine_table(path):
    runs = defaultdict(lambda: defaultdict(list))  # stream -> build -> [(frames, user, sys, vol)]
    with open(path) as f:
        for line in f:
            stream, build, frames, user, sys_, vol = line.split()
            runs[stream][build].append((int(frames), float(user), float(sys_), int(vol)))
    start = runs.pop("one_frame", None)
    if not start:
        return

    def base(build, k):
        return statistics.median(r[k] for r in start[build])

    print("\nThe product build: brellan-decode.exe under Wine against the native brellan-decode")
    print("(run pairs, each less its build's start-up, the median of a one-frame input;")
    print(f" start-up: native {base('native', 1) + base('native', 2):.3f} s CPU, "
          f"win32 {base('win32', 1) + base('win32', 2):.3f} s CPU, {base('win32', 3):.0f} voluntary switches):")
    for stream in sorted(runs):
        n, w = runs[stream]["native"], runs[stream]["win32"]
        cpu, user, vcsw = [], [], []
        for a, b in zip(n, w):
            nc = a[1] + a[2] - base("native", 1) - base("native", 2)
            wc = b[1] + b[2] - base("win32", 1) - base("win32", 2)
            nu, wu = a[1] - base("native", 1), b[1] - base("win32", 1)
            if nc > 0:
                cpu.append(wc / nc)
            if nu > 0:
                user.append(wu / nu)
            if b[0] > 0:
                vcsw.append(max(0.0, b[3] - base("win32", 3)) / b[0])
        print(row(f"{stream} CPU (user + sys)", cpu, 1.5, "low"))
        print(row(f"{stream} user", user, 1.25, "low"))
        print(row(f"{stream} voluntary switches / frame", vcsw, 0.2, "low"))


def tool_table(path):
    pairs = defaultdict(list)  # (stream, reference) -> [(ours, theirs)]
    with open(path) as f:
        for line in f:
            stream, ref, ours, theirs = line.split()
            pairs[(stream, ref)].append((float(ours), float(theirs)))
    print("\nbrellan-decode (Release) against the reference programs, process for process")
    print("(CPU time of each whole process, output to /dev/null; the reference's over ours, above 1: ours faster):")
    # AC-3 first, then MP2.
    for (stream, ref), values in sorted(pairs.items(), key=lambda item: (item[0][0].endswith(".mp2"), item[0])):
        kind, name = ("MP2", stream[:-4]) if stream.endswith(".mp2") else ("AC-3", stream[:-4])
        goal = MP2_GOALS.get(ref) if kind == "MP2" else ac3_goal(name)
        label = f"{kind} {name} vs {'libavcodec ' if ref != 'mpg123' else 'lib'}{ref}"
        print(row(label, [t / o for o, t in values if o > 0], goal, "high"))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("bench_json", help="the benchmark's JSON output, or - for none")
    parser.add_argument("--wine", help="the win32 timing file")
    parser.add_argument("--tool", help="the brellan-decode against the reference programs file")
    args = parser.parse_args()
    context, runs = load_benchmarks(args.bench_json)
    print(f"\n==== Ratios of this run: {context.get('host_name', '?')}, {context.get('date', '?')}, "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz ====")
    tool_path_table(runs)
    decoder_tables(runs)
    if args.tool:
        tool_table(args.tool)
    if args.wine:
        wine_table(args.wine)


if __name__ == "__main__":
    main()
