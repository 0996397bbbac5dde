#!/usr/bin/env bash
# Installs what the build needs, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test, then the desktop server's tests under ThreadSanitizer and a short smoke run of each fuzz
# target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
# Unity builds: each target's files compile in batches, so the headers they share are parsed and their templates
# instantiated once a batch instead of once a file. lld links the test executables in about half the CPU time.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPALVO_SANITIZE=ON -DPALVO_TESTS=ON -DPALVO_UNITY=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DPALVO_LINKER=lld >/dev/null
cmake --build build/test -j "$jobs"

# The suites leave cores idle for much of their run (a few long suites end it alone): the ThreadSanitizer tree
# (only the desktop server's tests and what they link) and the fuzz targets build meanwhile, at low priority so
# that the suites keep the speed they have alone. Their output goes to a log, shown if they fail.
later_log=build/later-builds.log
(
  set -e
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPALVO_TSAN=ON -DPALVO_TESTS=ON -DPALVO_UNITY=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DPALVO_LINKER=lld >/dev/null
  nice -n 10 cmake --build build/tsan -j "$jobs" --target palvo_desktop_ffi_tests
  if [[ -f fuzz/CMakeLists.txt ]]; then
    PALVO_FUZZ_JOBS="$jobs" nice -n 10 bash scripts/fuzz.sh build
  fi
) > "$later_log" 2>&1 &
later=$!

suites=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/test --output-on-failure -j "$jobs" || suites=$?
# The suites are done: what is left of the builds gets the cores at full priority (raising it back needs root;
# elsewhere they go on niced, on cores nothing else wants).
renice -n 0 -g "$(ps -o pgid= -p "$later" | tr -d ' ')" >/dev/null 2>&1 || true
later_status=0
wait "$later" || later_status=$?
if [[ $later_status -ne 0 ]]; then
  cat "$later_log"
  echo "the ThreadSanitizer or fuzz build failed" >&2
  exit 1
fi
[[ $suites -eq 0 ]] || exit "$suites"

TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -R '^desktop_ffi$'

if [[ -f fuzz/CMakeLists.txt ]]; then
  PALVO_FUZZ_JOBS="$jobs" bash scripts/fuzz.sh smoke
fi
