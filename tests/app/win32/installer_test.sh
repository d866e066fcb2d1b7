#!/usr/bin/env bash
# The installer under Wine and Xvfb, in a private network namespace: an older package (the same
# program, built here with an older version) installs per machine; the package of this build
# upgrades it in place; the program started from its Start-menu shortcut records one event in
# the folder the shortcut starts it in; the installed vestrel-report.exe reads that file, and the
# "Vestrel roam report" shortcut opens its page (in a stand-in browser); the uninstall removes
# programs, shortcuts and registration and keeps the recorded events.
# Usage: installer_test.sh <vestrel-<version>.msi> <version> <vestrel.exe> <icon> <vestrel.wxs>
#                          <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../../support/session.sh"

if [[ ${1:-} != --inside ]]; then
    [[ $# -eq 6 ]] || { echo "usage: $0 <msi> <version> <exe> <icon> <wxs> <prefix>" >&2; exit 2; }
    prefix=$(realpath -m "$6")  # Wine takes absolute prefixes only
    ws_enter_namespace --prefix "$prefix" bash "$0" --inside "$@"
fi
shift
msi=$(realpath "$1") version=$2 program=$(realpath "$3") icon=$(realpath "$4")
wxs=$(realpath "$5") template=$(realpath "$6")

ws_session vestrel-test "$template"

drive=$WINEPREFIX/drive_c
installed=$drive/"Program Files"/Vestrel
data=$drive/ProgramData/Vestrel
# Wine puts a per-machine package's shortcuts in the installing user's menu; Windows in the
# common one. Either is the Start menu.
shortcuts=("$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Vestrel.lnk"
    "$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vestrel.lnk")
shortcut() { for s in "${shortcuts[@]}"; do [[ -f $s ]] && { echo "$s"; return; }; done; }
report_shortcut() { local s; s=$(shortcut); [[ -n $s && -f ${s%/*}/"Vestrel roam report.lnk" ]] && echo "${s%/*}/Vestrel roam report.lnk"; }
# The versions of every product named Vestrel that Windows Installer has registered.
registered() {
    "$ws_wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r' | awk 'function flush() {if (name == "Vestrel") print version; name = version = ""}
            /^HKEY/ {flush()} $1 == "DisplayName" {name = $3} $1 == "DisplayVersion" {version = $3}
            END {flush()}'
}
windows() { "$ws_wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }  # a path as Windows names it
msiexec() {
    local status=0
    "$ws_wine" msiexec "$@" /qn >"$ws_work/msiexec.log" 2>&1 || status=$?
    echo "msiexec $1: exit code $status" >>"$ws_work/msiexec.log"
    return "$status"
}

# The package: nothing to modify in Add/Remove Programs, the report's shortcut to the window
# program (no console), and the firewall rule's command (Wine has no firewall to show it in).
msiinfo export "$msi" Property | tr -d '\r' | grep -qx $'ARPNOMODIFY\t1' ||
    ws_fail "Add/Remove Programs would offer Modify (no ARPNOMODIFY=1)"
shortcuts_table=$(msiinfo export "$msi" Shortcut | tr -d '\r')
awk -F'\t' '$3 == "Vestrel roam report" && $5 == "[INSTALLDIR]vestrel-reportw.exe" && $6 == "--open"' \
    <<<"$shortcuts_table" | grep -q . || ws_fail "the report's shortcut: $shortcuts_table"
actions=$(msiinfo export "$msi" CustomAction)
grep -q 'advfirewall firewall add rule .*protocol=UDP localport=514' <<<"$actions" ||
    ws_fail "no firewall rule in the package"

# An older build of the same package: the same program under an older version.
older=0.9.0
# vestrel-report.exe is built beside vestrel.exe; the licence is at the source tree's root.
reportexe=$(dirname "$program")/vestrel-report.exe reportw=$(dirname "$program")/vestrel-reportw.exe
licence=$(realpath "$(dirname "$wxs")/../../../LICENSE")
readme=$(realpath "$(dirname "$wxs")/../../../README.md")
(cd / && wixl --arch x64 -D Version=$older -D ProgramFile="${program#/}" -D IconFile="${icon#/}" \
    -D ReportFile="${reportexe#/}" -D ReportWindowFile="${reportw#/}" -D LicenseFile="${licence#/}" -D ReadmeFile="${readme#/}" \
    -o "$ws_work/vestrel-$older.msi" "$wxs") || ws_fail "the older package cannot be built"
msiexec /i "$(windows "$ws_work/vestrel-$older.msi")" || ws_fail "install of $older: $(cat "$ws_work/msiexec.log")"
[[ -f $installed/vestrel.exe ]] || ws_fail "no vestrel.exe in Program Files\\Vestrel"
[[ $(registered) == "$older" ]] || ws_fail "registered after installing $older: $(registered)"
echo "installed $older"

msiexec /i "$(windows "$msi")" || ws_fail "upgrade to $version: $(cat "$ws_work/msiexec.log")"
[[ $(registered) == "$version" ]] || ws_fail "registered after the upgrade: $(registered | tr '\n' ' ')"
cmp -s "$installed/vestrel.exe" "$program" || ws_fail "the upgrade did not install this build's program"
link=$(shortcut)
[[ -n $link ]] || ws_fail "no Start-menu shortcut"
[[ -d $data ]] || ws_fail "no folder for the events"
[[ -f $installed/vestrel-report.exe ]] || ws_fail "no vestrel-report.exe beside vestrel.exe"
cmp -s "$installed/vestrel-reportw.exe" "$reportw" || ws_fail "no vestrel-reportw.exe of this build beside it"
grep -q 'MIT License' "$installed/License.txt" 2>/dev/null || ws_fail "no licence in Program Files\\Vestrel"
grep -q '^## Pointing the access points at Vestrel' "$installed/README.md" 2>/dev/null ||
    ws_fail "no README in Program Files\\Vestrel"
[[ -n $(report_shortcut) ]] || ws_fail "no Start-menu shortcut \"Vestrel roam report\""
"$ws_wine" reg query 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Vestrel' /v EventMessageFile \
    2>/dev/null | grep -qi 'vestrel\\vestrel.exe' || ws_fail "no event log source Vestrel"
echo "upgraded to $version, one product registered"

# The program as the shortcut starts it: in the events' folder.
"$ws_wine" start /unix "$link" >/dev/null 2>&1 &
for _ in $(seq 300); do ws_bound && break; sleep 0.1; done
ws_bound || ws_fail "the installed program did not bind 514"
printf '%s' '<30>Dec 22 09:07:03 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected' >/dev/udp/127.0.0.1/514
for _ in $(seq 200); do [[ -s $data/Mikrotik.txt ]] && break; sleep 0.1; done
LC_ALL=C grep -q $' ID 02:1A:2B:3C:4D:5E \xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF \xEA AP-Hall\r$' \
    "$data/Mikrotik.txt" 2>/dev/null || ws_fail "no event in ProgramData\\Vestrel\\Mikrotik.txt"
ws_alt_f4 || ws_fail "no window"
for _ in $(seq 100); do ws_bound || break; sleep 0.1; done
ws_bound && ws_fail "the installed program did not end after Alt+F4"
echo "the installed program recorded one event"

# The installed report on that file, and its shortcut: the page in the default browser, here a
# stand-in xdg-open (Wine's browser hands pages to the first on the PATH) behind the .html
# association every Windows system has.
json=$(cd "$data" && "$ws_wine" "$installed/vestrel-report.exe" --json Mikrotik.txt 2>/dev/null | tr -d '\r') ||
    ws_fail "the installed vestrel-report.exe failed"
grep -q '"events": 1,' <<<"$json" || ws_fail "vestrel-report.exe --json: $json"
mkdir -p "$ws_work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\n' "$ws_work/browser-args" >"$ws_work/bin/xdg-open"
chmod +x "$ws_work/bin/xdg-open"
ws_reg_add 'HKCR\.html' /ve /d htmlfile
PATH="$ws_work/bin:$PATH" "$ws_wine" start /unix "$(report_shortcut)" >/dev/null 2>&1 &
for _ in $(seq 200); do [[ -s $ws_work/browser-args ]] && break; sleep 0.1; done
page=$(cat "$ws_work/browser-args" 2>/dev/null)
[[ $page == file://*/Vestrel/Mikrotik-report.html ]] || ws_fail "the report shortcut opened: ${page:-nothing}"
head -c 200 "${page#file://}" | grep -qi '<!doctype html' || ws_fail "the report shortcut's page is no page"
echo "the installed report read the recorded event; its shortcut opened the page"

msiexec /x "$(windows "$msi")" || ws_fail "uninstall: $(cat "$ws_work/msiexec.log")"
[[ ! -e $installed ]] || ws_fail "Program Files\\Vestrel is still there: $(ls -A "$installed")"
[[ -z $(shortcut) ]] || ws_fail "the shortcut is still there"
[[ ! -e ${shortcuts[0]%/*}/"Vestrel roam report.lnk" && ! -e ${shortcuts[1]%/*}/"Vestrel roam report.lnk" ]] ||
    ws_fail "the report shortcut is still there"
[[ -z $(registered) ]] || ws_fail "still registered: $(registered)"
"$ws_wine" reg query 'HKLM\Software\Vestrel' >/dev/null 2>&1 && ws_fail "HKLM\\Software\\Vestrel is still there"
"$ws_wine" reg query 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Vestrel' /v EventMessageFile \
    >/dev/null 2>&1 && ws_fail "the event log source Vestrel is still there"
[[ -s $data/Mikrotik.txt ]] || ws_fail "the uninstall took the recorded events"
echo "uninstalled; the recorded events stay"
