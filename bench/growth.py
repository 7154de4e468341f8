#!/usr/bin/env python3
"""How the whole program's time grows with the number of vessels, mode by mode.

Runs `ostrel-host` on flights of N vessels (`vessel V0` ... `vessel V<N-1>`,
then `frames 2 0.02`) in every mode, times each run as a whole process, and
prints each mode's exponent of time against vessels: the slope of log(time)
over log(N) between each pair of sizes and over all of them. Work that is
linear in the vessels has an exponent near 1; a path that grows faster (a
search over the vessels for each vessel) shows at once as 1.5, 2 or more.

Modes (each with --quiet, so that only the mode's own output is written):
  quiet     nothing written
  account   the account (without --quiet), to a file
  trace     --trace FILE
  timeline  --timeline FILE
  state     --state FILE
  physics   --physics
  check     --check

usage: bench/growth.py --dir FOLDER [--host PATH] [--sizes 1000,10000,100000]
                       [--modes quiet,trace,...] [--repeat K] [--limit SECONDS]

FOLDER holds the scripts and one output at a time (each deleted after its
run); at 100,000 vessels the trace takes about 5 GB and the state file
3.3 GB, so give it room for some 8 GB. Each case runs K times (default 3)
and the median is taken; a run over the limit (default 300 s) is stopped,
reported as ">LIMIT" and its exponent as a lower bound. Not part of CI.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import time

MODES = {
    "quiet": ["--quiet"],
    "account": [],
    "trace": ["--quiet", "--trace", "{out}"],
    "timeline": ["--quiet", "--timeline", "{out}"],
    "state": ["--quiet", "--state", "{out}"],
    "physics": ["--quiet", "--physics"],
    "check": ["--quiet", "--check"],
}


def script(folder, n):
    path = os.path.join(folder, f"growth-{n}.flight")
    if not os.path.exists(path):
        with open(path, "w", encoding="ascii") as f:
            for i in range(n):
                f.write(f"vessel V{i}\n")
            f.write("frames 2 0.02\n")
    return path


def run(host, folder, mode, n, limit):
    """Seconds of one run (None past the limit) and the bytes of its output."""
    out = os.path.join(folder, f"growth-{mode}-{n}.out")
    args = [a.replace("{out}", out) for a in MODES[mode]]
    account = os.path.join(folder, "growth-account.txt")
    with open(account, "wb") as stdout:
        start = time.perf_counter()
        try:
            p = subprocess.run([host, *args, script(folder, n)], stdout=stdout,
                               stderr=subprocess.PIPE, timeout=limit, check=False)
        except subprocess.TimeoutExpired:
            return None, 0
        seconds = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"growth: {mode} at {n} vessels exited {p.returncode}: "
                 f"{p.stderr.decode(errors='replace')[:500]}")
    size = os.path.getsize(out) if os.path.exists(out) else os.path.getsize(account)
    for path in (out, account):
        if os.path.exists(path):
            os.remove(path)
    return seconds, size


def slope(points):
    """Least-squares slope of log(t) against log(n)."""
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dir", required=True, help="folder for scripts and outputs (some 8 GB)")
    ap.add_argument("--host", default="build/bench/bin/ostrel-host")
    ap.add_argument("--sizes", default="1000,10000,100000")
    ap.add_argument("--modes", default=",".join(MODES))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--limit", type=float, default=300)
    a = ap.parse_args()
    sizes = [int(s) for s in a.sizes.split(",")]
    modes = a.modes.split(",")
    for m in modes:
        if m not in MODES:
            sys.exit(f"growth: unknown mode {m} (modes: {', '.join(MODES)})")
    os.makedirs(a.dir, exist_ok=True)
    free = shutil.disk_usage(a.dir).free
    if free < 8 * 2**30:
        print(f"growth: warning: only {free / 2**30:.1f} GiB free in {a.dir}", file=sys.stderr)
    host = os.path.abspath(a.host)

    head = "mode".ljust(9) + "".join(f"{n:>12,}" for n in sizes)
    head += "".join(f"{f'{x:,}→{y:,}':>16}" for x, y in zip(sizes, sizes[1:])) + "     fit"
    print(head + "   output at the largest")
    for mode in modes:
        times, size, over = [], 0, False
        for n in sizes:
            if over:
                times.append(None)
                continue
            runs = []
            for _ in range(a.repeat):
                t, size = run(host, a.dir, mode, n, a.limit)
                if t is None:
                    over = True
                    break
                runs.append(t)
            times.append(None if over else statistics.median(runs))
        row = mode.ljust(9)
        row += "".join(f"{t:>11.3f}s" if t is not None else f"{'>' + str(int(a.limit)):>11}s"
                       for t in times)
        pairs = []
        for (n0, t0), (n1, t1) in zip(zip(sizes, times), zip(sizes[1:], times[1:])):
            if t0 is None:
                pairs.append(f"{'':>16}")
            elif t1 is None:
                e = math.log(a.limit / t0) / math.log(n1 / n0)
                pairs.append(f"{'>' + format(e, '.2f'):>16}")
            else:
                pairs.append(f"{math.log(t1 / t0) / math.log(n1 / n0):>16.2f}")
        row += "".join(pairs)
        known = [(n, t) for n, t in zip(sizes, times) if t is not None]
        row += f"{slope(known):>8.2f}" if len(known) >= 2 and not over else f"{'':>8}"
        row += f"   {size / 1e6:,.1f} MB" if size else ""
        print(row, flush=True)


if __name__ == "__main__":
    main()
