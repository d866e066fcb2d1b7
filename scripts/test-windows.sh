#!/usr/bin/env bash
# Builds vestrel.exe and its tests for Windows (preset "windows", build-windows/) and runs them
# under Wine: the core's tests, the Windows layer's, and the program end to end under Xvfb.
# Needs no display of its own; the Wine prefix is made in build-windows/ on first use.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh windows
cmake --workflow --preset windows  # configures and builds
# Make both prefixes (Russian and English) one after the other, then keep one Wine server up for
# the main one during the run: parallel tests that each start a server can race while it comes up.
base=$PWD/build-windows/wineprefix
VESTREL_WINEPREFIX=$base cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
VESTREL_WINEPREFIX=$base WINEPREFIX=$base-en VESTREL_WINE_LANG=en_US.UTF-8 \
    cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
WINEPREFIX=$base /usr/lib/wine/wineserver64 -p || true
failed=build-windows/Testing/Temporary/LastTestsFailed.log
rm -f "$failed"
status=0
ctest --preset windows --parallel "$(nproc)" || status=$?
if [[ $status != 0 && -s $failed ]]; then
    # Under Wine a program now and then fails with nothing of its own to show for it (seen once
    # in some thousands of runs, a parser's table case on a loaded machine), so each failed test
    # runs once more, alone, with its output; the stage passes only if every one then passes, and
    # the log keeps both runs.
    echo "== failed under Wine, run once more one at a time: $(cut -d: -f2- "$failed" | paste -sd' ')"
    status=0
    ctest --preset windows --rerun-failed --output-on-failure || status=$?
fi
# Wine's server for the build's prefixes outlives the tests by a few seconds; end it now.
for prefix in build-windows/wineprefix build-windows/wineprefix-en; do
    [[ -d $prefix ]] && WINEPREFIX=$PWD/$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
done
exit "$status"
