#!/usr/bin/env bash
# The native test suite under valgrind's memcheck.
#
#   scripts/memcheck.sh [CTEST ARGUMENTS...]     (e.g. -R Gear to run some tests)
#
# Builds the "default" preset and runs the test programs under memcheck, in
# parallel, each program's tests in one process (scripts/memcheck_programs.py:
# valgrind's start costs more than most tests). A program fails on any memory
# error and on any leak (definite, indirect or possible); the script then names
# it and exits non-zero. Logs and JUnit reports: build/default/memcheck/.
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
python3 scripts/memcheck_programs.py build/default build/default/memcheck \
  "$(command -v valgrind)" $options -- --label-exclude 'pictures|cmake-script|validator' "$@" \
  >"$log" 2>&1 || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "memcheck: errors, leaks or failed tests; see $log and build/default/memcheck/" >&2
  exit 1
fi
echo "memcheck: no errors and no leaks"
