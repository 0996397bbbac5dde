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
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/test --output-on-failure -j "$jobs"

# The shell-protocol server's locked and lock-free lanes under ThreadSanitizer: only the desktop server's tests
# and what they link, so this adds a few minutes at most.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPALVO_TSAN=ON -DPALVO_TESTS=ON -DPALVO_UNITY=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DPALVO_LINKER=lld >/dev/null
cmake --build build/tsan -j "$jobs" --target palvo_desktop_ffi_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -R '^desktop_ffi$'

if [[ -f fuzz/CMakeLists.txt ]]; then
  PALVO_FUZZ_JOBS="$jobs" bash scripts/fuzz.sh smoke
fi
