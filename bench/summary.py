#!/usr/bin/env python3
"""Summary of a run of ostrel-bench from its JSON output.

Prints the per-frame cost of the module against its floor, the cost of
creating and destroying a vessel, the cost per vessel at each fleet size and
the memory of the fleet, each with the target it is held to. With repetitions
the fastest repetition gives the times and the median the paired ratio.

usage: bench/summary.py build/bench/results.json
"""

import json
import re
import sys

FRAME_TARGET = 1.2  # module / floor, per frame
SCALE_TARGET = 1.3  # per vessel at the largest fleet / at one vessel


def load(path):
    """Entries by base name; with repetitions, by base name and statistic.

    Times and costs are taken from the fastest repetition ("min"): on a shared
    machine other programs only ever add time. The paired module/floor ratio,
    measured within each repetition, is taken as the median.
    """
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    single = {}
    stats = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            raise SystemExit(f"{b['name']}: {b.get('error_message', 'failed')}")
        # The base name without the options that Google Benchmark appends.
        name = re.sub(r"/(iterations:\d+|manual_time|real_time)", "", b["run_name"])
        if b.get("run_type") == "aggregate":
            stats.setdefault(name, {})[b.get("aggregate_name")] = b
        else:
            single.setdefault(name, b)
    fastest = {n: s.get("min", s.get("median")) for n, s in stats.items()}
    middle = {n: s.get("median", s.get("min")) for n, s in stats.items()}
    return data["context"], {**single, **fastest}, {**single, **middle}


def ns(entry, key="real_time"):
    """A time of the entry in nanoseconds (times are in the entry's unit)."""
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry[key] * scale


def seconds_counter_ns(entry, key):
    """An inverted-rate counter (seconds per item) in nanoseconds."""
    return entry[key] * 1e9


def verdict(value, target):
    return "ok" if value <= target else "MISSED"


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    context, b, med = load(sys.argv[1])
    print(f"machine: {context.get('num_cpus')} x {context.get('mhz_per_cpu')} MHz, "
          f"run {context.get('date')}")
    # A run limited by a filter summarises the parts it has.
    if "frame/resting/module" in b:
        frames(b, med)
    if "lifecycle/create/first" in b:
        lifecycle(b)
    if any(k.startswith("scale/module/") for k in b):
        scale(b)


def frames(b, med):
    print("\nPer-frame update of one vessel (ns per frame)")
    print(f"  {'case':8} {'module':>8} {'floor':>8} {'ratio':>6}   "
          f"{'paired: module':>14} {'floor':>7} {'ratio':>6}   host calls")
    for case in ("resting", "moving"):
        m = b[f"frame/{case}/module"]
        f = b[f"frame/{case}/floor"]
        p = med[f"frame/{case}/pair"]
        ratio = ns(m) / ns(f)
        print(f"  {case:8} {ns(m):8.1f} {ns(f):8.1f} {ratio:6.3f}   "
              f"{p['module_ns']:14.1f} {p['floor_ns']:7.1f} {p['ratio']:6.3f}   "
              f"{m['host_calls']:.2f}   target <= {FRAME_TARGET}: "
              f"{verdict(p['ratio'], FRAME_TARGET)}")
    print("  (the target is checked on the paired ratio: module and floor batches alternate\n"
          "   within milliseconds, so both see the same disturbance from other programs)")



def lifecycle(b):
    print("\nVessel creation and destruction (ns per vessel)")
    for when in ("first", "later"):
        c = b[f"lifecycle/create/{when}"]
        e = b[f"lifecycle/exit/{when}"]
        exit_ns = seconds_counter_ns(e, "per_vessel") if "per_vessel" in e else ns(e)
        print(f"  {when:6} ovcInit+ovcSetClassCaps {ns(c):9.0f}  (ovcInit {c['init_ns']:.0f}, "
              f"ovcSetClassCaps {c['caps_ns']:.0f})   ovcExit {exit_ns:6.1f}")
    print(f"  one reading of the clock pair around a timed call: "
          f"{ns(b['lifecycle/clock']):.1f}")



def scale(b):
    print("\nOne frame over N vessels (ns per vessel)")
    sizes = sorted(int(k.split("/")[2]) for k in b if k.startswith("scale/module/"))
    base = seconds_counter_ns(b[f"scale/module/{sizes[0]}"], "per_vessel")
    base_floor = seconds_counter_ns(b[f"scale/floor/{sizes[0]}"], "per_vessel")
    print(f"  {'N':>7} {'module':>8} {'x N=1':>6} {'floor':>8} {'x N=1':>6} {'module/floor':>13}")
    for n in sizes:
        m = seconds_counter_ns(b[f"scale/module/{n}"], "per_vessel")
        f = seconds_counter_ns(b[f"scale/floor/{n}"], "per_vessel")
        print(f"  {n:7} {m:8.1f} {m / base:6.2f} {f:8.1f} {f / base_floor:6.2f} {m / f:13.3f}")
    largest = sizes[-1]
    growth = seconds_counter_ns(b[f"scale/module/{largest}"], "per_vessel") / base
    print(f"  N={largest} against N=1: {growth:.2f}, target <= {SCALE_TARGET}: "
          f"{verdict(growth, SCALE_TARGET)}")

    print("\nMemory")
    big = b[f"scale/module/{largest}"]
    print(f"  sizeof(OstrelVessel): {big['instance_bytes']:.0f} bytes; "
          f"heap per instance {big['module_heap_per_vessel']:.0f} bytes")
    print(f"  {largest} vessels: module instances {big['module_heap_MiB']:.1f} MiB, "
          f"headless host state {big['host_heap_MiB']:.1f} MiB "
          f"({big['host_heap_per_vessel']:.0f} bytes per vessel)")


if __name__ == "__main__":
    main()
