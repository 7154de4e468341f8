#!/usr/bin/env bash
# Builds and passes every test of the project, one stage after another in the
# order a failure is cheapest to find, and ends with a table of the stages
# (passed, skipped and why, failed; time taken), the tests that were skipped
# with their reasons, and a line of totals.
#
#   scripts/check-all.sh                    every stage
#   SKIP_STAGES="fuzz memcheck" scripts/check-all.sh    all but those
#
# The configure-build-test chains are CMake workflow presets (CMakePresets.json:
# `cmake --workflow --preset NAME` runs one by hand); this script orders them
# and runs what presets cannot: formatting, clang-tidy, packages, bounded fuzz
# runs and valgrind. Each stage's output goes to build/check-all/STAGE.log and
# its end is shown when the stage fails; the first failure stops the run (a
# stage run alongside the others, the fuzz runs, is waited for at the end).
# Environment: FUZZ_SECONDS (per fuzz target, default 60), CHECK_JOBS (parallel
# builds and tests, default: every processor).
set -uo pipefail

if [ $# -ne 0 ]; then
  echo "usage: [SKIP_STAGES=\"NAME ...\"] [FUZZ_SECONDS=N] [CHECK_JOBS=N] scripts/check-all.sh" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${CHECK_JOBS:-$(nproc)}"
fuzz_seconds="${FUZZ_SECONDS:-60}"
skip_stages=" ${SKIP_STAGES:-} "
export CTEST_PARALLEL_LEVEL="$jobs" CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

logs=build/check-all
rm -rf "$logs"
mkdir -p "$logs"

# --- What the stages run -------------------------------------------------------

check_format() {
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
}

# The module and the host library: the code that users install and link.
# The builds are unity builds; clang-tidy reads each source alone, from the
# compilation database of the tidy preset (configured, never built).
check_tidy() {
  cmake --preset tidy >/dev/null || return 1
  run-clang-tidy -quiet -j "$jobs" -p build/tidy \
    "$root/(module|definition|animation|gear|update|scenario|controls|headless|files|physics|lint|ostrel-host|validator)/" \
    >"$logs/clang-tidy.log" 2>&1 && return 0
  grep -E "(error|warning):" "$logs/clang-tidy.log" | head -40
  echo "clang-tidy found problems; see $logs/clang-tidy.log"
  return 1
}

# suite PRESET [WRAPPER...]: a configure-build-test workflow preset, run under
# WRAPPER if one is given; its tests' JUnit report (the test presets write
# Testing/junit.xml) is read for the table.
suite() {
  local preset="$1"
  shift
  rm -f "build/$preset/Testing/junit.xml"
  report_files+=("build/$preset/Testing/junit.xml")
  "$@" cmake --workflow --preset "$preset"
}

# Whatever runs Windows programs does so under one Wine server kept alive for
# the Windows build's prefix until it ends (cmake/wine-session.sh): a server
# that exits between two tests fails the one that starts in that moment.
under_wine=(cmake/wine-session.sh build/windows)

# Both packages, from the builds of the native and the Windows stages; each
# must hold the program, the module, the host library and the documents.
make_packages() {
  cmake --workflow --preset package-linux && "${under_wine[@]}" cmake --workflow --preset package-windows ||
    return 1
  check_package build/default/packages/*.tar.gz bin/ostrel-host lib/ostrel/Ostrel_1.so \
    lib/ostrel/Ostrel_1.class.json lib/libostrel_headless.so share/doc/ostrel/README.md share/ostrel/flights/demo.flight &&
    check_package build/windows/packages/*.zip bin/ostrel-host.exe bin/Ostrel_1.dll \
      bin/Ostrel_1.class.json bin/libostrel_headless.dll share/doc/ostrel/README.md share/ostrel/flights/demo.flight
}

# check_package ARCHIVE FILE...: the archive holds each FILE below its top folder.
check_package() {
  local archive="$1" listing file status=0
  shift
  [ -f "$archive" ] || { echo "no package $archive"; return 1; }
  listing="$(cmake -E tar tf "$archive")" || return 1
  echo "$archive:"
  echo "$listing" | sed 's/^/  /'
  for file in "$@"; do
    grep -qE "^[^/]+/$file\$" <<<"$listing" || { echo "$archive lacks $file"; status=1; }
  done
  return "$status"
}

# The validator on the module at its highest strictness, reported as JUnit
# (it also runs in the native, sanitizer and Windows suites, as CTests).
validate() {
  report_files+=(build/default/validate.xml)
  build/default/bin/ostrel-host validate --strictness 10 --jobs "$jobs" \
    --junit build/default/validate.xml build/default/bin/Ostrel_1.so
}

# The JUnit reports of the memcheck run, one for each test program.
memcheck() {
  local status=0 report
  scripts/memcheck.sh || status=$?
  for report in build/default/memcheck/*.xml; do
    [ -f "$report" ] && report_files+=("$report")
  done
  return "$status"
}

# --- Running a stage and the table ---------------------------------------------

names=()
alongside=()
results=()
times=()
skipped_tests=()
passed_again_tests=()
failed=0
tests_passed=0
tests_failed=0
tests_skipped=0
start_all=$(date +%s)

# Reads JUnit test reports (CTest's --output-junit, GoogleTest's
# --gtest_output=xml, the validator's --junit). Prints "PASSED FAILED
# SKIPPED", then one line for each skipped test, "NAME: REASON" (the reason is
# what the test printed on skipping: GoogleTest's message after "Skipped", or
# a line "SKIPPED: REASON").
test_summary() {
  python3 - "$@" <<'PY'
import re, sys, xml.etree.ElementTree as ET
passed = failed = skipped = 0
lines = []
def reason(out):
    m = re.search(r"SKIPPED: *(.*)", out) or re.search(r"Skipped\n(.*)", out)
    return m.group(1).strip() if m else "no reason printed"
for path in sys.argv[1:]:
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        continue
    # A test case with neither failure, error nor skipped inside passed
    # (the validator's report sets no status; CTest's says "run").
    cases = [(c.get("name", ""),
              "failed" if c.find("failure") is not None or c.find("error") is not None
              else "notrun" if c.find("skipped") is not None else c.get("status", "passed"),
              c.findtext("system-out") or c.findtext("skipped") or
              (c.find("skipped").get("message", "") if c.find("skipped") is not None else ""))
             for c in root.iter("testcase")]
    for name, status, out in cases:
        if status in ("run", "passed"):
            passed += 1
        elif status in ("notrun", "skipped", "disabled"):
            skipped += 1
            lines.append(f"{name}: {reason(out)}")
        else:
            failed += 1
print(passed, failed, skipped)
print("\n".join(lines))
PY
}

# The tests of a CTest log that failed and then passed when run again (the
# Windows test preset runs a failed test once more): "NAME" a line.
passed_again() {
  awk '
    match($0, /Test +#[0-9]+: /) {
      number = substr($0, RSTART, RLENGTH)
      name = substr($0, RSTART + RLENGTH)
      sub(/ \.\.\.+ *(\*\*\*)?[A-Za-z ]+ +[0-9.]+ sec$/, "", name)
      if ($0 ~ /\*\*\*(Failed|Exception|Timeout)/) failed[number] = name
      else if ($0 ~ /(Passed|\*\*\*Skipped) +[0-9.]+ sec$/ && number in failed) print failed[number]
    }' "$1"
}

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# stage NAME DESCRIPTION [--alongside] COMMAND...
# With --alongside the stage runs in the background while the stages after it
# run (for a stage that mostly waits, as the time-bounded fuzz runs do); it is
# waited for before the table.
stage() {
  local name="$1" description="$2"
  shift 2
  if [ "$listing" -eq 1 ]; then
    stage_names+=("$name")
    return
  fi
  names+=("$name")
  times+=("")
  results+=("")
  if [ "$failed" -ne 0 ]; then
    results[-1]="not run: an earlier stage failed"
    return
  fi
  if [[ "$skip_stages" == *" $name "* ]]; then
    results[-1]="skipped: named in SKIP_STAGES"
    return
  fi
  local log="$logs/$name.log" begin status=0 index=$((${#names[@]} - 1))
  begin=$(date +%s)
  if [ "$1" = "--alongside" ]; then
    shift
    printf '=== %s: %s, alongside the next stages (log: %s)\n' "$name" "$description" "$log"
    (
      status=0
      "$@" >"$log" 2>&1 || status=$?
      date +%s >"$logs/$name.end"
      exit "$status"
    ) &
    alongside+=("$! $index $begin")
    return
  fi
  printf '=== %s: %s (log: %s)\n' "$name" "$description" "$log"
  report_files=()
  "$@" >"$log" 2>&1 || status=$?
  finish "$index" "$status" "$begin" "$(date +%s)"
}

# finish INDEX STATUS BEGIN END: the table's entry for a stage that has run.
finish() {
  local index="$1" status="$2" name="${names[$1]}"
  local log="$logs/$name.log" result="passed"
  times[index]=$(clock $(($4 - $3)))
  if [ ${#report_files[@]} -gt 0 ]; then
    local summary counts
    summary="$(test_summary "${report_files[@]}")"
    read -r -a counts <<<"$(head -n 1 <<<"$summary")"
    tests_passed=$((tests_passed + counts[0]))
    tests_failed=$((tests_failed + counts[1]))
    tests_skipped=$((tests_skipped + counts[2]))
    result="passed: ${counts[0]} tests"
    [ "${counts[2]}" -gt 0 ] && result+=", ${counts[2]} skipped"
    while IFS= read -r line; do
      [ -n "$line" ] && skipped_tests+=("$name: $line")
    done < <(tail -n +2 <<<"$summary")
    while IFS= read -r line; do
      [ -n "$line" ] && passed_again_tests+=("$name: $line")
    done < <(passed_again "$log")
  fi
  if [ "$status" -ne 0 ]; then
    result="FAILED (exit status $status)"
    failed=1
    echo "--- $name failed; the end of $log:"
    tail -n 40 "$log"
  fi
  results[index]="$result"
}

# Waits for the stages run alongside and enters them in the table.
wait_alongside() {
  local entry pid index begin status
  for entry in "${alongside[@]}"; do
    read -r pid index begin <<<"$entry"
    status=0
    wait "$pid" || status=$?
    report_files=()
    finish "$index" "$status" "$begin" "$(cat "$logs/${names[$index]}.end" 2>/dev/null || date +%s)"
  done
}

summary() {
  local i passed=0 failures=0 skipped=0 not_run=0
  printf '\n%-10s %-48s %s\n' stage result time
  for i in "${!names[@]}"; do
    printf '%-10s %-48s %s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}"
    case "${results[$i]}" in
    passed*) passed=$((passed + 1)) ;;
    FAILED*) failures=$((failures + 1)) ;;
    skipped*) skipped=$((skipped + 1)) ;;
    *) not_run=$((not_run + 1)) ;;
    esac
  done
  if [ ${#skipped_tests[@]} -gt 0 ]; then
    echo
    echo "skipped tests:"
    printf '  %s\n' "${skipped_tests[@]}"
  fi
  if [ ${#passed_again_tests[@]} -gt 0 ]; then
    echo
    echo "tests that failed and passed when run again (their first output is in the stage's log):"
    printf '  %s\n' "${passed_again_tests[@]}"
  fi
  echo
  echo "stages: $passed passed, $failures failed, $skipped skipped, $not_run not run;" \
    "$(clock $(($(date +%s) - start_all))) in all"
  echo "tests: $tests_passed passed, $tests_failed failed, $tests_skipped skipped"
}

# --- The stages, one a line: NAME, what it checks, the command ----------------
stages() {
  stage format   "formatting (clang-format)"                          check_format
  stage tidy     "static checks (clang-tidy)"                         check_tidy
  stage native   "native build and suite (workflow default)"          suite default
  stage fuzz     "bounded fuzz runs, ${fuzz_seconds} s per target" --alongside fuzz/run.sh "$fuzz_seconds"
  stage validate "validate --strictness 10 on Ostrel_1 (JUnit report)" validate
  stage vfuzz    "ostrel-host fuzz on Ostrel_1, ${fuzz_seconds} s" --alongside \
                 build/default/bin/ostrel-host fuzz --duration "$fuzz_seconds" --jobs 2 build/default/bin/Ostrel_1.so
  stage asan     "suite under AddressSanitizer, UBSan (workflow asan)" suite asan
  stage windows  "Windows build, suite under Wine (workflow windows)" suite windows "${under_wine[@]}"
  stage packages "packages: Linux .tar.gz, Windows .zip"              make_packages
  stage memcheck "native suite under valgrind's memcheck"             memcheck
}

# The names first, so that a misspelt SKIP_STAGES stops the run before it
# starts.
listing=1
stage_names=()
stages
for name in $skip_stages; do
  if [[ " ${stage_names[*]} " != *" $name "* ]]; then
    echo "check-all: SKIP_STAGES names no stage $name (stages: ${stage_names[*]})" >&2
    exit 2
  fi
done
listing=0
stages
wait_alongside
summary
exit "$failed"
