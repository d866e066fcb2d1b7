#!/usr/bin/env bash
# What each Windows program file carries: no symbols and no debug sections (release build), the
# version resource with the project's version under its own file name, its texts in Russian and
# in English (two string tables, both listed as its translations), and the manifest that declares
# per-monitor DPI awareness and the supported Windows versions.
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
    python3 - "$program" <<'PY' || fail "$name has no version texts in Russian and English"
import sys
data = open(sys.argv[1], "rb").read()
u = lambda text: text.encode("utf-16-le")
# Each table's key, then its texts; the Translation value: Russian and English, both Unicode.
russian, english = data.find(u("041904B0")), data.find(u("040904B0"))
translation = data.find(u("Translation\0"))
value = data[translation + 24:translation + 36]
ok = (0 <= russian < english and u("Лицензия MIT") in data[russian:english]
      and u("MIT licence") in data[english:] and translation > english
      and b"\x19\x04\xb0\x04\x09\x04\xb0\x04" in value)
sys.exit(0 if ok else 1)
PY
    LC_ALL=C grep -aq 'PerMonitorV2' "$program" || fail "$name declares no per-monitor awareness"
    LC_ALL=C grep -aq '<dpiAware [^>]*>true/pm</dpiAware>' "$program" ||
        fail "$name has no fallback awareness for older Windows"
    for os in 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
        4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 35138b9a-5d96-4fbd-8e2d-a2440225f93a; do
        LC_ALL=C grep -aq "supportedOS Id=\"{$os}\"" "$program" || fail "$name does not list $os"
    done
    echo "$name: stripped, version $version in Russian and English, per-monitor aware"
done
