#!/usr/bin/env bash
# Builds and passes every test of the project, in the order a failure is
# cheapest to find:
#   1. formatting (clang-format) and static checks (clang-tidy);
#   2. the native suite (preset "default");
#   3. the same suite under AddressSanitizer and UBSan (preset "asan");
#   4. the Windows build (preset "windows"): Ostrel_1.dll, its export table,
#      and the whole suite under Wine;
#   5. bounded fuzz runs of every libFuzzer target (FUZZ_SECONDS each, default 60);
#   6. the validator's JUnit report on Ostrel_1 and FUZZ_SECONDS of its fuzz;
#   7. the native suite under valgrind's memcheck.
# Stops at the first failure with a non-zero exit status.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
fuzz_seconds="${FUZZ_SECONDS:-60}"

stage() { printf '\n=== %s ===\n' "$*"; }

stage "formatting and static checks"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
cmake --preset default >/dev/null
# The module and the host library: the code that users install and link.
run-clang-tidy -quiet -j "$jobs" -p build/default \
  "$root/(module|definition|animation|gear|update|scenario|controls|headless|ostrel-host|validator)/" >build/default/clang-tidy.log 2>&1 || {
  grep -E "(error|warning):" build/default/clang-tidy.log | head -40
  echo "clang-tidy found problems; see build/default/clang-tidy.log" >&2
  exit 1
}

stage "native suite"
cmake --build --preset default
ctest --preset default -j "$jobs"

stage "sanitizer suite (AddressSanitizer, UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$jobs"

stage "Windows build and suite under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows -j "$jobs"

stage "bounded fuzz runs (${fuzz_seconds} s per target)"
fuzz/run.sh "$fuzz_seconds"

# (validate --strictness 10 also runs in the native, sanitizer and Windows suites.)
stage "validator report (JUnit) and ${fuzz_seconds} s of ostrel-host fuzz"
build/default/bin/ostrel-host validate --strictness 10 --jobs "$jobs" --junit build/default/validate.xml build/default/bin/Ostrel_1.so
build/default/bin/ostrel-host fuzz --duration "$fuzz_seconds" --jobs "$jobs" build/default/bin/Ostrel_1.so

stage "memcheck of the native suite"
scripts/memcheck.sh

stage "all checks passed"
