#!/usr/bin/env bash
# Compares our per-keystroke latency with two Mandarin engines, each typing inputs of 1 to 30 syllables key by
# key through its public C API (a candidate context after every key). Not part of the tests.
#   bash bench/compare-peers.sh [repetitions]
# Installs the peers' Debian packages (librime-dev with rime-data-luna-pinyin, libchewing3-dev), builds the
# release benchmarks and bench/peers/peer_keystroke.cc, and prints p50/p99 per length with the ratio peer/ours.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
reps=${1:-40}
build=${PALVO_BENCH_BUILD:-$root/build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash scripts/install-deps.sh
peers=(librime-dev rime-data-luna-pinyin libchewing3-dev)
missing=()
for p in "${peers[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true) == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALVO_TESTS=OFF -DPALVO_BENCH=ON >/dev/null
cmake --build "$build" -j "${PALVO_BENCH_JOBS:-3}" --target palvo_engine_bench

g++ -O2 -std=c++17 -DPEER_RIME -DPEER_CHEWING bench/peers/peer_keystroke.cc -o "$work/peer_keystroke" \
  $(pkg-config --cflags --libs rime chewing)

# Ours: BM_Keystroke/N reports p50_us and p99_us counters.
"$build/bench/palvo_engine_bench" --benchmark_filter='BM_Keystroke/' --benchmark_format=json \
  >"$work/ours.json" 2>/dev/null
python3 - "$work/ours.json" >"$work/ours.txt" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    n = b["name"].split("/")[1]
    print(n, round(b["p50_us"], 1), round(b["p99_us"], 1))
PY
mkdir -p "$work/rime-user"
"$work/peer_keystroke" rime "$work/rime-user" "$reps" >"$work/rime.txt" 2>"$work/rime.log"
CHEWING_USER_PATH="$work" "$work/peer_keystroke" chewing "$work" "$reps" >"$work/chewing.txt" 2>"$work/chewing.log"

printf '%-4s | %-19s | %-19s %-13s | %-19s %-13s\n' "syl" "palvo p50/p99 us" "rime p50/p99 us" "ratio" \
  "chewing p50/p99 us" "ratio"
for f in ours rime chewing; do sort -k1,1 "$work/$f.txt" >"$work/$f.sorted"; done
join "$work/ours.sorted" <(join "$work/rime.sorted" "$work/chewing.sorted") | sort -n | \
  awk '{ r1 = ($2 > 0) ? $4 / $2 : 0; r2 = ($3 > 0) ? $5 / $3 : 0; c1 = ($2 > 0) ? $6 / $2 : 0; c2 = ($3 > 0) ? $7 / $3 : 0;
         printf "%-4s | %8.1f / %-8.1f | %8.1f / %-8.1f %5.2f / %-5.2f | %8.1f / %-8.1f %5.2f / %-5.2f\n",
                $1, $2, $3, $4, $5, r1, r2, $6, $7, c1, c2 }'
echo "ratio = peer / palvo (above 1: the peer is slower); palvo types Taiwanese TL over the bundled dictionary,"
echo "the peers type Mandarin pinyin of the same syllable count."
