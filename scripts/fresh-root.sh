#!/usr/bin/env bash
# Proves the README on a machine that has nothing: a minimal Debian 12 root laid by debootstrap
# (once: the untouched root is kept in ${TMPDIR:-/tmp}/vestrel-ci/base-bookworm and copied anew
# for every stage), this clone's HEAD cloned into the copy, and as root inside it:
#   test     the README's test command, scripts/test.sh, from the clone's root;
#   run      the README's run command, vestrel/scripts/run.sh from the home directory, until the
#            program has bound port 514 and written the line of one datagram to the
#            "Mikrotik.txt" of that directory; then SIGTERM, and exit code 0 is expected;
#   package  apt install ./vestrel_<version>_amd64.deb (given with --deb), then `vestrel` from
#            the PATH as a user without privileges, the same check, and the installed
#            `vestrel-report --json` on the "Mikrotik.txt" it recorded.
# The run and package stages have a network namespace of their own (user-mode networking for apt,
# a loopback of their own for the datagram) and this machine's Xvfb as their display.
# Usage: scripts/fresh-root.sh [--keep] [--deb FILE] [stage ...]   (default: test run)
# Needs root. Each stage prints its duration; --keep leaves the copies in place.
set -euo pipefail

script=$(realpath "$0")
cache=${TMPDIR:-/tmp}/vestrel-ci
base=$cache/base-bookworm
archives=$cache/apt-archives
mirror=http://deb.debian.org/debian
security=http://deb.debian.org/debian-security

# ---- Inside the stage's namespaces, before the chroot: the root's mounts. They belong to this
# private mount namespace and vanish with its last process, however the stage ends.
if [[ ${1:-} == --inside ]]; then
    root=$2 display=$3 network=$4 limit=$5
    shift 5
    mount -t proc proc "$root/proc"  # of this stage's PID namespace
    mount --bind /sys "$root/sys"
    mount -o remount,bind,ro "$root/sys"
    mount --bind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mkdir -p "$root/dev/pts"  # terminals of its own, for dpkg's log among others
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mkdir -p "$root/var/cache/apt/archives"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    if [[ $network == own ]]; then
        ip link set lo up
        # The user-mode network (started from outside) brings tap0 up with an address.
        for _ in $(seq 300); do
            ip -4 -o addr show tap0 2>/dev/null | grep -q inet && break
            sleep 0.1
        done
        ip -4 -o addr show tap0 | grep -q inet || {
            echo "fresh-root: no network in the stage's namespace" >&2
            exit 1
        }
    fi
    env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb)
    [[ -n ${CI:-} ]] && env+=("CI=$CI")
    xvfb=
    if [[ $display == yes ]]; then
        # This machine's Xvfb, in the stage's network namespace: the programs in the root reach it
        # through its abstract socket, which no X server outside this namespace can clash with.
        # Its lock and socket files go to a /tmp of its own, so nothing of it is left outside.
        fifo=$root/tmp/displayfd
        mkfifo "$fifo"
        unshare --mount sh -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp && exec Xvfb -displayfd 3 \
            -nolisten tcp -screen 0 1280x1024x24' 3>"$fifo" >/dev/null 2>&1 &
        xvfb=$!
        # The number comes as digits and a newline, possibly in two writes: read to the newline.
        read -r -t 30 number <"$fifo" || number=
        rm -f "$fifo"
        [[ -n $number ]] || {
            echo "fresh-root: Xvfb did not start" >&2
            exit 1
        }
        env+=("DISPLAY=:$number")
    fi
    status=0
    timeout --kill-after=30 "$limit" chroot "$root" /usr/bin/env -i "${env[@]}" \
        /bin/bash -c "$*" || status=$?
    if [[ -n $xvfb ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    exit "$status"
fi

# ---- Outside.
keep=0 deb= stages=()
while (($# > 0)); do
    case $1 in
        --keep) keep=1 ;;
        --deb)
            deb=$(realpath "$2")
            shift
            ;;
        test | run | package) stages+=("$1") ;;
        *)
            echo "usage: $0 [--keep] [--deb FILE] [test|run|package ...]" >&2
            exit 2
            ;;
    esac
    shift
done
((${#stages[@]} > 0)) || stages=(test run)
if [[ $(id -u) -ne 0 ]]; then
    echo "fresh-root: needs root (debootstrap, chroot, mounts)" >&2
    exit 1
fi
for stage in "${stages[@]}"; do
    if [[ $stage == package && ! -f $deb ]]; then
        echo "fresh-root: the package stage needs --deb vestrel_<version>_amd64.deb" >&2
        exit 2
    fi
done

repo=$(git -C "$(dirname "$script")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)
if [[ -n $(git -C "$repo" status --porcelain --untracked-files=no) ]]; then
    echo "fresh-root: uncommitted changes are not in the test; HEAD ${commit:0:12} is" >&2
fi
bash "$repo/scripts/setup.sh" ci >/dev/null
mkdir -p "$cache/roots" "$archives"

# Work of this run, undone on every way out.
root= unshared= slirp=
stop() {  # ends a child of this script
    kill "-${2:-TERM}" "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    [[ -n $unshared ]] && stop "$unshared" KILL
    [[ -n $slirp ]] && stop "$slirp"
    if [[ -n $root && -d $root ]]; then
        if mounted_under "$root"; then
            echo "fresh-root: $root still has mounts; left in place" >&2
        elif ((keep)); then
            echo "fresh-root: kept $root" >&2
        else
            rm -rf --one-file-system "$root"
        fi
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

seconds() { date +%s; }
mounted_under() { awk -v r="$1" '$5 == r || index($5, r "/") == 1 { found = 1 } END { exit !found }' \
    /proc/self/mountinfo; }

# The untouched base root, laid once. Made under another name and renamed when complete, so an
# interrupted debootstrap never passes for a base; its own mounts stay in a namespace of its own.
lay_base() {
    exec 9>"$cache/lock"
    flock 9
    # Copies left by runs that were killed outright.
    local old
    for old in "$cache"/roots/*.*.*; do
        [[ -d $old ]] || continue
        local pid=${old#"$cache"/roots/*.}
        pid=${pid%%.*}
        kill -0 "$pid" 2>/dev/null || mounted_under "$old" || rm -rf --one-file-system "$old"
    done
    if [[ ! -d $base ]]; then
        local new=$cache/base-bookworm.new
        rm -rf --one-file-system "$new"
        echo "== laying the base root (debootstrap --variant=minbase bookworm)"
        local started
        started=$(seconds)
        unshare --mount --pid --fork --mount-proc \
            debootstrap --variant=minbase --include=git,ca-certificates bookworm "$new" \
            "$mirror" >"$cache/debootstrap.log" 2>&1 || {
            tail -n 30 "$cache/debootstrap.log" >&2
            exit 1
        }
        cat >"$new/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
        rm -f "$new/var/cache/apt/archives/"*.deb
        mv "$new" "$base"
        echo "== base root laid in $(($(seconds) - started)) s"
    fi
    exec 9>&-
}

# A fresh copy of the base with the commit under test cloned into /root/vestrel.
fresh_copy() {
    root=$(mktemp -d "$cache/roots/$1.$$.XXXXXX")
    cp -a "$base/." "$root/"
    cp --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
    # No package's install may start a daemon in here.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    git clone --quiet --no-hardlinks "$repo" "$root/root/vestrel"
    git -C "$root/root/vestrel" checkout --quiet --detach "$commit"
}

# Runs `command` in the copy as root: a PID and mount namespace of its own, and for "own" a
# network namespace with user-mode networking out and an X server. Ends within `limit`.
enter() {
    local network=$1 limit=$2 command=$3 display=no
    local flags=(--mount --pid --fork --kill-child)
    [[ $network == own ]] && flags+=(--net) display=yes
    unshare "${flags[@]}" bash "$script" --inside "$root" "$display" "$network" "$limit" \
        "$command" &
    unshared=$!
    if [[ $network == own ]]; then
        # unshare(1) itself enters the new network namespace (its child runs the stage): once it
        # has, the user-mode network goes there, and never into this one.
        local own
        own=$(readlink /proc/self/ns/net)
        for _ in $(seq 100); do
            [[ $(readlink "/proc/$unshared/ns/net" 2>/dev/null) != "$own" ]] && break
            sleep 0.05
        done
        if [[ $(readlink "/proc/$unshared/ns/net" 2>/dev/null || echo "$own") != "$own" ]]; then
            slirp4netns --configure --mtu=65520 --disable-host-loopback "$unshared" tap0 \
                >"$cache/slirp4netns.log" 2>&1 &
            slirp=$!
        fi
    fi
    local status=0
    wait "$unshared" || status=$?
    unshared=
    if [[ -n $slirp ]]; then
        stop "$slirp"
        slirp=
    fi
    return "$status"
}

# The check of a started program, run inside the copy: `$1` starts it in the current directory.
# Port 514 bound, one datagram, its line in "Mikrotik.txt" here, SIGTERM, exit code 0.
check_program() {
    cat <<EOF
set +e -u
fail() { echo "FAILED: \$*" >&2; exit 1; }
$1 &
pid=\$!
bound() { grep -q ' 00000000:0202 ' /proc/net/udp; }
until bound; do
    kill -0 \$pid 2>/dev/null || { wait \$pid; fail "the program ended (\$?) before binding 514"; }
    sleep 1
done
echo "== port 514 bound"
printf '%s' '<30>Dec 22 09:07:03 AP-Hall 02:1A:2B:3C:4D:5E@wlan1: connected' >/dev/udp/127.0.0.1/514
for _ in \$(seq 300); do
    LC_ALL=C grep -q \$'ID 02:1A:2B:3C:4D:5E .* AP-Hall\r\$' Mikrotik.txt 2>/dev/null && break
    sleep 0.1
done
LC_ALL=C grep -q \$'ID 02:1A:2B:3C:4D:5E .* AP-Hall\r\$' Mikrotik.txt 2>/dev/null ||
    fail "no event line in \$PWD/Mikrotik.txt"
echo "== \$PWD/Mikrotik.txt: \$(iconv -f cp1251 -t utf-8 Mikrotik.txt | tr -d '\r')"
kill -TERM \$pid
wait \$pid
code=\$?
[[ \$code -eq 0 ]] || fail "exit code \$code after SIGTERM"
echo "== SIGTERM: exit code 0"
EOF
}

# The installed report on the file the installed program recorded (by check_program, in the
# current directory), run inside the copy: `$1` runs vestrel-report.
check_report() {
    cat <<EOF
[[ -f /usr/share/man/man1/vestrel-report.1.gz ]] || fail "no manual page for vestrel-report"
[[ -f /usr/share/man/ru/man1/vestrel-report.1.gz ]] || fail "no Russian manual page for vestrel-report"
report=\$($1 --json Mikrotik.txt) || fail "vestrel-report --json failed"
grep -q '"events": 1,' <<<"\$report" || fail "vestrel-report --json: \$report"
echo "== vestrel-report --json Mikrotik.txt: one event"
EOF
}

run_stage() {
    local stage=$1 started network limit command
    started=$(seconds)
    echo "== fresh root, stage $stage: $(git -C "$repo" log -1 --format='%h %s' "$commit")"
    fresh_copy "$stage"
    case $stage in
        test)
            network=host limit=60m
            command="cd /root/vestrel && scripts/test.sh"
            ;;
        run)
            network=own limit=45m
            command="cd /root && $(check_program vestrel/scripts/run.sh)
[[ ! -e vestrel/Mikrotik.txt ]] || fail 'the event file landed in the clone'"
            ;;
        package)
            cp "$deb" "$root/root/"
            network=own limit=30m
            # As a user would: the package lists, the package, then the program from the PATH,
            # started by someone without privileges (the package grants the port).
            command="set -e
cd /root
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt install -y -q ./$(basename "$deb")
getcap /usr/bin/vestrel | grep cap_net_bind_service
useradd --create-home watcher
cd /home/watcher
$(check_program "setpriv --reuid=watcher --regid=watcher --init-groups env HOME=/home/watcher vestrel")
$(check_report "setpriv --reuid=watcher --regid=watcher --init-groups env HOME=/home/watcher vestrel-report")"
            ;;
    esac
    if ! enter "$network" "$limit" "$command"; then
        echo "== fresh root, stage $stage FAILED after $(($(seconds) - started)) s" >&2
        exit 1
    fi
    ((keep)) || rm -rf --one-file-system "$root"
    root=
    echo "== fresh root, stage $stage passed in $(($(seconds) - started)) s"
}

lay_base
for stage in "${stages[@]}"; do run_stage "$stage"; done
