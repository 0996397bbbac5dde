#!/usr/bin/env bash
# Installs what the build needs, builds the release binaries and runs the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVO_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
exec build/release/engine/ffi/palvo-version "$@"
