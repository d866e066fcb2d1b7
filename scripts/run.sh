#!/usr/bin/env bash
# Sets everything up, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
bash scripts/build.sh release
exe=build/bin/vestrel

# Port 514 is privileged on Linux: let the program bind it without running as root.
if ! getcap "$exe" 2>/dev/null | grep -q cap_net_bind_service; then
    if [[ $(id -u) -eq 0 ]]; then
        setcap cap_net_bind_service=+ep "$exe" || true
    elif command -v sudo >/dev/null; then
        sudo setcap cap_net_bind_service=+ep "$exe" || true
    fi
fi
exec "$exe"
