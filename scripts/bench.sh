#!/usr/bin/env bash
# Builds the bench preset (build-bench/) and runs the benchmarks: the per-datagram path
# (core_bench), the roam report on a million lines (report_bench), then the real program end to
# end beside the floor program (e2e_bench, needs root or user namespaces). VESTREL_BENCH_CPUS
# (say "13,14") pins the queued backlog's program and floor to those processors, which steadies
# the figures on a quiet machine and starves them where others' work runs on those processors;
# none by default. VESTREL_JOBS caps the build's parallel jobs.
# Usage: scripts/bench.sh [--quick] [--with-pane] [--windows]
#   --with-pane adds pane_bench (~5 minutes); --windows runs only the Windows program's window
#   benchmark under Wine and Xvfb (bench/windows_window.sh, ~10 minutes, 3 with --quick).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=() core=(--benchmark_min_time=0.5) pane=0 windows=0
for arg in "$@"; do
    case "$arg" in
        --quick) quick=(--quick) core=(--benchmark_min_time=0.1) ;;
        --with-pane) pane=1 ;;
        --windows) windows=1 ;;
        *) echo "usage: $0 [--quick] [--with-pane] [--windows]" >&2; exit 2 ;;
    esac
done
if [[ $windows == 1 ]]; then
    bash scripts/setup.sh windows
    cmake --preset windows >/dev/null
    cmake --build --preset windows --parallel "$(nproc)" --target vestrel
    echo "== $(date -u +%F) on $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
    exec bash bench/windows_window.sh "${quick[@]}" build-windows/bin/vestrel.exe \
        build-windows/wineprefix
fi
n=$(nproc)
cpus=${VESTREL_BENCH_CPUS:-}
cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "${VESTREL_JOBS:-$n}" \
    --target core_bench report_bench e2e_bench pane_bench
echo "== $(date -u +%F) on $n cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
build-bench/bin/core_bench "${core[@]}"
build-bench/bin/report_bench
build-bench/bin/e2e_bench "${quick[@]}" ${cpus:+--cpus=$cpus}
if [[ $pane == 1 ]]; then build-bench/bin/pane_bench; fi
