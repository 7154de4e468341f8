#!/bin/sh
# Runs a Windows program under Wine for CTest and CMake.
#
# Uses a Wine prefix of its own inside the build folder (created on first use,
# so a fresh build folder gets a fresh prefix and removing the folder leaves
# nothing behind), prints no Wine diagnostics and needs no display.
set -e

wine=${OSTREL_WINE:-/usr/lib/wine/wine64}
if [ ! -x "$wine" ]; then
  echo "wine-run.sh: $wine not found (apt-get install wine64)" >&2
  exit 127
fi

# The prefix lives in the build folder: the one above the current folder that
# holds CMakeCache.txt (CTest runs each test in a folder of the build tree).
# OSTREL_WINEPREFIX chooses another; a WINEPREFIX of the caller is not used.
if [ -n "$OSTREL_WINEPREFIX" ]; then
  WINEPREFIX=$OSTREL_WINEPREFIX
else
  dir=$(pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
    dir=$(dirname "$dir")
  done
  [ -f "$dir/CMakeCache.txt" ] || dir=$(pwd)
  WINEPREFIX=$dir/wine-prefix
fi
export WINEPREFIX
export WINEDEBUG=-all
export WINEARCH=win64
# No display: Wine's tools must not open windows; no prompts to install the
# .NET and HTML runtimes while the prefix is made.
export DISPLAY=
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# The prefix is made once, under a lock, as tests may start in parallel.
if [ ! -f "$WINEPREFIX/.ostrel-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ostrel-ready" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 || true
      "${wine%/*}/wineserver" -w 2>/dev/null || true
      : >"$WINEPREFIX/.ostrel-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec "$wine" "$@"
