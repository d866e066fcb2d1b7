#!/usr/bin/env bash
# Builds vestrel.exe and its tests for Windows (preset "windows", build-windows/) and runs them
# under Wine: the core's tests, the Windows layer's, and the program end to end under Xvfb.
# Needs no display of its own; the Wine prefix is made in build-windows/ on first use.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh windows
cmake --preset windows
cmake --build --preset windows --parallel "$(nproc)"
# Make the prefix once, then keep one Wine server up for the whole run: parallel tests that each
# start a server of their own can race while it comes up.
VESTREL_WINEPREFIX=$PWD/build-windows/wineprefix cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
WINEPREFIX=$PWD/build-windows/wineprefix /usr/lib/wine/wineserver64 -p || true
status=0
ctest --preset windows --parallel "$(nproc)" || status=$?
# Wine's server for the build's prefixes outlives the tests by a few seconds; end it now.
for prefix in build-windows/wineprefix build-windows/wineprefix-en; do
    [[ -d $prefix ]] && WINEPREFIX=$PWD/$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
done
exit "$status"
