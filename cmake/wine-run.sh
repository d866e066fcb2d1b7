#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's own prefix (VESTREL_WINEPREFIX), or in
# WINEPREFIX when a test names one, quietly. Creates the prefix on first use (a second prefix as
# a copy of the first); parallel test runs wait for the one that creates it.
set -euo pipefail
source "$(dirname "$0")/../tests/support/session.sh"

base=${VESTREL_WINEPREFIX:-$PWD/wineprefix}
prefix=${WINEPREFIX:-$base}
ws_wine_env "$prefix"

if [[ ! -f $prefix/.vestrel-ready ]]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [[ ! -f $prefix/.vestrel-ready && $prefix != "$base" ]]; then
        # The base is made in its own locale: Wine rewrites a prefix's regional settings when a
        # program starts there under another LANG, which would change them under other tests.
        env -u VESTREL_WINE_LANG VESTREL_WINEPREFIX="$base" WINEPREFIX="$base" "$0" cmd /c exit \
            >/dev/null 2>&1 || true
        rm -rf "$prefix"
        ws_copy_prefix "$base" "$prefix"
    fi
    if [[ ! -f $prefix/.vestrel-ready ]]; then
        "$ws_wine" wineboot -i >/dev/null 2>&1 || true
        # The prefix is ready only when the server has written it out.
        "$ws_wineserver" -w || true
        touch "$prefix/.vestrel-ready"
    fi
    exec 9>&-
fi

exec "$ws_wine" "$@"
