#!/usr/bin/env bash
# What each Windows program file carries: no symbols and no debug sections (release build), the
# version resource with the project's version under its own file name, and the manifest that
# declares per-monitor DPI awareness and the supported Windows versions.
# Usage: program_files_test.sh <objdump> <version> <program.exe>...
set -euo pipefail
objdump=$1 version=$2
shift 2
fail() { echo "FAILED: $*" >&2; exit 1; }
for program in "$@"; do
    name=$(basename "$program")
    sections=$("$objdump" -h "$program")
    if grep -q '\.debug' <<<"$sections"; then fail "$name has debug sections"; fi
    "$objdump" -t "$program" | grep -q '^no symbols$' || fail "$name has a symbol table"
    # The version resource's strings are UTF-16: one string per line.
    mapfile -t strings < <(strings -el "$program")
    found=
    for ((i = 0; i + 1 < ${#strings[@]}; ++i)); do
        [[ ${strings[i]} == OriginalFilename && ${strings[i + 1]} == "$name" ]] && found=1
    done
    [[ -n $found ]] || fail "$name has no version resource naming it"
    printf '%s\n' "${strings[@]}" | grep -qx "$version" || fail "$name does not carry version $version"
    LC_ALL=C grep -aq 'PerMonitorV2' "$program" || fail "$name declares no per-monitor awareness"
    LC_ALL=C grep -aq '<dpiAware [^>]*>true/pm</dpiAware>' "$program" ||
        fail "$name has no fallback awareness for older Windows"
    for os in 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
        4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 35138b9a-5d96-4fbd-8e2d-a2440225f93a; do
        LC_ALL=C grep -aq "supportedOS Id=\"{$os}\"" "$program" || fail "$name does not list $os"
    done
    echo "$name: stripped, version $version, per-monitor aware"
done
