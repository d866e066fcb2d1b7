#!/usr/bin/env bash
# Builds the release preset and runs the reliability checks of the real program: the event file
# made unwritable in six ways and deleted, hostile input, shutdown under load. With --soak, also
# the soak of a million events (several minutes; VESTREL_SOAK_EVENTS and VESTREL_SOAK_RATE
# shorten it). Each check runs in a private network namespace of its own; needs root or
# unprivileged user namespaces.
# Usage: scripts/reliability.sh [--soak]
set -euo pipefail
cd "$(dirname "$0")/.."
soak=0
for arg in "$@"; do
    case $arg in
        --soak) soak=1 ;;
        *) echo "usage: $0 [--soak]" >&2; exit 2 ;;
    esac
done

bash scripts/setup.sh
bash scripts/build.sh release
# The failed start with port 514 taken (exit code 1) is an end-to-end case; it runs here too.
ctest --preset release -L reliability
ctest --preset release -R 'ProgramTest.PortInUseFailsTheStart'
if ((soak)); then
    build/bin/reliability_test --gtest_also_run_disabled_tests --gtest_filter='Soak.*'
fi
