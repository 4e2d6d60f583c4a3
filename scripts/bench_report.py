#!/usr/bin/env python3
"""The ratio tables of scripts/bench.sh, from the benchmark's JSON output
(every repetition) and, optionally, the win32 timing file that bench.sh
writes (one line per run: stream build frames user sys voluntary).

Each ratio is given as the median over the repetitions (or run pairs) with
the lowest and highest value beside it, and the goal it is held against.
"""
import json
import re
import statistics
import sys
from collections import defaultdict


def spread(values):
    values = sorted(values)
    return statistics.median(values), values[0], values[-1]


def row(name, values, goal, better):
    if not values:
        return f"  {name:<42} {'(not run)':>8}"
    med, lo, hi = spread(values)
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


def decoder_tables(runs):
    print("\nDecoders in process, ours against the references (their CPU time over ours, above 1: ours faster):")
    for name in sorted(find(runs, r"^BM_Ac3Brellan/")):
        stream = stream_of(name)
        goal = 1.5 if stream == "gen_5p1_448" else 1.15
        print(row(f"AC-3 {stream} vs libavcodec", paired_ratio(runs, name, f"BM_Ac3Libavcodec/{stream}"), goal, "high"))
    kernels = find(runs, r"^BM_Mp2Brellan/")
    if kernels:
        # Our fastest kernel set on this processor.
        ours = min(kernels, key=lambda k: statistics.median(r["cpu_time"] for r in kernels[k]))
        for ref, goal in (("BM_Mp2Mpg123", 1.2), ("BM_Mp2Libavcodec/mp2float", 1.6)):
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


def main():
    context, runs = load_benchmarks(sys.argv[1])
    print(f"\n==== Ratios of this run: {context.get('host_name', '?')}, {context.get('date', '?')}, "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz ====")
    tool_path_table(runs)
    decoder_tables(runs)
    if len(sys.argv) > 2:
        wine_table(sys.argv[2])


if __name__ == "__main__":
    main()
