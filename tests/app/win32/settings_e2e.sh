#!/usr/bin/env bash
# The Windows program under Wine and Xvfb, in a private network namespace, while the user's short
# date format changes as the Control Panel changes it (the setting changed, then WM_SETTINGCHANGE
# "intl" to every window): the event after each change carries the new date format, also when it
# comes within the same second as the one before it, whose stamp the program keeps.
# Usage: settings_e2e.sh <vestrel.exe> <wine prefix to copy> <regional_change.exe>
set -euo pipefail
source "$(dirname "$0")/../../support/session.sh"

[[ ${1:-} == --inside ]] && shift || ws_enter_namespace --prefix "$2" bash "$0" --inside "$@"
program=$(realpath "$1") template=$(realpath "$2") change=$(realpath "$3")

pid=
ws_on_exit '[[ -n $pid ]] && kill "$pid" 2>/dev/null'
ws_session vestrel-test "$template"

mkdir -p "$ws_work/run"
(cd "$ws_work/run" && exec "$ws_wine" "$program") &
pid=$!
for _ in $(seq 300); do ws_bound && break; sleep 0.1; done
ws_bound || ws_fail "vestrel.exe did not bind 514"

# Each picture with the line start it gives; the prefix's own (Russian) short date comes first.
declare -A start=([dd.MM.yyyy]='[0-9]{2}\.[0-9]{2}\.[0-9]{4}' [yyyy-MM-dd]='[0-9]{4}-[0-9]{2}-[0-9]{2}'
    [dd/MM/yyyy]='[0-9]{2}/[0-9]{2}/[0-9]{4}')
changes=5
mapfile -t report < <(cd "$ws_work/run" && "$ws_wine" "$change" "$changes" | tr -d '\r')
[[ ${#report[@]} -eq $changes ]] || ws_fail "regional_change.exe: ${report[*]}"
mapfile -t lines < <(LC_ALL=C sed 's/\r$//' "$ws_work/run/Mikrotik.txt")
[[ ${#lines[@]} -eq $((2 * changes)) ]] || ws_fail "${#lines[@]} lines: ${lines[*]}"
before=dd.MM.yyyy same=0
for i in "${!report[@]}"; do
    read -r after second <<<"${report[$i]}"
    [[ -n ${start[$after]:-} ]] || ws_fail "regional_change.exe: ${report[$i]}"
    LC_ALL=C grep -qE "^${start[$before]} [0-9]{1,2}:[0-9]{2}:[0-9]{2} ID " <<<"${lines[$((2 * i))]}" ||
        ws_fail "before change $((i + 1)) ($before): ${lines[$((2 * i))]}"
    LC_ALL=C grep -qE "^${start[$after]} [0-9]{1,2}:[0-9]{2}:[0-9]{2} ID " <<<"${lines[$((2 * i + 1))]}" ||
        ws_fail "after change $((i + 1)) ($after, $second second): ${lines[$((2 * i + 1))]}"
    [[ $second == same ]] && same=$((same + 1))
    before=$after
done
# A pair split across two seconds shows nothing of the kept stamp; one pair within a second must.
((same > 0)) || ws_fail "no pair of events within one second: ${report[*]}"
echo "the date format changed $changes times: each next line in the new one ($same within one second)"
