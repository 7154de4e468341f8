#!/usr/bin/env python3
"""Instructions and cache misses per frame, counted under callgrind.

Runs benchmarks of ostrel-bench under valgrind's callgrind with counting
limited to their timed loops, and prints per frame (per vessel and frame for
the scale benchmarks) the instructions executed and the first-level and
last-level data-cache misses of callgrind's cache model. Unlike times these
counts do not depend on what else the machine is doing, so they show where a
difference in time comes from.

usage: bench/profile.py [build/bench/bin/ostrel-bench]
Needs valgrind; the cases run in parallel and take a few minutes (the
100,000-vessel fleet is created under valgrind).
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

# The last-level cache of this machine's model: 32 MiB, 16-way, 64-byte lines
# (the size that the benchmark program reports for L3).
LL = "--LL=33554432,16,64"

MODULE_CALL = "ovcTimestep"
FLOOR_CALL = "ostrel_bench::FloorVessel::Frame()"

CASES = [
    # name, benchmark filter, function whose calls count inside, counted call
    ("frame/resting/module", "frame/resting/module$", "*TimedModuleFrames*", MODULE_CALL),
    ("frame/resting/floor", "frame/resting/floor$", "*TimedFloorFrames*", FLOOR_CALL),
    ("frame/moving/module", "frame/moving/module$", "*TimedModuleFrames*", MODULE_CALL),
    ("frame/moving/floor", "frame/moving/floor$", "*TimedFloorFrames*", FLOOR_CALL),
] + [
    (f"scale/{who}/{n}", f"scale/{who}/{n}/", f"*Fleet::{frame}*", call)
    for n in (1, 100, 10000, 100000)
    for who, frame, call in (("module", "ModuleFrame", MODULE_CALL),
                             ("floor", "FloorFrame", FLOOR_CALL))
]


def run(binary, workdir, case):
    name, pattern, toggle, call = case
    out = os.path.join(workdir, name.replace("/", "_") + ".cg")
    subprocess.run(
        ["valgrind", "--tool=callgrind", "--cache-sim=yes", LL, "--collect-atstart=no",
         f"--toggle-collect={toggle}", f"--callgrind-out-file={out}", binary,
         f"--benchmark_filter={pattern}", "--benchmark_min_time=0.05"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--tree=calling", out],
                          check=True, capture_output=True, text=True).stdout
    events = re.search(r"^Events shown:\s+(.*)$", text, re.M).group(1).split()
    totals = None
    calls = 0
    for line in text.splitlines():
        if line.rstrip().endswith("PROGRAM TOTALS"):
            totals = [int(v.replace(",", "")) if v != "." else 0
                      for v in re.findall(r"([\d,]+|\.)(?:\s+\([^)]*\))?", line)[:len(events)]]
        m = re.search(r">\s+\?\?\?:(.*?) \((\d[\d,]*)x\)", line)
        if m and m.group(1) == call:
            calls += int(m.group(2).replace(",", ""))
    counts = dict(zip(events, totals))
    return name, calls, counts


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bin/ostrel-bench"
    with tempfile.TemporaryDirectory() as workdir:
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
            results = list(pool.map(lambda c: run(binary, workdir, c), CASES))
    print(f"{'benchmark':24} {'frames':>8} {'instr/frame':>12} {'D1 miss/frame':>14} "
          f"{'LL miss/frame':>14}")
    for name, calls, c in results:
        if calls == 0:
            print(f"{name:24} no calls counted")
            continue
        d1 = (c.get("D1mr", 0) + c.get("D1mw", 0)) / calls
        ll = (c.get("DLmr", 0) + c.get("DLmw", 0)) / calls
        print(f"{name:24} {calls:8} {c['Ir'] / calls:12.1f} {d1:14.2f} {ll:14.2f}")


if __name__ == "__main__":
    main()
