#!/bin/bash
# Runs a command with one Wine server kept alive for the build folder's
# prefix from start to end.
#
#   cmake/wine-session.sh BUILD_DIR COMMAND [ARG...]
#   cmake/wine-session.sh build/windows ctest --preset windows
#
# Without it, Wine's server exits a few seconds after its last client, and a
# program that starts in that moment finds it going ("wine client error:0:
# recvmsg: Connection reset by peer"): on a slow or busy machine some tests of
# a long suite fail so for no fault of their own. Here the prefix is made
# first (as cmake/wine-run.sh makes it), then a persistent server is started
# for it (wineserver -p) and stopped (wineserver -k) when the command ends,
# fails or is interrupted. The command's exit status is this script's.
set -u

if [ $# -lt 2 ]; then
  echo "usage: cmake/wine-session.sh BUILD_DIR COMMAND [ARG...]" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$1" || exit 1
prefix="$(cd "$1" && pwd)/wine-prefix"
shift
wine=${OSTREL_WINE:-/usr/lib/wine/wine64}
wineserver="${wine%/*}/wineserver"
export WINEPREFIX="$prefix"

# The prefix, made once under wine-run.sh's lock; the server that making it
# leaves behind is waited out, so that the persistent one below is ours.
OSTREL_WINEPREFIX="$prefix" "$here/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || {
  echo "wine-session.sh: Wine did not start with the prefix $prefix" >&2
  exit 1
}
"$wineserver" -w 2>/dev/null

# A persistent server of our own. If one is already running for the prefix (a
# persistent server that another session started), it is used and left to its
# owner.
owned=0
if "$wineserver" -p 2>/dev/null; then
  owned=1
fi

stop_server() {
  if [ "$owned" -eq 1 ]; then
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
    owned=0
  fi
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Wine's own services (services.exe, plugplay, ...) start with the first
# program of a server and live as long as it does, holding the descriptors
# they were started with: started here with none of the command's, so that
# they keep no test's output pipe open.
OSTREL_WINEPREFIX="$prefix" "$here/wine-run.sh" cmd /c exit 0 </dev/null >/dev/null 2>&1

status=0
"$@" || status=$?
exit "$status"
