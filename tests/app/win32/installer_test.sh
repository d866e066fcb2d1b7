#!/usr/bin/env bash
# The installer under Wine and Xvfb, in a private network namespace: an older package (the same
# program, built here with an older version) installs per machine; the package of this build
# upgrades it in place; the program started from its Start-menu shortcut records one event in
# the folder the shortcut starts it in; the uninstall removes program, shortcut and registration
# and keeps the recorded events.
# Usage: installer_test.sh <vestrel-<version>.msi> <version> <vestrel.exe> <icon> <vestrel.wxs>
#                          <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../../support/wine_session.sh"

if [[ ${1:-} != --inside ]]; then
    [[ $# -eq 6 ]] || { echo "usage: $0 <msi> <version> <exe> <icon> <wxs> <prefix>" >&2; exit 2; }
    prefix=$(realpath -m "$6")  # Wine takes absolute prefixes only
    ws_make_prefix "$prefix"
    ws_enter_namespace bash "$0" --inside "$@"
fi
shift
msi=$(realpath "$1") version=$2 program=$(realpath "$3") icon=$(realpath "$4")
wxs=$(realpath "$5") template=$(realpath "$6")

ws_session vestrel-test "$template"
work=$ws_work wine=$ws_wine
fail() { echo "FAILED: $*" >&2; exit 1; }

drive=$WINEPREFIX/drive_c
installed=$drive/"Program Files"/Vestrel
data=$drive/ProgramData/Vestrel
# Wine puts a per-machine package's shortcuts in the installing user's menu; Windows in the
# common one. Either is the Start menu.
shortcuts=("$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Vestrel.lnk"
    "$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vestrel.lnk")
shortcut() { for s in "${shortcuts[@]}"; do [[ -f $s ]] && { echo "$s"; return; }; done; }
# The versions of every product named Vestrel that Windows Installer has registered.
registered() {
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r' | awk 'function flush() {if (name == "Vestrel") print version; name = version = ""}
            /^HKEY/ {flush()} $1 == "DisplayName" {name = $3} $1 == "DisplayVersion" {version = $3}
            END {flush()}'
}
windows() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }  # a path as Windows names it
msiexec() {
    local status=0
    "$wine" msiexec "$@" /qn >"$work/msiexec.log" 2>&1 || status=$?
    echo "msiexec $1: exit code $status" >>"$work/msiexec.log"
    return "$status"
}

# The package carries the firewall rule's command (Wine has no firewall to show it in).
actions=$(msiinfo export "$msi" CustomAction)
grep -q 'advfirewall firewall add rule .*protocol=UDP localport=514' <<<"$actions" ||
    fail "no firewall rule in the package"

# An older build of the same package: the same program under an older version.
older=0.9.0
(cd / && wixl --arch x64 -D Version=$older -D ProgramFile="${program#/}" -D IconFile="${icon#/}" \
    -o "$work/vestrel-$older.msi" "$wxs") || fail "the older package cannot be built"
msiexec /i "$(windows "$work/vestrel-$older.msi")" || fail "install of $older: $(cat "$work/msiexec.log")"
[[ -f $installed/vestrel.exe ]] || fail "no vestrel.exe in Program Files\\Vestrel"
[[ $(registered) == "$older" ]] || fail "registered after installing $older: $(registered)"
echo "installed $older"

msiexec /i "$(windows "$msi")" || fail "upgrade to $version: $(cat "$work/msiexec.log")"
[[ $(registered) == "$version" ]] || fail "registered after the upgrade: $(registered | tr '\n' ' ')"
cmp -s "$installed/vestrel.exe" "$program" || fail "the upgrade did not install this build's program"
link=$(shortcut)
[[ -n $link ]] || fail "no Start-menu shortcut"
[[ -d $data ]] || fail "no folder for the events"
echo "upgraded to $version, one product registered"

# The program as the shortcut starts it: in the events' folder.
bound() { grep -q ' 00000000:0202 ' /proc/net/udp; }
"$wine" start /unix "$link" >/dev/null 2>&1 &
for _ in $(seq 300); do bound && break; sleep 0.1; done
bound || fail "the installed program did not bind 514"
printf '%s' '<30>Dec 22 09:07:03 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected' >/dev/udp/127.0.0.1/514
for _ in $(seq 200); do [[ -s $data/Mikrotik.txt ]] && break; sleep 0.1; done
LC_ALL=C grep -q $' ID 02:1A:2B:3C:4D:5E \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA AP-Hall\r$' \
    "$data/Mikrotik.txt" 2>/dev/null || fail "no event in ProgramData\\Vestrel\\Mikrotik.txt"
window=$(xdotool search --name 'Vestrel' 2>/dev/null | head -1)
[[ -n $window ]] || fail "no window"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 100); do bound || break; sleep 0.1; done
bound && fail "the installed program did not end after Alt+F4"
echo "the installed program recorded one event"

msiexec /x "$(windows "$msi")" || fail "uninstall: $(cat "$work/msiexec.log")"
[[ ! -e $installed ]] || fail "Program Files\\Vestrel is still there: $(ls -A "$installed")"
[[ -z $(shortcut) ]] || fail "the shortcut is still there"
[[ -z $(registered) ]] || fail "still registered: $(registered)"
"$wine" reg query 'HKLM\Software\Vestrel' >/dev/null 2>&1 && fail "HKLM\\Software\\Vestrel is still there"
[[ -s $data/Mikrotik.txt ]] || fail "the uninstall took the recorded events"
echo "uninstalled; the recorded events stay"
