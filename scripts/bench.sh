#!/usr/bin/env bash
# Builds the bench preset (build-bench/) and runs the benchmarks: the per-datagram path
# (core_bench), the roam report on a million lines (report_bench), then the real program end to
# end (e2e_bench, needs root or user namespaces).
# Usage: scripts/bench.sh [--quick] [--with-pane] [--windows]
#   --with-pane adds pane_bench (~5 minutes); --windows runs only the Windows program's window
#   benchmark under Wine and Xvfb (bench/windows_window.sh, ~8 minutes, 2 with --quick).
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
cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "$(nproc)" --target core_bench report_bench e2e_bench pane_bench
echo "== $(date -u +%F) on $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
build-bench/bin/core_bench "${core[@]}"
build-bench/bin/report_bench
build-bench/bin/e2e_bench "${quick[@]}"
if [[ $pane == 1 ]]; then build-bench/bin/pane_bench; fi
