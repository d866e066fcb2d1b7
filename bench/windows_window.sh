#!/usr/bin/env bash
# The Windows program's window under Wine and Xvfb, in a private network namespace: how much the
# window on screen slows the program down (bench/README.md, "The Windows program").
#  1. Lag: 2,000 events at 1,000 a second, the time from the last datagram to its line in
#     "Mikrotik.txt", with the window minimised and on screen, alternately, REPS times each; every
#     line must be there, in order. Once on the machine as it is, once with stress-ng busy on all
#     but two of its cores.
#  2. Highest steady rate with the window on screen, and for comparison minimised: a ladder of
#     rates, each for STEP seconds with a fresh program. Steady: every line there, in order, and
#     the last one less than 0.5 s after its datagram (a program falling behind would lose lines
#     in a longer run).
# Usage: windows_window.sh [--quick] <vestrel.exe> <wine prefix to copy>
set -euo pipefail

reps=5 step=10 rates=(1000 2000 2500 3000 4000 5000 6000 8000 10000)
if [[ ${1:-} == --quick ]]; then
    shift
    reps=2 step=3 rates=(1000 2000 3000 5000)
fi
here=$(dirname "$(realpath "$0")")
source "$here/../tests/support/session.sh"
if [[ ${1:-} != --inside ]]; then
    [[ $# -eq 2 ]] || { echo "usage: $0 [--quick] <vestrel.exe> <wine prefix>" >&2; exit 2; }
    prefix=$(realpath -m "$2")  # Wine takes absolute prefixes only
    ws_enter_namespace --prefix "$prefix" env VESTREL_BENCH_REPS=$reps VESTREL_BENCH_STEP=$step \
        VESTREL_BENCH_RATES="${rates[*]}" bash "$0" --inside "$@"
fi
shift
reps=$VESTREL_BENCH_REPS step=$VESTREL_BENCH_STEP
read -r -a rates <<<"$VESTREL_BENCH_RATES"
program=$(realpath "$1") template=$(realpath "$2")

ws_session vestrel-bench "$template"

# One stream against a fresh program in a fresh directory: minimised ("min") or on screen.
# Prints windows_window.py's line.
stream() {
    local mode=$1 rate=$2 count=$3
    rm -rf "$ws_work/run" && mkdir -p "$ws_work/run"
    if [[ $mode == min ]]; then
        (cd "$ws_work/run" && exec "$ws_wine" start /min "$("$ws_wine" winepath -w "$program" 2>/dev/null)") \
            >/dev/null 2>&1
    else
        (cd "$ws_work/run" && exec "$ws_wine" "$program") >/dev/null 2>&1 &
    fi
    for _ in $(seq 300); do ws_bound && break; sleep 0.1; done
    ws_bound || { echo "vestrel.exe did not bind 514" >&2; exit 1; }
    sleep 2  # the window painted and idle
    python3 "$here/windows_window.py" "$ws_work/run" "$rate" "$count" 60
    "$ws_wineserver" -k 2>/dev/null || true
    for _ in $(seq 100); do ws_bound || break; sleep 0.1; done
}
lag() { sed -n 's/.*lag=\([0-9.]*\).*/\1/p' <<<"$1"; }
whole() { [[ $1 == *" missing=0 disordered=0 "* && $1 != *lag=none* ]]; }
steady() { whole "$1" && LC_ALL=C awk -v l="$(lag "$1")" 'BEGIN {exit !(l < 0.5)}'; }
stats() {  # min / median / max of the arguments (C locale: a point before the decimals)
    printf "%s\n" "$@" | LC_ALL=C sort -g | LC_ALL=C awk '{v[NR] = $1} END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.4f / %.4f / %.4f", v[1], m, v[NR]}'
}

# The lag figures, on the machine as it is ("quiet": other users' work included) and with it
# loaded: stress-ng on all but two of its cores for the whole block.
stress=
ws_on_exit '[[ -n $stress ]] && kill "$stress" 2>/dev/null'
lag_figures() {
    local load=$1 busy=$(($(nproc) > 2 ? $(nproc) - 2 : 1))
    if [[ $load == loaded ]]; then
        command -v stress-ng >/dev/null || { echo "no stress-ng (scripts/setup.sh test)" >&2; exit 1; }
        stress-ng --cpu "$busy" --timeout 3600s >/dev/null 2>&1 &
        stress=$!
        sleep 2
    fi
    echo "== lag to the last line, 2,000 events at 1,000/s, $reps runs each, $load" \
        "($([[ $load == loaded ]] && echo "stress-ng on $busy of $(nproc) cores, " || true)load average $(cut -d' ' -f1-3 /proc/loadavg))"
    local mins=() shows=() ratios=() lost=0 i a b
    for i in $(seq "$reps"); do
        a=$(stream min 1000 2000)
        b=$(stream shown 1000 2000)
        echo "run $i: minimised $a"
        echo "run $i: on screen  $b"
        if whole "$a" && whole "$b"; then
            mins+=("$(lag "$a")") shows+=("$(lag "$b")")
            ratios+=("$(LC_ALL=C awk -v s="$(lag "$b")" -v m="$(lag "$a")" 'BEGIN {printf "%.3f", s / m}')")
        else
            lost=$((lost + 1))
        fi
    done
    if [[ -n $stress ]]; then
        kill "$stress" 2>/dev/null || true
        wait "$stress" 2>/dev/null || true
        stress=
    fi
    if ((${#mins[@]} > 0)); then
        echo "minimised lag s (min / median / max): $(stats "${mins[@]}")"
        echo "on-screen lag s (min / median / max): $(stats "${shows[@]}")"
        echo "ratio on screen / minimised, per run pair (min / median / max): $(stats "${ratios[@]}")"
    fi
    echo "run pairs with a line missing or out of order (left out above): $lost"
}
lag_figures quiet
lag_figures loaded

for mode in shown min; do
    echo "== highest steady rate (quiet), window $([[ $mode == min ]] && echo minimised || echo "on screen"), ${step} s steps"
    best=none
    for rate in "${rates[@]}"; do
        r=$(stream "$mode" "$rate" $((rate * step)))
        echo "$rate/s: $r"
        steady "$r" || break
        best=$rate
    done
    echo "highest steady rate: $best/s"
done
