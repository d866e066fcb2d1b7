#!/usr/bin/env bash
# The Windows program under Wine and Xvfb in a private network namespace, with "Mikrotik.txt"
# locked by another program until after the window is closed: the lines it refused go whole to
# Mikrotik.unsaved-<date>-<time>.txt beside it, the file keeps what it had, the exit code is 0,
# and one notice in %LOCALAPPDATA%\Vestrel\notices.txt says how many lines went where.
# Usage: leftover_e2e.sh <vestrel.exe> <file_holder.exe> <wine prefix to copy>
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
    VESTREL_WINEPREFIX=$3 WINEPREFIX=$3 "$(dirname "$0")/../../../cmake/wine-run.sh" cmd /c exit \
        >/dev/null 2>&1 || true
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
program=$(realpath "$1") holder_exe=$(realpath "$2") template=$(realpath "$3")

work=$(mktemp -d)
xvfb= pid= holder=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    [[ -d $work/run ]] && touch "$work/run/Mikrotik.txt.release" 2>/dev/null || true
    [[ -n ${WINEPREFIX:-} ]] && /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

hostname vestrel-test
ip link set lo up
cp -al "$template" "$work/prefix"
for reg in "$work/prefix"/*.reg; do cp --remove-destination "$template/${reg##*/}" "$reg"; done
# Not the template's notices (other tests write there): a hard link would append to its file.
find "$work/prefix/drive_c/users" -path '*/AppData/Local/Vestrel' -type d -prune -exec rm -rf {} +
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ru_RU.UTF-8

for display in $(seq 171 210); do
    [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] && continue
    Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    break
done
[[ -n $xvfb ]] || fail "no free display"
export DISPLAY=:$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

wine=/usr/lib/wine/wine64
# Every window inside one Wine desktop, so that Alt+F4 reaches the program's window.
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Vestrel /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Vestrel /d 1280x800 /f >/dev/null 2>&1
bound() { grep -q ' 00000000:0202 ' /proc/net/udp; }
send() { printf '%s' "$1" >/dev/udp/127.0.0.1/514; }
desktop() { xdotool search --name 'Vestrel' 2>/dev/null | head -1; }
notices() { find "$WINEPREFIX/drive_c/users" -path '*/Vestrel/notices.txt' -exec cat {} + 2>/dev/null; }
queued() {  # bytes waiting in the receive queue of the socket on port 514
    local slot address remote state queues rest
    while read -r slot address remote state queues rest; do
        [[ $address == *:0202 ]] && echo $((16#${queues#*:})) && return
    done < <(tail -n +2 /proc/net/udp)
}
taken() {
    for _ in $(seq 200); do [[ $(queued) == 0 ]] && return 0; sleep 0.05; done
    return 1
}

mkdir -p "$work/run"
printf 'old line\r\n' >"$work/run/Mikrotik.txt"
(cd "$work/run" && exec "$wine" "$program" 2>"$work/stderr") &
pid=$!
for _ in $(seq 300); do bound && break; sleep 0.1; done
bound || fail "vestrel.exe did not bind 514"

(cd "$work/run" && exec "$wine" "$holder_exe" Mikrotik.txt) &
holder=$!
for _ in $(seq 300); do [[ -e $work/run/Mikrotik.txt.held ]] && break; sleep 0.1; done
[[ -e $work/run/Mikrotik.txt.held ]] || fail "the holder could not lock Mikrotik.txt"

send '<30>Dec 26 01:10:01 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected'
send '<30>Dec 26 01:10:02 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: disconnected, too weak signal'
taken || fail "the datagrams were not taken"
send '<30>Dec 26 01:10:03 AP-Hall system,info: fence'
taken || fail "the fence was not taken"

window=$(desktop)
[[ -n $window ]] || fail "no window"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
code=
for _ in $(seq 150); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid" && code=0 || code=$?; break; fi
    sleep 0.1
done
pid=
touch "$work/run/Mikrotik.txt.release"
wait "$holder" 2>/dev/null || true
[[ -n $code ]] || fail "the program did not end after Alt+F4"
[[ $code -eq 0 ]] || fail "exit code $code"

[[ $(cat "$work/run/Mikrotik.txt") == $'old line\r' ]] || fail "the locked file changed"
mapfile -t saved < <(find "$work/run" -maxdepth 1 -name 'Mikrotik.unsaved-*.txt')
[[ ${#saved[@]} -eq 1 ]] || fail "${#saved[@]} files of unsaved lines: $(ls "$work/run")"
[[ ${saved[0]##*/} =~ ^Mikrotik\.unsaved-[0-9]{8}-[0-9]{6}\.txt$ ]] || fail "name ${saved[0]##*/}"
stamp='[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}'
mapfile -t lines < <(LC_ALL=C sed 's/\r$//' "${saved[0]}")
[[ $(LC_ALL=C grep -c $'\r$' "${saved[0]}") -eq 2 && ${#lines[@]} -eq 2 ]] ||
    fail "not two CR LF lines in ${saved[0]##*/}"
LC_ALL=C grep -qE "^$stamp ID 02:1A:2B:3C:4D:5E "$'\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA'" AP-Hall\$" <<<"${lines[0]}" ||
    fail "line 1: ${lines[0]}"
LC_ALL=C grep -qE "^$stamp ID 02:1A:2B:3C:4D:5E "$'\xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEE\xF2'" AP-Hall - " <<<"${lines[1]}" ||
    fail "line 2: ${lines[1]}"
notices | LC_ALL=C grep -qE "Vestrel: Mikrotik\.txt refused 2 lines to the end; they are in .*Mikrotik\.unsaved-[0-9]{8}-[0-9]{6}\.txt\."$'\r$' ||
    fail "no notice in notices.txt: $(notices)"
echo "locked at the end: 2 lines in ${saved[0]##*/}, one notice, exit code 0"
