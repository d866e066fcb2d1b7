#!/usr/bin/env bash
# Puts every Debian package that Vestrel needs to build, run and test on this machine.
# Installs only what is missing; runs apt-get as root directly, otherwise through sudo.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    # tests and benchmarks
    googletest libgtest-dev libbenchmark-dev
    # window
    qt6-base-dev libqt6svg6 fonts-dejavu-core
    # end-to-end tests: a real X server, window control, syslog sender, capabilities
    xvfb xauth xdotool bsdutils util-linux libcap2-bin procps
    # sanitizers and fuzzing
    clang-14 libclang-rt-14-dev clang-format-14
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "Missing packages (${missing[*]}) and neither root nor sudo; install them and retry." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
