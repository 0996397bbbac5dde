#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 (ASan + UBSan) and runs them.
#   bash scripts/fuzz.sh build                 builds the targets and their seed corpora only
#   bash scripts/fuzz.sh smoke                 every target for about 20 seconds, PALVO_FUZZ_JOBS targets at a time
#   bash scripts/fuzz.sh <target> <seconds>    one target for a long run; targets: transducer dictionary association
#                                            process_request desktop_request custom_csv backup
# PALVO_FUZZ_BUILD overrides the build folder (default build/fuzz-smoke for build and smoke, build/fuzz for long
# runs); findings land in <build>/findings/.
# PALVO_FUZZ_JOBS (default 3) is the build's parallelism and the number of smoke runs at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Long runs take -O1, the level fuzzing builds usually take (a sixth less compile work than -O2). A smoke run
# needs no speed from its targets, and -O0 compiles them in about 40 % of the time: smoke targets live in a folder
# of their own.
case ${1:-} in
  build | smoke)
    level=-O0
    build=${PALVO_FUZZ_BUILD:-$root/build/fuzz-smoke}
    ;;
  *)
    level=-O1
    build=${PALVO_FUZZ_BUILD:-$root/build/fuzz}
    ;;
esac
targets=(transducer dictionary association process_request desktop_request custom_csv backup)

usage() {
  echo "usage: $0 build | $0 smoke | $0 <${targets[*]// /|}> <seconds>" >&2
  exit 2
}

build_targets() {
  # Line tables are all a finding's stack trace needs; full debug information only slows the build.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$level -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$level -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DPALVO_FUZZ=ON -DPALVO_TESTS=OFF -DPALVO_UNITY=ON \
    -DPALVO_LINKER=lld >/dev/null
  local names=(palvo_fuzz_seeds palvo_fuzz_engine_seeds)
  for t in "${targets[@]}"; do names+=("palvo_fuzz_$t"); done
  cmake --build "$build" -j "${PALVO_FUZZ_JOBS:-3}" --target "${names[@]}"
  "$build/fuzz/palvo_fuzz_seeds" "$build/seeds"
  "$build/fuzz/palvo_fuzz_engine_seeds" "$build/seeds"
}

# The sanitizers' own search for llvm-symbolizer fails here and every new function is printed with a warning
# instead of its name; hand them the real file.
if [[ -z ${ASAN_SYMBOLIZER_PATH:-} ]] && command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(readlink -f "$(command -v llvm-symbolizer)")
fi

run_target() {
  local target=$1 seconds=$2
  local corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/findings"
  echo "fuzzing $target for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/palvo_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$corpus" "$build/seeds/$target"
}

[[ $# -ge 1 ]] || usage
case $1 in
  build)
    build_targets
    ;;
  smoke)
    build_targets
    # Each run is one process on one core: run as many at once as there are jobs, each into its own log, and
    # print the logs in target order.
    logs=$(mktemp -d)
    failed=()
    for t in "${targets[@]}"; do
      while [[ $(jobs -rp | wc -l) -ge ${PALVO_FUZZ_JOBS:-3} ]]; do wait -n || true; done
      { status=0; run_target "$t" 20 > "$logs/$t.log" 2>&1 || status=$?; echo "$status" > "$logs/$t.status"; } &
    done
    wait
    for t in "${targets[@]}"; do
      cat "$logs/$t.log"
      [[ $(cat "$logs/$t.status") == 0 ]] || failed+=("$t")
    done
    rm -rf "$logs"
    if [[ ${#failed[@]} -gt 0 ]]; then
      echo "fuzz smoke failed: ${failed[*]}" >&2
      exit 1
    fi
    ;;
  *)
    [[ $# -eq 2 && $2 =~ ^[0-9]+$ ]] || usage
    [[ " ${targets[*]} " == *" $1 "* ]] || usage
    build_targets
    run_target "$1" "$2"
    ;;
esac
