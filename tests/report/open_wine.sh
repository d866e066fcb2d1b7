#!/usr/bin/env bash
# vestrel-report.exe --open under Wine with a stand-in browser: ShellExecuteW opens the page
# through the .html association (Wine's winebrowser, which hands it to the xdg-open first on the
# PATH: ours, which records what it got). Without an association: exit code 1 and the page named.
# Usage: open_wine.sh <vestrel-report.exe> <an event log file> <wine prefix to copy>
set -euo pipefail
report=$(realpath "$1") sample=$(realpath "$2") template=$(realpath -m "$3")
VESTREL_WINEPREFIX=$template WINEPREFIX=$template "$(dirname "$0")/../../cmake/wine-run.sh" cmd /c exit \
    >/dev/null 2>&1 || true
work=$(mktemp -d)
cleanup() {
    [[ -n ${WINEPREFIX:-} ]] && /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cp -al "$template" "$work/prefix"
for reg in "$work/prefix"/*.reg; do cp --remove-destination "$template/${reg##*/}" "$reg"; done
find "$work/prefix/drive_c/users" -path '*/AppData/Local/Vestrel' -type d -prune -exec rm -rf {} +
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ru_RU.UTF-8
wine=/usr/lib/wine/wine64
mkdir -p "$work/bin" "$work/run"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >"$work/args"
SH
chmod +x "$work/bin/xdg-open"
cp "$sample" "$work/run/Mikrotik.txt"
run() { code=0; (cd "$work/run" && PATH="$work/bin:$PATH" "$wine" "$report" --open) >"$work/out" 2>"$work/err" || code=$?; }

# Without the association a Windows system has, no browser: exit code 1 and the page's place.
"$wine" reg delete 'HKCR\.html' /f >/dev/null 2>&1 || true
run
[[ $code -eq 1 ]] || fail "exit code $code without a browser"
grep -q 'AppData\\Local\\Vestrel\\Mikrotik-report.html, but no browser could be started' "$work/err" ||
    fail "message: $(cat "$work/err")"

"$wine" reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null 2>&1
run
[[ $code -eq 0 ]] || fail "exit code $code: $(cat "$work/err")"
for _ in $(seq 100); do [[ -s $work/args ]] && break; sleep 0.1; done
url=$(cat "$work/args" 2>/dev/null)
[[ $url == file://*/AppData/Local/Vestrel/Mikrotik-report.html ]] || fail "the browser got: $url"
page=${url#file://}
head -c 200 "$page" | grep -qi '<!doctype html' || fail "$page is no page"
echo "--open under Wine: $url in the browser"
