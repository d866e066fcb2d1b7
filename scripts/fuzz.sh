#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for the given seconds
# (default 60) from its seed corpus. Every case kept under fuzz/regressions/<target>/ is replayed
# first. A finding fails the script and is saved there as a new regression case.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/setup.sh
bash scripts/build.sh fuzz

# What each target reads: an intake datagram counts up to 1024 bytes and a little beyond, a
# tracker input is a sequence of lines, and a line of the event log file is about as long as a
# datagram.
declare -A max_len=([event_parser_fuzz]=1100 [syslog_message_fuzz]=1100 [roaming_tracker_fuzz]=4096
    [report_line_fuzz]=1100)
targets=(event_parser_fuzz syslog_message_fuzz roaming_tracker_fuzz report_line_fuzz)

work=$(mktemp -d "${TMPDIR:-/tmp}/vestrel-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
export VESTREL_FUZZ_DIR=$work  # where the tracker target puts its event file
[[ -d /dev/shm && -w /dev/shm ]] && export VESTREL_FUZZ_DIR=/dev/shm

failed=()
summary=()
for t in "${targets[@]}"; do
    exe=build-fuzz/bin/$t
    regressions=fuzz/regressions/$t
    if compgen -G "$regressions/*" >/dev/null; then
        echo "== $t: replaying $(ls "$regressions" | wc -l) regression case(s)"
        if ! "$exe" -runs=1 "$regressions"/* >"$work/$t-replay.log" 2>&1; then
            cat "$work/$t-replay.log" >&2
            failed+=("$t (regression case)")
            continue
        fi
    fi

    # libFuzzer adds what it learns to the corpus directory: work on a copy, not on the repo.
    mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
    cp -r "fuzz/corpus/$t/." "$work/$t/corpus/"
    echo "== $t: fuzzing for ${seconds}s"
    set +e
    "$exe" "$work/$t/corpus" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
        >"$work/$t.log" 2>&1
    rc=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
    summary+=("$t: ${runs:-?} executions, exit code $rc")
    if ((rc != 0)) || compgen -G "$work/$t/artifacts/*" >/dev/null; then
        tail -n 60 "$work/$t.log" >&2
        mkdir -p "$regressions"
        for a in "$work/$t/artifacts"/*; do
            [[ -e $a ]] || continue
            cp "$a" "$regressions/"
            echo "saved finding: $regressions/$(basename "$a")" >&2
        done
        failed+=("$t")
    fi
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing: no finding"
