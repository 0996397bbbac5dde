#!/usr/bin/env bash
# Installs what the build needs, builds the release binaries and the bundled dictionary, and starts palvo-type.
# Arguments go to palvo-type (for example --mode poj); see tools/palvo-type/README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVO_TESTS=OFF -DPALVO_BUILD_DICT=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target palvo-type dict
exec build/release/tools/palvo-type/palvo-type --dictionary build/release/dictionary "$@"
