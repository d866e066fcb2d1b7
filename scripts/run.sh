#!/usr/bin/env bash
# Installs what running needs, builds the program alone (preset "app": no tests, no benchmarks)
# into build/ and starts it in the directory this script was called from, which is where it
# keeps "Mikrotik.txt".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" run
bash "$root/scripts/build.sh" app
exe=$root/build/bin/vestrel

# Port 514 is privileged on Linux: let the program bind it without running as root.
if ! getcap "$exe" 2>/dev/null | grep -q cap_net_bind_service; then
    if [[ $(id -u) -eq 0 ]]; then
        setcap cap_net_bind_service=+ep "$exe" || true
    elif command -v sudo >/dev/null; then
        sudo setcap cap_net_bind_service=+ep "$exe" || true
    fi
fi
exec "$exe"
