#!/usr/bin/env bash
# Puts the Debian packages Vestrel needs on this machine; installs only what is missing, with
# apt-get as root directly, otherwise through sudo.
# Usage: scripts/setup.sh [run|test|windows|package|ci]
#   run      building and running the program          test     + the whole test suite
#   windows  + the Windows program and its tests       package  run + the Debian package's tools
#   ci       everything .ci/run needs, the fresh Debian root it lays included
set -euo pipefail
group=${1:-test}

run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6svg6 fonts-dejavu-core fonts-liberation2
    libxcb1-dev  # the window's frame hints, written through Qt's X connection
    libcap2-bin  # setcap, so the program may bind port 514
    zlib1g-dev   # vestrel-report reads rotated files that logrotate compressed
    libisal-dev  # ... and inflates them with ISA-L on Linux, three times zlib's speed
)
test_packages=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # end-to-end tests: a real X server, window control, a syslog sender, the sockets' table
    xvfb xauth xdotool bsdutils util-linux procps iproute2
    # the program's stamps in the user's formats: a Russian locale besides C
    locales
    # sanitizers and fuzzing
    clang-14 libclang-rt-14-dev clang-format-14
    # relays the end-to-end tests forward through (syslog-ng comes unpacked, see below)
    rsyslog
    # the report's feeds, read by the tools they are for: SQLite and Prometheus' promtool
    sqlite3 prometheus
    # the suite on a machine with every core busy (scripts/test-loaded.sh)
    stress-ng
    chromium  # the roam report's page, rendered headless
    # the window under a real window manager: openbox, and xprop/xwininfo to read its hints
    openbox x11-utils
    # contrib/logrotate/vestrel, rotated while the program writes
    logrotate
    # the panes as screen readers see them: the accessibility bus, read over AT-SPI from Python
    at-spi2-core python3-pyatspi dbus-daemon
)
# The Windows program: cross compiler, Wine to run its tests, the locales Wine takes from LANG,
# the icon and screenshots, the end-to-end test's port holder, the installer (wixl builds the MSI,
# msibuild gives it its code page and Russian, msiinfo shows its tables), rsvg-convert, which
# draws the icon's sizes from app/vestrel.svg, and zlib's static library for mingw-w64, linked
# into vestrel-report.exe.
windows_packages=(g++-mingw-w64-x86-64-posix wine64 imagemagick python3 wixl msitools librsvg2-bin
    libz-mingw-w64-dev)
# The Debian package: dpkg-shlibdeps for its dependencies, lintian and desktop-file-validate to
# check it.
package_packages=(desktop-file-utils dpkg-dev file lintian)
# CI's fresh machine: a minimal Debian root laid with debootstrap, entered with unshare, and
# user-mode networking for its network namespace.
ci_packages=(debootstrap debian-archive-keyring util-linux slirp4netns)

case $group in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    windows) packages=("${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
    package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
    ci)
        packages=("${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
            "${package_packages[@]}" "${ci_packages[@]}")
        ;;
    *)
        echo "usage: $0 [run|test|windows|package|ci]" >&2
        exit 2
        ;;
esac

if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    sudo=(false)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    if [[ ${sudo[0]:-} == false ]]; then
        echo "Missing packages (${missing[*]}) and neither root nor sudo; install them and retry." >&2
        exit 1
    fi
    # Another apt run (an update manager, a second build) may hold the lock: wait for it.
    apt=(env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=600)
    "${sudo[@]}" "${apt[@]}" update
    "${sudo[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

# syslog-ng for the relay tests. Debian's syslog-ng-core conflicts with rsyslog (both are the
# system's log daemon), so it is not installed: its package is unpacked into a folder of its own,
# which no init system knows of, and only its libraries are installed as packages. The tests run
# that binary with its module path pointed into the folder.
syslog_ng_root=/opt/vestrel-test/syslog-ng
install_syslog_ng() {
    local version
    version=$(apt-cache policy syslog-ng-core 2>/dev/null | sed -n 's/^ *Candidate: //p')
    if [[ -x $syslog_ng_root/usr/sbin/syslog-ng ]] &&
        { [[ -z $version || $version == "(none)" ]] ||
            [[ $(cat "$syslog_ng_root/VERSION" 2>/dev/null) == "$version" ]]; }; then
        return
    fi
    echo "Unpacking syslog-ng-core into $syslog_ng_root"
    if [[ ${sudo[0]:-} == false ]]; then
        echo "syslog-ng-core is to go into $syslog_ng_root: run this as root or with sudo." >&2
        exit 1
    fi
    local work
    work=$(mktemp -d)
    # apt downloads as its own user where it can
    if [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1; then chown _apt "$work"; fi
    (cd "$work" && apt-get download -qq syslog-ng-core) ||
        { "${sudo[@]}" apt-get update -qq && (cd "$work" && apt-get download -qq syslog-ng-core); }
    local deb=("$work"/syslog-ng-core_*.deb)
    # Its libraries: the first choice of each dependency not installed yet, without the init
    # script's helpers.
    local dep deps=()
    for dep in $(dpkg-deb -f "${deb[0]}" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*//'); do
        [[ $dep == sysvinit-utils || $dep == lsb-base ]] && continue
        dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q 'install ok installed' ||
            deps+=("$dep")
    done
    if ((${#deps[@]} > 0)); then
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${deps[@]}"
    fi
    "${sudo[@]}" rm -rf "$syslog_ng_root"
    "${sudo[@]}" mkdir -p "$syslog_ng_root"
    "${sudo[@]}" dpkg-deb -x "${deb[0]}" "$syslog_ng_root"
    dpkg-deb -f "${deb[0]}" Version | "${sudo[@]}" tee "$syslog_ng_root/VERSION" >/dev/null
    rm -rf "$work"
}
case $group in
    test | windows | ci) install_syslog_ng ;;
esac

# The tests write stamps under ru_RU.UTF-8 and en_US.UTF-8, and under Japanese, Chinese and
# Korean, whose date words Windows-1251 lacks; the Windows tests run Wine in the same locales,
# which Wine takes from the system's.
locales=(ru_RU.UTF-8 en_US.UTF-8 ja_JP.UTF-8 zh_CN.UTF-8 ko_KR.UTF-8)
case $group in
    test | windows | ci) ;;
    *) locales=() ;;
esac
need=()
for l in "${locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || need+=("$l")
done
if ((${#need[@]} > 0)); then
    for l in "${need[@]}"; do
        "${sudo[@]}" sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
    done
    "${sudo[@]}" locale-gen
fi
