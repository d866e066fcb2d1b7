#!/usr/bin/env bash
# The Windows program at 96, 120 and 144 dpi under Wine and Xvfb, in a private network namespace:
# for each resolution (the LogPixels value of a prefix of its own) vestrel.exe starts and
# window_geometry.exe measures its window against the layout scaled to that resolution, then
# closes it; the program must end with 0. At 96 dpi the window is also told it moved to a monitor
# of 144 dpi and must lay itself out for it in the rectangle suggested, with every caption drawn
# anew in its new font at its new place and nothing of the old text left.
# Usage: dpi_test.sh <vestrel.exe> <window_geometry.exe> <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../../support/session.sh"

[[ ${1:-} == --inside ]] && shift || ws_enter_namespace --prefix "$3" bash "$0" --inside "$@"
program=$(realpath "$1") geometry=$(realpath "$2") template=$(realpath "$3")

ws_begin
ws_private_host vestrel-test
# A display of our own, large enough for the window at 144 dpi.
ws_start_xvfb 1920x1200 || ws_fail "no X display"

for dpi in 96 120 144; do
    echo "--- $dpi dpi"
    # A prefix of its own.
    ws_copy_prefix "$template" "$ws_work/prefix-$dpi"
    ws_wine_env "$ws_work/prefix-$dpi"
    ws_reg_add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
    ws_wine_desktop 1920x1200
    mkdir -p "$ws_work/run-$dpi"
    (cd "$ws_work/run-$dpi" && exec "$ws_wine" "$program") &
    pid=$!
    for _ in $(seq 300); do ws_bound && break; sleep 0.1; done
    ws_bound || ws_fail "vestrel.exe did not bind 514 at $dpi dpi"
    status=0
    # At 96 dpi the window is also moved to a monitor of 144 dpi.
    move=()
    [[ $dpi == 96 ]] && move=(--move-to 144)
    "$ws_wine" "$geometry" "$dpi" "${move[@]}" || status=$?
    ws_wait_exit "$pid" 100
    code=$ws_code
    [[ $status -eq 0 ]] || ws_fail "the window at $dpi dpi is not the layout scaled (status $status)"
    [[ $code == 0 ]] || ws_fail "exit code ${code:-none} after the window closed at $dpi dpi"
    "$ws_wineserver" -k 2>/dev/null || true
    "$ws_wineserver" -w 2>/dev/null || true
done
echo "the layout holds at 96, 120 and 144 dpi"
