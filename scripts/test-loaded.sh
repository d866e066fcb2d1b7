#!/usr/bin/env bash
# Runs the whole suite several times in a row on a busy shared machine: stress-ng keeps every
# core busy, as on a loaded 2-core machine, and other X servers start and stop on display
# numbers around the tests' own (190-240, and the tests' 200-399), as other users' sessions and
# test runs do. A test that depends on timing, or on a display number staying free, fails here.
# Usage: scripts/test-loaded.sh [runs] [preset]   (default: 5 runs of the release preset)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5} preset=${2:-release}
bash scripts/setup.sh test
bash scripts/build.sh "$preset"

# One other user's X servers, one after another: each on a number drawn from <first>-<last>,
# for 0.2 to 3 s; one in four is killed without its clean-up (its lock file and socket stay).
other_x_servers() {
    local first=$1 last=$2 server=
    trap 'kill "$server" 2>/dev/null; exit 0' TERM
    while :; do
        Xvfb ":$((first + RANDOM % (last - first + 1)))" -screen 0 640x480x24 -nolisten tcp \
            >/dev/null 2>&1 &
        server=$!
        sleep "$((RANDOM % 3)).$((RANDOM % 10))"
        kill "-$( ((RANDOM % 4)) && echo TERM || echo KILL)" "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    done
}

load=()
stop_load() {
    local pid
    for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${load[@]}"; do wait "$pid" 2>/dev/null || true; done
    # What the servers killed without their clean-up left: lock files of ended processes, and
    # their sockets, as the next X server on the number would remove them.
    local number owner
    for number in {190..399}; do
        read -r owner 2>/dev/null <"/tmp/.X$number-lock" || continue
        [[ $owner =~ ^[0-9]+$ ]] && ! kill -0 "$owner" 2>/dev/null && [[ ! -d /proc/$owner ]] ||
            continue
        rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
    done
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
stress-ng --cpu "$(nproc)" --quiet &
load+=($!)
for range in "190 240" "190 240" "190 240" "200 260" "200 399" "200 399"; do
    other_x_servers $range &
    load+=($!)
done

logs=$(mktemp -d "${TMPDIR:-/tmp}/vestrel-loaded-XXXXXX")
failed=0
for run in $(seq "$runs"); do
    t=$(date +%s)
    if ctest --preset "$preset" --parallel "$(nproc)" >"$logs/run-$run.log" 2>&1; then
        echo "run $run: passed in $(($(date +%s) - t)) s"
    else
        failed=$((failed + 1))
        echo "run $run: FAILED in $(($(date +%s) - t)) s ($logs/run-$run.log)"
        grep -E '\*\*\*|Failed' "$logs/run-$run.log" | head -20
    fi
done
echo "$((runs - failed)) passed, $failed failed"
((failed == 0))
