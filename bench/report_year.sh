#!/bin/bash
# The roam report on a year of daily rotated .gz files, every core against one and against zcat
# on every core (bench/README.md, "Roam report"):
#     bench/report_year.sh BUILD DIR [DAYS CLIENTS [RUNS]]
# makes DIR/Mikrotik.txt-YYYYMMDD.gz with BUILD/bin/report_year unless DIR holds them already,
# then runs each command RUNS times (default 5) and prints min / median / max seconds:
#   zcat      ls *.gz | xargs -P$(nproc) -n1 zcat | wc -l
#   N cores   vestrel-report --json *.gz, and the page, onto standard output (into /dev/null)
#   1 core    the same under taskset -c 0
set -euo pipefail
build=$(realpath "$1")
dir=$2
days=${3:-365}
clients=${4:-5000}
runs=${5:-5}
mkdir -p "$dir"
cd "$dir"
if ! ls Mikrotik.txt-*.gz >/dev/null 2>&1; then
    "$build/bin/report_year" . "$days" "$clients"
    ls Mikrotik.txt-* | xargs -P"$(nproc)" -n8 gzip
fi
report=$build/bin/vestrel-report
echo "$(ls Mikrotik.txt-*.gz | wc -l) files, $(du -sh --apparent-size . | cut -f1) compressed," \
    "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

measure() {
    local name=$1
    shift
    local times=()
    for ((i = 0; i < runs; ++i)); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v name="$name" '
        { t[NR] = $1 }
        END { printf "%-28s %.2f / %.2f / %.2f s\n", name, t[1], t[int((NR + 1) / 2)], t[NR] }'
}

measure "zcat, $(nproc) processes" sh -c 'ls *.gz | xargs -P$(nproc) -n1 zcat | wc -l'
measure "--json, every core" "$report" --json Mikrotik.txt-*.gz
measure "page, every core" "$report" Mikrotik.txt-*.gz
measure "--json, 1 core" taskset -c 0 "$report" --json Mikrotik.txt-*.gz
