#!/usr/bin/env bash
# Builds the Debian package build-package/vestrel_<version>_amd64.deb (preset "package") and checks
# it with lintian (an error fails the script, warnings are listed) and its desktop entry with
# desktop-file-validate. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package
rm -f build-package/vestrel_*.deb
cmake --workflow --preset package  # configures, builds and packages
deb=$(ls build-package/vestrel_*_amd64.deb)
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb"
lintian --fail-on error --tag-display-limit 0 --allow-root "$deb"
desktop-file-validate app/qt/vestrel.desktop
echo "$deb"
