#!/bin/bash
# The roam report on a year of daily rotated .gz files, every core against one and against zcat
# on every core (bench/README.md, "Roam report"):
#     bench/report_year.sh BUILD DIR [DAYS CLIENTS [RUNS [POINTS]]]
# makes DIR/Mikrotik.txt-YYYYMMDD.gz with BUILD/bin/report_year unless DIR holds them already
# (POINTS: a campus of that many points rather than the sample site's eleven),
# then runs each command RUNS times (default 5), the commands taking turns so that a shared
# machine's changing load falls on each alike, and prints min / median / max seconds:
#   zcat            ls *.gz | xargs -P$(nproc) -n1 zcat | wc -l
#   every core      vestrel-report --json *.gz, and the page, onto standard output (/dev/null)
#   1 core          vestrel-report --json *.gz under taskset -c 0
set -euo pipefail
build=$(realpath "$1")
dir=$2
days=${3:-365}
clients=${4:-5000}
runs=${5:-5}
points=${6:-0}
mkdir -p "$dir"
cd "$dir"
if ! ls Mikrotik.txt-*.gz >/dev/null 2>&1; then
    "$build/bin/report_year" . "$days" "$clients" "$points"
    ls Mikrotik.txt-* | xargs -P"$(nproc)" -n8 gzip
fi
report=$build/bin/vestrel-report
echo "$(ls Mikrotik.txt-*.gz | wc -l) files, $(du -sh --apparent-size . | cut -f1) compressed," \
    "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

names=("zcat, $(nproc) processes" "--json, every core" "page, every core" "--json, 1 core")
run() {
    case $1 in
    0) sh -c 'ls *.gz | xargs -P$(nproc) -n1 zcat | wc -l' ;;
    1) "$report" --json Mikrotik.txt-*.gz ;;
    2) "$report" Mikrotik.txt-*.gz ;;
    3) taskset -c 0 "$report" --json Mikrotik.txt-*.gz ;;
    esac
}
declare -A times
for ((i = 0; i < runs; ++i)); do
    for c in 0 1 2 3; do
        start=$(date +%s.%N)
        run "$c" >/dev/null
        end=$(date +%s.%N)
        times[$c]+="$(echo "$end - $start" | bc) "
    done
done
for c in 0 1 2 3; do
    printf '%s\n' ${times[$c]} | sort -n | awk -v name="${names[$c]}" '
        { t[NR] = $1 }
        END { printf "%-24s %.2f / %.2f / %.2f s\n", name, t[1], t[int((NR + 1) / 2)], t[NR] }'
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
