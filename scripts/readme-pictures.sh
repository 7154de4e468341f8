#!/usr/bin/env bash
# Regenerates the README's pictures of the demonstration flight and the hop:
#   docs/images/demo-flight.png   the timeline, drawn by scripts/plot-flight
#   docs/images/demo-craft.png    the craft, drawn by scripts/draw-craft
#   docs/images/hop-flight.png    the hop's timeline under --physics
#
#   scripts/readme-pictures.sh [PATH/TO/ostrel-host]   default: build/default/bin/ostrel-host
#
# Builds the default preset when the program is missing. The flight runs in
# build/, where its files go (demo.csv, demo.json, demo-saved.scn). The same sources
# give the same pictures; another matplotlib version may give other bytes.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
host="$(realpath "${1:-build/default/bin/ostrel-host}" 2>/dev/null || echo "${1:-build/default/bin/ostrel-host}")"
if [ ! -x "$host" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default
fi
mkdir -p build docs/images
(cd build && "$host" --quiet --timeline demo.csv --state demo.json ../flights/demo.flight)
# The pictures in Ostrel's own words: its class description, beside the module.
labels="$(dirname "$host")/Ostrel_1.class.json"
scripts/plot-flight build/demo.csv docs/images/demo-flight.png --size 1600x1200 --labels "$labels"
scripts/draw-craft build/demo.json docs/images/demo-craft.png --size 1800x800 --labels "$labels"
(cd build && "$host" --quiet --physics --timeline hop.csv ../flights/hop.flight)
scripts/plot-flight build/hop.csv docs/images/hop-flight.png --size 1600x1500 --labels "$labels"
echo "wrote docs/images/demo-flight.png, docs/images/demo-craft.png and docs/images/hop-flight.png"
