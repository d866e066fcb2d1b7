#!/usr/bin/env bash
# The installer under Wine and Xvfb, in a private network namespace: an older package (the same
# program, built here with an older version) installs per machine; the package of this build
# upgrades it in place; the program started from its Start-menu shortcut records one event in
# the folder the shortcut starts it in; the installed vestrel-report.exe reads that file, and the
# "Vestrel roam report" shortcut opens its page (in a stand-in browser); the older package then
# refuses to replace the newer one; the package's texts and the shortcuts' names and descriptions
# read as Windows reads them, in Russian and in English; the uninstall removes programs, shortcuts
# and registration and keeps the recorded events.
# Usage: installer_test.sh <vestrel-<version>.msi> <version> <vestrel.exe> <icon> <vestrel.wxs>
#                          <wine prefix to copy> <shortcut_texts.exe>
set -euo pipefail
source "$(dirname "$0")/../../support/session.sh"

if [[ ${1:-} != --inside ]]; then
    [[ $# -eq 7 ]] || { echo "usage: $0 <msi> <version> <exe> <icon> <wxs> <prefix> <texts>" >&2; exit 2; }
    prefix=$(realpath -m "$6")  # Wine takes absolute prefixes only
    ws_enter_namespace --prefix "$prefix" bash "$0" --inside "$@"
fi
shift
msi=$(realpath "$1") version=$2 program=$(realpath "$3") icon=$(realpath "$4")
wxs=$(realpath "$5") template=$(realpath "$6") shortcut_texts=$(realpath "$7")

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
# Its language: Russian, with its strings in the code page that holds Russian and English; the
# shortcuts name strings 1 and 2 of the programs they start (read below as the shell reads them).
[[ $(msiinfo export "$msi" _ForceCodepage | tr -d '\r' | sed -n 3p) == $'1251\t_ForceCodepage' ]] ||
    ws_fail "the package's code page: $(msiinfo export "$msi" _ForceCodepage | sed -n 3p)"
msiinfo export "$msi" Property | tr -d '\r' | grep -qx $'ProductLanguage\t1049' ||
    ws_fail "ProductLanguage is not Russian (1049)"
[[ $(msiinfo suminfo "$msi" | sed -n 's/^Template: //p') == 'x64;1049' ]] ||
    ws_fail "the summary's Template: $(msiinfo suminfo "$msi" | grep Template)"
for row in 'VestrelShortcut [#VestrelExe]' 'VestrelReportShortcut [#VestrelReportWExe]'; do
    read -r key file <<<"$row"
    awk -F'\t' -v s="$key" -v f="$file" '$1 == s && $13 == f && $14 == 1 && $15 == f && $16 == 2' \
        <<<"$shortcuts_table" | grep -q . || ws_fail "the shortcut $key names no strings of $file: $shortcuts_table"
done

# An older build of the same package: the same program under an older version.
older=0.9.0
# vestrel-report.exe is built beside vestrel.exe; the licence is at the source tree's root.
reportexe=$(dirname "$program")/vestrel-report.exe reportw=$(dirname "$program")/vestrel-reportw.exe
licence=$(realpath "$(dirname "$wxs")/../../../LICENSE")
readme=$(realpath "$(dirname "$wxs")/../../../README.md")
(cd / && wixl --arch x64 -D Version=$older -D ProgramFile="${program#/}" -D IconFile="${icon#/}" \
    -D ReportFile="${reportexe#/}" -D ReportWindowFile="${reportw#/}" -D LicenseFile="${licence#/}" -D ReadmeFile="${readme#/}" \
    -o "$ws_work/vestrel-$older.msi" "$wxs") && bash "$(dirname "$wxs")/localize.sh" "$ws_work/vestrel-$older.msi" ||
    ws_fail "the older package cannot be built"
msiexec /i "$(windows "$ws_work/vestrel-$older.msi")" || ws_fail "install of $older: $(cat "$ws_work/msiexec.log")"
[[ -f $installed/vestrel.exe ]] || ws_fail "no vestrel.exe in Program Files\\Vestrel"
[[ $(registered) == "$older" ]] || ws_fail "registered after installing $older: $(registered)"
echo "installed $older"

msiexec /i "$(windows "$msi")" || ws_fail "upgrade to $version: $(cat "$ws_work/msiexec.log")"
[[ $(registered) == "$version" ]] || ws_fail "registered after the upgrade: $(registered | tr '\n' ' ')"
"$ws_wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    grep -qE '^ +Language +REG_DWORD +0x419$' || ws_fail "Add/Remove Programs' entry is not Russian (Language 0x419)"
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

# The older package over this one: refused (the message that says so is read below).
msiexec /i "$(windows "$ws_work/vestrel-$older.msi")" && ws_fail "the older package replaced this one"
[[ $(registered) == "$version" ]] || ws_fail "registered after the older package: $(registered | tr '\n' ' ')"
cmp -s "$installed/vestrel.exe" "$program" || ws_fail "the older package changed vestrel.exe"
echo "the older package refused to replace this one"

# The texts as Windows reads them: the package's through Windows Installer, the shortcuts' as the
# shell takes them from the installed programs, for a Russian and an English user. The package's
# own columns hold the English, for a Windows Installer that reads no program's strings.
texts() {
    LANG=$1 LC_ALL=$1 "$ws_wine" "$shortcut_texts" "$(windows "$msi")" "$(windows "$installed")" \
        2>"$ws_work/texts.err" | tr -d '\r'
}
newer=$'condition\tNOT WIX_DOWNGRADE_DETECTED\t'"Уже установлена более новая версия Vestrel. A newer version of Vestrel is already installed."
program_en='Watch wireless clients roam between MikroTik access points'
report_en='Open the roam report of the events Vestrel recorded'
want_ru="$newer
VestrelShortcut	name	Vestrel	Vestrel
VestrelShortcut	description	$program_en	Просмотр переходов клиентов между точками MikroTik
VestrelReportShortcut	name	Vestrel roam report	Отчёт Vestrel о переходах
VestrelReportShortcut	description	$report_en	Открыть отчёт о переходах по событиям, записанным Vestrel"
want_en="$newer
VestrelShortcut	name	Vestrel	Vestrel
VestrelShortcut	description	$program_en	$program_en
VestrelReportShortcut	name	Vestrel roam report	Vestrel roam report
VestrelReportShortcut	description	$report_en	$report_en"
for case in ru_RU.UTF-8:"$want_ru" en_US.UTF-8:"$want_en"; do
    got=$(texts "${case%%:*}") || ws_fail "shortcut_texts in ${case%%:*}: $(cat "$ws_work/texts.err")"
    [[ $got == "${case#*:}" ]] || ws_fail "the texts for ${case%%:*}: $(diff <(echo "${case#*:}") <(echo "$got"))"
done
echo "the package's texts and the shortcuts' names and descriptions read right in Russian and English"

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
