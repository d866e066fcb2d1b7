#!/usr/bin/env bash
# Sets everything up, builds and runs every test: the workflow preset of that name (release, asan
# or tsan) configures, builds and tests. Usage: scripts/test.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)} cmake --workflow --preset "${1:-release}"
