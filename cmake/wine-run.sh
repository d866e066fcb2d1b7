#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's own prefix (VESTREL_WINEPREFIX), or in
# WINEPREFIX when a test names one, quietly. Creates the prefix on first use (a second prefix as
# hard links of the first); parallel test runs wait for the one that creates it.
set -euo pipefail

base=${VESTREL_WINEPREFIX:-$PWD/wineprefix}
prefix=${WINEPREFIX:-$base}
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# Wine takes the user's locale from LANG: a Russian user's, whose ANSI code page is Windows-1251,
# unless a test asks for another.
export LANG=${VESTREL_WINE_LANG:-ru_RU.UTF-8}
# No Mono or Gecko download prompts in a fresh prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine)

if [[ ! -f $prefix/.vestrel-ready ]]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [[ ! -f $prefix/.vestrel-ready && $prefix != "$base" ]]; then
        # Hard links for speed, except the registry files, which Wine's server rewrites in place:
        # a linked one would carry this prefix's changes into the base and every other copy.
        # The base is made in its own locale: Wine rewrites a prefix's regional settings when a
        # program starts there under another LANG, which would change them under other tests.
        env -u VESTREL_WINE_LANG VESTREL_WINEPREFIX="$base" WINEPREFIX="$base" "$0" cmd /c exit \
            >/dev/null 2>&1 || true
        rm -rf "$prefix"
        cp -al "$base" "$prefix"
        for reg in "$prefix"/*.reg; do cp --remove-destination "$base/${reg##*/}" "$reg"; done
    fi
    if [[ ! -f $prefix/.vestrel-ready ]]; then
        "$wine" wineboot -i >/dev/null 2>&1 || true
        # The prefix is ready only when the server has written it out.
        wineserver_bin=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
        "$wineserver_bin" -w || true
        touch "$prefix/.vestrel-ready"
    fi
    exec 9>&-
fi

exec "$wine" "$@"
