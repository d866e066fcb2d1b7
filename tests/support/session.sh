# What the test and bench scripts share, the ones that run the Windows program under Wine above
# all: a private network namespace, an X server on a reserved display, a Wine prefix copied from
# the build's, the rule for a facility this machine lacks, and clean-up on every way out.
# Sourced, never run: `source tests/support/session.sh`. Its names begin with ws_.
#
# X display numbers are taken the same way as tests/support/x_display.cpp takes them, so the
# scripts and the C++ tests never pick the same one: numbers 200 to 399, each first reserved
# among this machine's tests with a lock on /tmp/.vestrel-x-reservations/<number>.lock, then
# taken for good with the X lock file (/tmp/.X<number>-lock), made by the test itself before its
# server starts: a server started with -displayfd makes none and checks none, so another X server
# could otherwise start on the same number. A number whose lock file is there already (a live or
# an ended owner's) is skipped; one whose server does not come up is given back and the next one
# is tried.

ws_first_display=200
ws_display_count=200
ws_reservations=/tmp/.vestrel-x-reservations

ws_wine=$(command -v wine64 || true)
[[ -n $ws_wine ]] || ws_wine=/usr/lib/wine/wine64
[[ -x $ws_wine ]] || ws_wine=$(command -v wine || echo /usr/lib/wine/wine64)
ws_wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
[[ -x /usr/lib/wine/wineserver64 ]] && ws_wineserver=/usr/lib/wine/wineserver64

ws_work= ws_xvfb= ws_reservation= ws_x_lock=
ws_exit_hooks=()

# The one rule for a facility this machine lacks: skipped (exit code 77, which ctest counts as
# skipped), but under CI (CI=true) a run that cannot test must not pass.
ws_unavailable() {
    if [[ ${CI:-} == true ]]; then
        echo "FAILED: $1 (required under CI)" >&2
        exit 1
    fi
    echo "$1; skipped"
    exit 77
}

# Makes the build's Wine prefix <prefix>, which ws_wine_prefix copies, out here where Wine may
# take its time (cmake/wine-run.sh makes it once; parallel runs wait for it).
ws_make_prefix() {
    VESTREL_WINEPREFIX=$1 WINEPREFIX=$1 "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-run.sh" \
        cmd /c exit >/dev/null 2>&1 || true
}

# Runs the command line given in network and host-name namespaces of its own: root makes them
# directly, anyone else through a user namespace. Does not return. With --prefix <prefix>, makes
# that Wine prefix first (ws_make_prefix).
ws_enter_namespace() {
    if [[ $1 == --prefix ]]; then
        ws_make_prefix "$2"
        shift 2
    fi
    local flags=(--net --uts)
    [[ $(id -u) -eq 0 ]] || flags+=(--user --map-root-user)
    unshare "${flags[@]}" true 2>/dev/null || ws_unavailable "no private network namespace here"
    exec unshare "${flags[@]}" "$@"
}

# What a failed check says; ends the script with 1.
ws_fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# A fresh directory $ws_work, removed with everything this library started when the script
# ends: normally, by a failed command, or by SIGINT, SIGTERM or SIGHUP.
ws_begin() {
    ws_work=$(mktemp -d)
    trap ws_cleanup EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# Adds a command (a string for eval) that ws_cleanup runs first, for what the script started.
ws_on_exit() {
    ws_exit_hooks+=("$1")
}

ws_cleanup() {
    local hook
    for hook in "${ws_exit_hooks[@]}"; do eval "$hook" || true; done
    if [[ -n ${WINEPREFIX:-} && -d ${WINEPREFIX:-} ]]; then "$ws_wineserver" -k 2>/dev/null || true; fi
    ws_stop_xvfb
    if [[ -n $ws_work ]]; then rm -rf "$ws_work"; fi
    return 0
}

# Inside the namespace: the host name tests expect and the loopback interface up.
ws_private_host() {
    hostname "$1"
    ip link set lo up
}

# Copies Wine prefix <from> to <to>: hard links for speed, but the registry files, which Wine's
# server rewrites in place, are copied whole (a linked one would carry the copy's changes into
# the original and every other copy). Without the program's own folder of notices, which the
# program appends to: a copy starts without them.
ws_copy_prefix() {
    local reg
    cp -al "$1" "$2"
    for reg in "$2"/*.reg; do cp --remove-destination "$1/${reg##*/}" "$reg"; done
    find "$2/drive_c/users" -path '*/AppData/Local/Vestrel' -type d -prune -exec rm -rf {} + \
        2>/dev/null || true
}

# Wine quietly in prefix <prefix>, as a Russian user (whose ANSI code page is Windows-1251)
# unless VESTREL_WINE_LANG names another locale; no Mono or Gecko prompts in a fresh prefix.
ws_wine_env() {
    export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all}
    export LANG=${VESTREL_WINE_LANG:-ru_RU.UTF-8}
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
}

# A prefix of the script's own in $ws_work/prefix, copied from <template>, and Wine set to use
# it. Sockets of a Wine program are made by its wineserver, so inside a namespace the server
# must start in there: in a prefix no server outside uses.
ws_wine_prefix() {
    ws_copy_prefix "$1" "$ws_work/prefix"
    ws_wine_env "$ws_work/prefix"
}

# `wine reg add <arguments>`, tried again while the prefix's first start may still hold the
# registry (on a busy machine its first try can fail); fails with Wine's own words.
ws_reg_add() {
    local out
    for _ in 1 2 3 4 5; do
        out=$("$ws_wine" reg add "$@" /f 2>&1) && return 0
        sleep 1
    done
    ws_fail "wine reg add $*: $out"
}

# Every window inside one Wine desktop of <size> (default 1280x800), as Windows draws frames;
# wine then ends with the program's own exit code.
ws_wine_desktop() {
    ws_reg_add 'HKCU\Software\Wine\Explorer' /v Desktop /d Vestrel
    ws_reg_add 'HKCU\Software\Wine\Explorer\Desktops' /v Vestrel /d "${1:-1280x800}"
}

# All of the above for a script run inside the namespace: $ws_work, host name <host>, a prefix
# copied from <template>, an X display with one Wine desktop on it. Exits when there is no
# display to be had.
ws_session() {
    ws_begin
    ws_private_host "$1"
    ws_wine_prefix "$2"
    ws_start_xvfb || ws_fail "no X display"
    ws_wine_desktop
}

# Whether a socket is bound to UDP port 514 in this namespace.
ws_bound() {
    grep -q ' 00000000:0202 ' /proc/net/udp
}

# Alt+F4 to the active window of the Wine desktop, as a user closes a window (keys sent to the
# desktop's window go to the active Windows window); fails when there is no window.
ws_alt_f4() {
    local window
    window=$(xdotool search --name 'Vestrel' 2>/dev/null | head -1)
    [[ -n $window ]] || return 1
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
}

# Waits up to ten seconds until file <file> holds <n> lines; otherwise says how many it holds,
# shows file <log> (a daemon's standard error, say) and fails.
ws_wait_lines() {
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -f $1 && $(wc -l <"$1") -ge $2 ]] && return 0
        sleep 0.1
    done
    echo "$1: $(wc -l <"$1" 2>/dev/null || echo no) lines, $2 expected" >&2
    [[ -z ${3:-} ]] || cat "$3" >&2
    return 1
}

# Waits up to <tenths> tenths of a second for child process <pid> to end; ws_code is then its
# exit code, or empty when it has not ended.
ws_wait_exit() {
    local i
    ws_code=
    for ((i = 0; i < $2; ++i)); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1" && ws_code=0 || ws_code=$?
            return 0
        fi
        sleep 0.1
    done
}

# Reserves display number <n> among this machine's tests for as long as this shell (and what it
# starts) lives; fails when another test holds it.
ws_reserve_display() {
    local file=$ws_reservations/$1.lock
    if [[ ! -d $ws_reservations ]]; then
        mkdir -p "$ws_reservations" 2>/dev/null && chmod 1777 "$ws_reservations" 2>/dev/null || true
    fi
    # Made readable and writable for the next user's tests too; opened for reading, which needs
    # no right to create it in a directory others share.
    [[ -e $file ]] || (umask 0 && : >>"$file") 2>/dev/null || true
    exec {ws_reservation}<"$file" || return 1
    flock -n "$ws_reservation" && return 0
    exec {ws_reservation}<&-
    ws_reservation=
    return 1
}

# Takes the X lock file of display number <n> as an X server does (its process id in ten digits
# and a newline, written under another name and linked into place), in this script's name;
# fails when one is there already.
ws_take_x_lock() {
    local lock=/tmp/.X$1-lock draft=/tmp/.tX$1-vestrel-$$
    rm -f "$draft"
    printf '%10d\n' "$$" >"$draft" || return 1
    if ln "$draft" "$lock" 2>/dev/null; then
        rm -f "$draft"
        ws_x_lock=$lock
        return 0
    fi
    rm -f "$draft"
    return 1
}

# Removes the X lock file taken by ws_take_x_lock, when it is still this script's.
ws_give_x_lock_back() {
    local owner=
    if [[ -n $ws_x_lock ]]; then
        read -r owner 2>/dev/null <"$ws_x_lock" || true
        [[ $owner == "$$" ]] && rm -f "$ws_x_lock"
        ws_x_lock=
    fi
    return 0
}

# Starts Xvfb with one screen of <size> (default 1280x800) on a reserved display and exports
# DISPLAY; fails when no number in the range could be had. The server tells through -displayfd
# when it takes clients; one that fails or that no client reaches is ended and the next number
# is tried.
ws_start_xvfb() {
    local size=${1:-1280x800} number fifo ready
    [[ -n $ws_work ]] || ws_begin
    fifo=$ws_work/displayfd
    for ((number = ws_first_display; number < ws_first_display + ws_display_count; ++number)); do
        ws_reserve_display "$number" || continue
        if ! ws_take_x_lock "$number"; then
            ws_stop_xvfb
            continue
        fi
        rm -f "$fifo" && mkfifo "$fifo"
        # -noreset: a client that connects as the last one leaves is not dropped by a reset.
        Xvfb ":$number" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
            3>"$fifo" >/dev/null 2>&1 &
        ws_xvfb=$!
        ready=
        read -r -t 60 ready <"$fifo" || true
        if [[ $ready == "$number" ]] &&
            DISPLAY=:$number timeout 20 xdotool getmouselocation >/dev/null 2>&1; then
            export DISPLAY=:$number
            return 0
        fi
        ws_stop_xvfb
    done
    echo "no X display could be had in :$ws_first_display-:$((number - 1))" >&2
    return 1
}

# Ends the X server and gives its number back.
ws_stop_xvfb() {
    if [[ -n $ws_xvfb ]]; then
        kill "$ws_xvfb" 2>/dev/null || true
        wait "$ws_xvfb" 2>/dev/null || true
        ws_xvfb=
    fi
    ws_give_x_lock_back
    if [[ -n $ws_reservation ]]; then
        exec {ws_reservation}<&-
        ws_reservation=
    fi
    return 0
}
