#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in BUILD (default build-fuzz) and
# runs each for SECONDS (default 60), at most HALVANE_FUZZ_PARALLEL (default 10) at
# a time. Usage: scripts/fuzz.sh [BUILD] [SECONDS] [TARGET...]
#
# Each target starts from its seed corpus in fuzz/corpus/<target>/ and keeps what
# it finds in BUILD/fuzz-out/corpus/<target>/, never in the repository. A crash, a
# sanitizer report, an input that runs longer than the timeout or a process that
# grows past the memory limit is a finding: the input is saved as
# BUILD/fuzz-out/crashes/<target>/<kind>-<hash> and the script fails at the end.
# Replay one with BUILD/fuzz/fuzz_<target> FILE; once the reader is fixed, copy it
# into fuzz/corpus/<target>/ so every test run tries it again.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
JOBS=${JOBS:-$(nproc)}
PARALLEL=${HALVANE_FUZZ_PARALLEL:-10}

# The largest input each target is given: a little over the biggest real file of
# its kind, so the fuzzer spends its time on what a file could hold.
declare -A MAX_LEN=(
  [scene]=65536 [template]=16384 [material]=2048 [controller]=16384 [poses]=16384
  [sound]=4096 [layers]=4096 [nav_config]=4096 [settings]=8192 [localization]=8192
  [image]=16384 [wav]=16384
)
TARGETS=("$@")
if [[ ${#TARGETS[@]} -eq 0 ]]; then
  TARGETS=($(printf '%s\n' "${!MAX_LEN[@]}" | sort))
fi
for t in "${TARGETS[@]}"; do
  [[ -n "${MAX_LEN[$t]:-}" ]] || { echo "fuzz: no target \"$t\" (targets: ${!MAX_LEN[*]})" >&2; exit 2; }
done

HALVANE_FUZZ=1 ./scripts/bootstrap.sh
if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DHALVANE_FUZZ=ON -DHALVANE_TESTS=OFF -DHALVANE_BENCH=OFF
fi
cmake --build "$BUILD" -j "$JOBS" --target $(printf 'fuzz_%s ' "${TARGETS[@]}")

OUT="$BUILD/fuzz-out"
mkdir -p "$OUT/logs"
# Leaks are findings too; a report stops the run with the input saved.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1
  mkdir -p "$OUT/corpus/$t" "$OUT/crashes/$t"
  # Many scene and template inputs load the real assets, and the sanitizers slow
  # everything down: 10 s for one input is a hang, 2 GiB a runaway allocation.
  "$BUILD/fuzz/fuzz_$t" "$OUT/corpus/$t" "fuzz/corpus/$t" \
    -max_total_time="$SECONDS_EACH" -max_len="${MAX_LEN[$t]}" \
    -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -artifact_prefix="$OUT/crashes/$t/" -print_final_stats=1 \
    >"$OUT/logs/$t.log" 2>&1 || true
}

echo "fuzz: ${#TARGETS[@]} targets, ${SECONDS_EACH} s each, ${PARALLEL} at a time; logs in $OUT/logs"
running=0
for t in "${TARGETS[@]}"; do
  if (( running >= PARALLEL )); then
    wait -n
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait

found=0
printf '%-14s %10s %8s %8s %s\n' target runs seconds corpus findings
for t in "${TARGETS[@]}"; do
  log="$OUT/logs/$t.log"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
  secs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || true)
  corpus=$(find "$OUT/corpus/$t" "fuzz/corpus/$t" -type f | wc -l)
  crashes=$(find "$OUT/crashes/$t" -type f | wc -l)
  printf '%-14s %10s %8s %8s %s\n' "$t" "${runs:-?}" "${secs:-?}" "$corpus" "$crashes"
  if (( crashes > 0 )); then
    found=1
    find "$OUT/crashes/$t" -type f -printf '    %p\n'
    grep -m1 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:|SUMMARY' "$log" | sed 's/^/    /' || true
  fi
done
exit $found
