#!/usr/bin/env bash
# The demonstration flight, from a fresh clone: installs the Debian packages
# the build lacks (scripts/setup.sh demo), configures the "default" preset,
# builds only the program and the module (workflow preset "demo") and runs
# flights/demo.flight. The build's output goes to build/demo-build.log and
# is shown only when the build fails, so that what is printed is the
# flight's account alone. Arguments are passed to ostrel-host before the
# flight (e.g. --trace t.jsonl).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh demo

mkdir -p build
log=build/demo-build.log
if ! cmake --workflow --preset demo >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo: the build failed (its output above, and in $log)" >&2
  exit 1
fi
exec build/default/bin/ostrel-host "$@" flights/demo.flight
