#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time, all at once.
#
#   fuzz/run.sh [SECONDS]      (default 60 seconds per target)
#
# Builds the "fuzz" preset (clang, libFuzzer, AddressSanitizer and UBSan),
# then runs each target from a fresh copy of its seed corpus and of its
# regression inputs in build/fuzz/runs/TARGET/corpus, so the repository's
# corpus is never changed. Inputs the run found interesting stay there; to
# keep some, merge them by hand:
#   build/fuzz/bin/TARGET -merge=1 fuzz/corpus/TARGET build/fuzz/runs/TARGET/corpus
# An input that fails is written to build/fuzz/runs/TARGET/ (crash-*, leak-*,
# timeout-*); once the fault is mended, add it to fuzz/regressions/TARGET/ so
# the ordinary test suite replays it.
#
# Prints, per target, the number of executions run; exits non-zero when any
# target found a failing input.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: fuzz/run.sh [SECONDS]" >&2
  exit 2
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
targets=(fuzz_vessel_state fuzz_flight_script fuzz_scenario_file)

cmake --preset fuzz >/dev/null
# Only the targets and what they link: the programs and the validator are
# not fuzzed here.
cmake --build --preset fuzz --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

runs="$root/build/fuzz/runs"
pids=()
for t in "${targets[@]}"; do
  dir="$runs/$t"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  cp -R "fuzz/corpus/$t/." "$dir/corpus/"
  if [ -d "fuzz/regressions/$t" ]; then
    cp -R "fuzz/regressions/$t/." "$dir/corpus/"
  fi
  # -timeout: an input that runs longer than this is a hang.
  "build/fuzz/bin/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  dir="$runs/$t"
  status=0
  wait "${pids[$i]}" || status=$?
  done_line="$(grep -E '^Done [0-9]+ runs' "$dir/log" | tail -n 1 || true)"
  if [ "$status" -eq 0 ] && [ -n "$done_line" ]; then
    echo "$t: ${done_line#Done }, no failing input"
  else
    failed=1
    echo "$t: FAILED (exit status $status); the end of its log ($dir/log):"
    tail -n 40 "$dir/log" | sed 's/^/    /'
    for a in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*; do
      [ -e "$a" ] && echo "    failing input: $a"
    done
  fi
done
exit "$failed"
