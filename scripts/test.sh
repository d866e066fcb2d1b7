#!/usr/bin/env bash
# Sets everything up, builds and runs every test. Usage: scripts/test.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
bash scripts/setup.sh test
bash scripts/build.sh "$preset"
ctest --preset "$preset" --parallel "$(nproc)"
