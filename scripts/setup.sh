#!/usr/bin/env bash
# Installs the Debian packages that a command of the project needs and the
# machine lacks, from the list in scripts/packages.txt.
#
#   scripts/setup.sh demo     what the demonstration flight needs
#   scripts/setup.sh tests    everything (the demo's packages and the tests')
#   scripts/setup.sh --list GROUP   print the packages of GROUP, installed or not
#
# As root it installs the missing ones with apt-get. Otherwise it prints the
# one line to run as root and exits with status 1.
set -euo pipefail

list="$(cd "$(dirname "$0")" && pwd)/packages.txt"

# The packages of a group: "demo" groups only, or every group for "tests".
packages() {
  awk -v want="$1" '
    /^#/ { if ($2 ~ /:$/) { group = substr($2, 1, length($2) - 1) } next }
    NF == 0 { next }
    want == "tests" || group == want { print $1 }
  ' "$list"
}

usage() {
  echo "usage: scripts/setup.sh demo|tests  or  scripts/setup.sh --list demo|tests" >&2
  exit 2
}

[ $# -ge 1 ] || usage
if [ "$1" = "--list" ]; then
  [ $# -eq 2 ] && { [ "$2" = demo ] || [ "$2" = tests ]; } || usage
  packages "$2"
  exit 0
fi
[ $# -eq 1 ] && { [ "$1" = demo ] || [ "$1" = tests ]; } || usage

missing=()
while read -r p; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done < <(packages "$1")
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup: run this as root, then run the command again:" >&2
  echo "$line"
  exit 1
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update >&2
apt-get install -y --no-install-recommends "${missing[@]}" >&2
