#!/usr/bin/env bash
# The Windows program at 96, 120 and 144 dpi under Wine and Xvfb, in a private network namespace:
# for each resolution (the LogPixels value of a prefix of its own) vestrel.exe starts and
# window_geometry.exe measures its window against the layout scaled to that resolution, then
# closes it; the program must end with 0.
# Usage: dpi_test.sh <vestrel.exe> <window_geometry.exe> <wine prefix to copy>
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
    # The prefix to copy is made out here, where Wine may take its time.
    VESTREL_WINEPREFIX=$3 WINEPREFIX=$3 "$(dirname "$0")/../../../cmake/wine-run.sh" cmd /c exit \
        >/dev/null 2>&1 || true
    # Port 514 of a namespace of our own: root makes one directly, anyone else through a user
    # namespace.
    flags=(--net --uts)
    [[ $(id -u) -eq 0 ]] || flags+=(--user --map-root-user)
    if ! unshare "${flags[@]}" true 2>/dev/null; then
        if [[ ${CI:-} == true ]]; then
            echo "FAILED: no private network namespace here (required under CI)" >&2
            exit 1
        fi
        echo "no private network namespace here; skipped"
        exit 77
    fi
    exec unshare "${flags[@]}" bash "$0" --inside "$@"
fi
shift
program=$(realpath "$1") geometry=$(realpath "$2") template=$(realpath "$3")

work=$(mktemp -d)
xvfb=
cleanup() {
    [[ -n ${WINEPREFIX:-} ]] && /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

ip link set lo up

# A display of our own, large enough for the window at 144 dpi.
for display in $(seq 90 130); do
    [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] && continue
    Xvfb ":$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    break
done
[[ -n $xvfb ]] || fail "no free display"
export DISPLAY=:$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ru_RU.UTF-8
wine=/usr/lib/wine/wine64
bound() { grep -q ' 00000000:0202 ' /proc/net/udp; }

for dpi in 96 120 144; do
    echo "--- $dpi dpi"
    # A prefix of its own: hard links of the built one but for the registry files, which Wine's
    # server rewrites in place.
    export WINEPREFIX=$work/prefix-$dpi
    cp -al "$template" "$WINEPREFIX"
    for reg in "$WINEPREFIX"/*.reg; do cp --remove-destination "$template/${reg##*/}" "$reg"; done
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Vestrel /f >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Vestrel /d 1920x1200 /f \
        >/dev/null 2>&1
    mkdir -p "$work/run-$dpi"
    (cd "$work/run-$dpi" && exec "$wine" "$program") &
    pid=$!
    for _ in $(seq 300); do bound && break; sleep 0.1; done
    bound || fail "vestrel.exe did not bind 514 at $dpi dpi"
    status=0
    "$wine" "$geometry" "$dpi" || status=$?
    code=
    for _ in $(seq 100); do
        if ! kill -0 "$pid" 2>/dev/null; then wait "$pid" && code=0 || code=$?; break; fi
        sleep 0.1
    done
    [[ $status -eq 0 ]] || fail "the window at $dpi dpi is not the layout scaled (status $status)"
    [[ $code == 0 ]] || fail "exit code ${code:-none} after the window closed at $dpi dpi"
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    /usr/lib/wine/wineserver64 -w 2>/dev/null || true
done
echo "the layout holds at 96, 120 and 144 dpi"
