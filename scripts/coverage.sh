#!/usr/bin/env bash
# Line and branch coverage of the module's code by the whole test suite.
#
#   scripts/coverage.sh
#
# Builds the "coverage" preset (gcc, the module library instrumented with
# --coverage at -O0), runs every test, then gcovr over the module's sources
# only (module/ definition/ animation/ gear/ update/ scenario/ controls/).
# Prints the line and branch figures and every line with a branch not taken,
# and writes an HTML report to build/coverage/report/index.html.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build=build/coverage

cmake --preset coverage >/dev/null
cmake --build --preset coverage
# Counts from an earlier run would add up with this one's.
find "$build" -name '*.gcda' -delete
# The preset leaves out the two tests that run the host program under a file
# size limit: there the counts of the module cannot be written either.
ctest --preset coverage -j "$(nproc)" --output-on-failure >"$build/ctest.log" 2>&1 || {
  tail -n 40 "$build/ctest.log"
  echo "coverage: the test suite failed; see $build/ctest.log" >&2
  exit 1
}
tail -n 3 "$build/ctest.log"

filters=()
for d in module definition animation gear update scenario controls; do
  filters+=(--filter "$root/$d/")
done
# Exception paths that the compiler adds around calls and that a program
# built without exceptions (the module throws none) never takes are left out.
common=(--root "$root" "${filters[@]}" --exclude-throw-branches --object-directory "$build")

mkdir -p "$build/report"
# One pass writes every report: the per-file tables of lines and of branches,
# the HTML pages and the JSON data behind the list below.
gcovr "${common[@]}" --print-summary \
  --txt "$build/report/lines.txt" \
  --html-details "$build/report/index.html" \
  --json "$build/report/coverage.json" >"$build/report/summary.txt"
gcovr "${common[@]}" --branches --txt "$build/report/branches.txt" >/dev/null
cat "$build/report/lines.txt" "$build/report/branches.txt" "$build/report/summary.txt"
echo
echo "Lines with a branch not taken (file:line: taken/total):"
python3 - "$build/report/coverage.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
missed = 0
for f in sorted(data["files"], key=lambda f: f["file"]):
    for line in f["lines"]:
        branches = line.get("branches", [])
        taken = sum(1 for b in branches if b["count"] > 0)
        if branches and taken < len(branches):
            missed += 1
            print(f"  {f['file']}:{line['line_number']}: {taken}/{len(branches)}")
if missed == 0:
    print("  none")
PY
echo "HTML report: $build/report/index.html"
