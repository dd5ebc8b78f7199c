#!/usr/bin/env bash
# People at scale: a seeded headless run of the Lab map with N people of mixed
# kinds, timed end to end (wall seconds and peak resident memory).
#
#   bench/people_scale.sh [BUILD_DIR]        (default: build, relative to the repo)
#
# The figures in docs/performance.md come from the player build: `make release`,
# then `bench/people_scale.sh build-rel`.
#
# Environment:
#   NS="250 500 1000 2000"  crowd sizes to run
#   STEPS=3000              physics steps per run (one step is 0.02 s, so 3,000 steps
#                           are 60 simulated seconds)
#   STEPS_<N>=...           steps for one crowd size only, e.g. STEPS_2000=300 when a
#                           full run would take too long; the table shows the steps used
#                           and the real-time factor is computed from them
#   CPU=<core>              pin every run to this core with taskset (default: the
#                           last core); CPU=none runs unpinned
#   SEED=1                  random seed
#   LOAD=1                  also time a 1-step run of the same crowd, so the table can
#                           show the loading and spawning cost apart from the stepping
#                           (LOAD=0 skips it)
#   JSON_DIR=<dir>          keep each run's event stream as <dir>/people_<N>.json
#                           (default: discarded)
#
# The mix is mostly D-class and scientists with some guards and insurgents:
# 40 % D-class, 35 % Scientist, 15 % Security, 10 % Chaos (rounding goes to D-class).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"

build="${1:-build}"
case "$build" in
    /*) ;;
    *) if [[ -d "$build" && ! -d "$repo/$build" ]]; then build="$(cd "$build" && pwd)"; else build="$repo/$build"; fi ;;
esac
exe="$build/halvane"
if [[ ! -x "$exe" ]]; then
    echo "people_scale: no executable at $exe (build it first)" >&2
    exit 1
fi

ns="${NS:-250 500 1000 2000}"
default_steps="${STEPS:-3000}"
seed="${SEED:-1}"
step_s=0.02   # fixed physics step

pin=()
cpu="${CPU:-}"
if [[ "$cpu" != "none" ]] && command -v taskset > /dev/null; then
    if [[ -z "$cpu" ]]; then cpu=$(( $(nproc) - 1 )); fi
    pin=(taskset -c "$cpu")
else
    cpu="none"
fi

# measure OUT ERR CMD...: runs CMD with stdout to OUT and stderr to ERR, and leaves
# "<wall seconds> <peak RSS in KB>" in $measured.
measure() {
    local out="$1" err="$2"; shift 2
    local tf rc=0
    tf="$(mktemp)"
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -f "%e %M" -o "$tf" "$@" > "$out" 2> "$err" || rc=$?
        measured="$(tail -n 1 "$tf")"
    else
        # No time(1): poll the peak (VmHWM only grows, so the last read before exit
        # is the peak to within the polling interval) and time with the shell clock.
        local t0 t1 pid hwm=0 v
        t0="$(date +%s.%N)"
        "$@" > "$out" 2> "$err" &
        pid=$!
        while [[ -r "/proc/$pid/status" ]]; do
            v="$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2> /dev/null || true)"
            [[ -n "$v" ]] && hwm="$v"
            sleep 0.05
        done
        wait "$pid" || rc=$?
        t1="$(date +%s.%N)"
        measured="$(awk -v a="$t0" -v b="$t1" -v m="$hwm" 'BEGIN { printf "%.2f %d", b - a, m }')"
    fi
    rm -f "$tf"
    return "$rc"
}

echo "halvane people at scale: $exe, map Lab, seed $seed, core $cpu, $(date -u '+%Y-%m-%d %H:%M UTC')"
load="${LOAD:-1}"
# wall s: the whole run; load s: a 1-step run (map, navmesh, spawning); ms/step: the
# difference spread over the steps; real-time x: simulated seconds per wall second of
# the whole run.
printf '%6s %6s %9s %8s %9s %12s %9s\n' "N" "steps" "wall s" "load s" "ms/step" "real-time x" "peak MB"

failed=0
for n in $ns; do
    n_sec=$(( n * 15 / 100 ))
    n_chaos=$(( n * 10 / 100 ))
    n_sci=$(( n * 35 / 100 ))
    n_d=$(( n - n_sec - n_chaos - n_sci ))
    var="STEPS_$n"
    steps="${!var:-$default_steps}"

    out=/dev/null
    if [[ -n "${JSON_DIR:-}" ]]; then mkdir -p "$JSON_DIR"; out="$JSON_DIR/people_$n.json"; fi
    err="$(mktemp)"

    spawn=(--spawn "D-class*$n_d" --spawn "Scientist*$n_sci" --spawn "Security*$n_sec" --spawn "Chaos*$n_chaos")

    load_s="-"
    if [[ "$load" != "0" ]]; then
        measured=""
        if measure /dev/null "$err" "${pin[@]}" "$exe" --headless --map Lab "${spawn[@]}" \
                --steps 1 --seed "$seed" --json; then
            load_s="${measured%% *}"
        fi
    fi

    measured=""
    if ! measure "$out" "$err" "${pin[@]}" "$exe" --headless --map Lab "${spawn[@]}" \
            --steps "$steps" --seed "$seed" --json; then
        echo "people_scale: N=$n failed; last lines of its log:" >&2
        tail -n 5 "$err" >&2
        rm -f "$err"
        failed=1
        continue
    fi
    rm -f "$err"

    read -r wall rss_kb <<< "$measured"
    awk -v n="$n" -v s="$steps" -v w="$wall" -v l="$load_s" -v k="$rss_kb" -v dt="$step_s" 'BEGIN {
        sim = s * dt
        rtf = (w > 0) ? sim / w : 0
        if (l == "-") { ls = "-"; per = 1000 * w / s } else { ls = sprintf("%.2f", l); per = 1000 * (w - l) / s }
        printf "%6d %6d %9.2f %8s %9.2f %12.2f %9.1f\n", n, s, w, ls, per, rtf, k / 1024
    }'
done
exit "$failed"
