#!/usr/bin/env bash
# Runs the whole suite several times in a row while stress-ng keeps every core busy, as on a
# loaded 2-core machine: a test that depends on timing fails here. Usage:
#   scripts/test-loaded.sh [runs] [preset]   (default: 5 runs of the release preset)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5} preset=${2:-release}
bash scripts/setup.sh test
bash scripts/build.sh "$preset"
stress-ng --cpu "$(nproc)" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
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
