#!/usr/bin/env bash
# Builds and passes every test, from a fresh clone: installs the Debian
# packages the machine lacks (scripts/setup.sh tests), then runs
# scripts/check-all.sh (whose environment variables choose stages and times).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh tests
exec scripts/check-all.sh
