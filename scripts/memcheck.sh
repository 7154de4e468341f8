#!/usr/bin/env bash
# The native test suite under valgrind's memcheck.
#
#   scripts/memcheck.sh [CTEST ARGUMENTS...]     (e.g. -R Gear to run some tests)
#
# Builds the "default" preset and runs every test program under memcheck,
# in parallel. A test fails on any memory error and on any leak (definite,
# indirect or possible); the script then names the defects and exits non-zero.
# Logs: build/default/Testing/Temporary/MemoryChecker.<test number>.log
#
# Programs that the tests start (the host program) are not traced: the suite
# checks them under the sanitizers. The picture tests (label "pictures") run
# python scripts, not the project's code, and tests whose command is a CMake
# script (label cmake-script) run CMake: both are left out. The tests that replace the global
# allocation functions keep their replacements under memcheck
# (somalloc=nouserintercepts), so allocation and release stay paired.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

cmake --preset default >/dev/null
cmake --build --preset default

options="--error-exitcode=1 --leak-check=full"
options+=" --errors-for-leak-kinds=definite,indirect,possible"
options+=" --show-leak-kinds=definite,indirect,possible"
options+=" --soname-synonyms=somalloc=nouserintercepts"

log=build/default/memcheck.log
status=0
# The validator tests only start the host program, which memcheck does not follow.
ctest --test-dir build/default -T memcheck -j "$(nproc)" --output-on-failure \
  --label-exclude 'pictures|cmake-script|validator' \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite MemoryCheckCommandOptions="$options" "$@" >"$log" 2>&1 || status=$?

# The summary ctest prints after the tests: the test results, then one line
# per kind of defect found (none when memcheck found nothing).
sed -n '/tests passed\|tests failed/,$p' "$log"
if [ "$status" -ne 0 ] || grep -qE '^[A-Za-z ]+ - [0-9]+$' "$log" ||
  ! grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$log"; then
  grep -E 'Defects: [0-9]+' "$log" || true
  echo "memcheck: defects found or tests failed; see $log" >&2
  exit 1
fi
echo "memcheck: no errors and no leaks"
