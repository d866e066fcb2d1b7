#!/usr/bin/env bash
# vestrel-report.exe --open under Wine with a stand-in browser: ShellExecuteW opens the page
# through the .html association (Wine's winebrowser, which hands it to the xdg-open first on the
# PATH: ours, which records what it got). Without an association: exit code 1, the page named and
# the missing browser said in words.
# Usage: open_wine.sh <vestrel-report.exe> <an event log file> <wine prefix to copy>
set -euo pipefail
source "$(dirname "$0")/../support/session.sh"
report=$(realpath "$1") sample=$(realpath "$2") template=$(realpath -m "$3")
ws_make_prefix "$template"
ws_begin

ws_wine_prefix "$template"
mkdir -p "$ws_work/bin" "$ws_work/run"
cat >"$ws_work/bin/xdg-open" <<SH
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done >"$ws_work/args"
SH
chmod +x "$ws_work/bin/xdg-open"
cp "$sample" "$ws_work/run/Mikrotik.txt"
run() { code=0; (cd "$ws_work/run" && PATH="$ws_work/bin:$PATH" "$ws_wine" "$report" --open) >"$ws_work/out" 2>"$ws_work/err" || code=$?; }

# Without the association a Windows system has, no browser: exit code 1 and the page's place.
"$ws_wine" reg delete 'HKCR\.html' /f >/dev/null 2>&1 || true
run
[[ $code -eq 1 ]] || ws_fail "exit code $code without a browser"
# In the user's language (the prefix speaks Russian), in the ANSI code page.
iconv -f CP1251 -t UTF-8 "$ws_work/err" |
    grep -q 'AppData\\Local\\Vestrel\\Mikrotik-report.html, но на этом компьютере не задан браузер для страниц .html' ||
    ws_fail "message: $(iconv -f CP1251 -t UTF-8 "$ws_work/err")"

ws_reg_add 'HKCR\.html' /ve /d htmlfile
run
[[ $code -eq 0 ]] || ws_fail "exit code $code: $(cat "$ws_work/err")"
for _ in $(seq 100); do [[ -s $ws_work/args ]] && break; sleep 0.1; done
url=$(cat "$ws_work/args" 2>/dev/null)
[[ $url == file://*/AppData/Local/Vestrel/Mikrotik-report.html ]] || ws_fail "the browser got: $url"
page=${url#file://}
head -c 200 "$page" | grep -qi '<!doctype html' || ws_fail "$page is no page"
echo "--open under Wine: $url in the browser"
