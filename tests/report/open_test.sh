#!/usr/bin/env bash
# vestrel-report --open with a stand-in browser: an xdg-open of our own first on the PATH, which
# records the arguments it was given. The page goes to the user's cache folder (or -o), the
# browser gets its absolute path as one argument through no shell, and a browser that cannot be
# started or fails is reported with exit code 1.
# Usage: open_test.sh <vestrel-report> <an event log file>
set -euo pipefail
report=$(realpath "$1") sample=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir -p "$work/bin" "$work/empty" "$work/home" "$work/run"
cat >"$work/bin/xdg-open" <<'SH'
#!/bin/sh
# The stand-in browser: each argument on a line of its own, then the exit status asked for.
for a in "$@"; do printf '%s\n' "$a"; done >"$BROWSER_ARGS"
exit "${BROWSER_STATUS:-0}"
SH
chmod +x "$work/bin/xdg-open"
cp "$sample" "$work/run/Mikrotik.txt"

# run <env assignments>... -- <arguments>...: the report in $work/run with only the environment
# given, its exit code in $code and its standard error in $work/err.
run() {
    local env=(BROWSER_ARGS="$work/args")
    while [[ $1 != -- ]]; do env+=("$1"); shift; done
    shift
    rm -f "$work/args"
    code=0
    (cd "$work/run" && env -i "${env[@]}" "$report" "$@") >"$work/out" 2>"$work/err" || code=$?
}
args() { cat "$work/args" 2>/dev/null; }
is_page() { head -c 200 "$1" | grep -qi '<!doctype html' || fail "$1 is no page"; }

# FILE defaults to Mikrotik.txt; the page goes to ~/.cache/vestrel, made private.
run PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" -- --open
[[ $code -eq 0 ]] || fail "exit code $code: $(cat "$work/err")"
page=$work/home/.cache/vestrel/Mikrotik-report.html
[[ $(args) == "$page" ]] || fail "the browser got: $(args)"
is_page "$page"
[[ $(stat -c %a "$work/home/.cache/vestrel") == 700 ]] || fail "the cache folder is not private"
[[ ! -s $work/out ]] || fail "something on standard output"
echo "--open: $page in the browser"

# XDG_CACHE_HOME first; a name with blanks and shell syntax stays one argument and runs nothing.
odd='a b;$(touch pwned)`touch pwned2`'
cp "$sample" "$work/run/$odd.txt"
run PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" XDG_CACHE_HOME="$work/cache" -- --open "$odd.txt"
[[ $code -eq 0 ]] || fail "exit code $code: $(cat "$work/err")"
[[ $(args) == "$work/cache/vestrel/$odd-report.html" ]] || fail "the browser got: $(args)"
[[ $(wc -l <"$work/args") -eq 1 ]] || fail "not one argument: $(args)"
is_page "$work/cache/vestrel/$odd-report.html"
[[ -z $(find "$work" -name 'pwned*') ]] || fail "a name ran as a command"
echo "--open FILE: one argument, no shell"

# -o names the page; the browser gets its absolute path.
run PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" -- --open -o page.html
[[ $code -eq 0 ]] || fail "exit code $code: $(cat "$work/err")"
[[ $(args) == "$work/run/page.html" ]] || fail "the browser got: $(args)"
is_page "$work/run/page.html"
echo "--open -o: the named page in the browser"

# No home at all: a private folder of the user's own in the temporary directory.
mkdir -p "$work/tmp"
run PATH="$work/bin:/usr/bin:/bin" TMPDIR="$work/tmp" -- --open
[[ $code -eq 0 ]] || fail "exit code $code: $(cat "$work/err")"
[[ $(args) == "$work/tmp/vestrel-$(id -u)/Mikrotik-report.html" ]] || fail "the browser got: $(args)"
[[ $(stat -c %a "$work/tmp/vestrel-$(id -u)") == 700 ]] || fail "the temporary folder is not private"
# ... and never one that someone else prepared as a link.
rm -rf "$work/tmp/vestrel-$(id -u)"
ln -s "$work/empty" "$work/tmp/vestrel-$(id -u)"
run PATH="$work/bin:/usr/bin:/bin" TMPDIR="$work/tmp" -- --open
[[ $code -eq 1 ]] || fail "exit code $code with the folder a link"
grep -q "is not the user's own" "$work/err" || fail "message: $(cat "$work/err")"
[[ -z $(ls -A "$work/empty") ]] || fail "the page went through the link"
echo "--open without a home: a private temporary folder, never a link"

# A browser that fails, and none at all: exit code 1, the page named, and still there.
run PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" BROWSER_STATUS=3 -- --open
[[ $code -eq 1 ]] || fail "exit code $code with a failing browser"
grep -qF "vestrel-report: the page is $page, but xdg-open could not open it (exit status 3)" \
    "$work/err" || fail "message: $(cat "$work/err")"
is_page "$page"
run PATH="$work/empty" HOME="$work/home" -- --open
[[ $code -eq 1 ]] || fail "exit code $code without xdg-open"
grep -qF "but xdg-open cannot be started" "$work/err" || fail "message: $(cat "$work/err")"
echo "a failing or missing browser: exit code 1 and the page's place"

# No file to read, and --json, which has no page.
rm "$work/run/Mikrotik.txt"
run PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" -- --open
[[ $code -eq 1 ]] || fail "exit code $code without Mikrotik.txt"
grep -q "Mikrotik.txt" "$work/err" || fail "message: $(cat "$work/err")"
[[ -z $(args) ]] || fail "the browser was started without a page"
run PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" -- --open --json "$sample"
[[ $code -eq 2 ]] || fail "exit code $code for --open --json"
echo "no file: exit code 1; --open --json: exit code 2"
