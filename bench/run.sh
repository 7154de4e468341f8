#!/bin/sh
# Builds the benchmark programs with optimisation (the "bench" preset), runs
# all of them and writes the results as JSON, then prints the summary.
#
#   bench/run.sh [results.json]        default: build/bench/results.json
#
# Each benchmark is repeated (OSTREL_BENCH_REPETITIONS, default 10), the
# repetitions of all benchmarks interleaved in random order so that a busy
# spell of the machine does not fall on all repetitions of one benchmark; the
# summary takes the fastest repetition, and the median of the paired
# module/floor ratio. OSTREL_BENCH_CPU=N runs the program on CPU N only.
# Extra Google Benchmark options can be given in OSTREL_BENCH_ARGS, e.g.
# OSTREL_BENCH_ARGS=--benchmark_filter=frame.
set -eu
cd "$(dirname "$0")/.."
out=${1:-build/bench/results.json}
cmake --preset bench >/dev/null
cmake --build --preset bench --target ostrel-bench
pin=""
if [ -n "${OSTREL_BENCH_CPU:-}" ]; then pin="taskset -c ${OSTREL_BENCH_CPU}"; fi
# shellcheck disable=SC2086
$pin build/bench/bin/ostrel-bench \
  --benchmark_repetitions="${OSTREL_BENCH_REPETITIONS:-10}" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out" --benchmark_out_format=json ${OSTREL_BENCH_ARGS:-}
python3 bench/summary.py "$out"
