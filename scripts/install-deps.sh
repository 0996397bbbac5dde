#!/usr/bin/env bash
# Installs every Debian package the build, tests and benchmarks need.
# Idempotent: quiet when everything is present; refreshes the package lists only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-19 libclang-rt-19-dev llvm lld
  protobuf-compiler libprotobuf-dev
  libsqlite3-dev libicu-dev nlohmann-json3-dev uuid-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev libibus-1.0-dev ibus dbus libssl-dev zlib1g-dev openssl xvfb xauth xdotool
  fonts-noto-cjk
  libfontconfig-dev libxcb1-dev fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
