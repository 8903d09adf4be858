#!/usr/bin/env bash
# Installs the Debian packages Tarnwell builds and tests with; does nothing when they are all there.
#   tools/install-deps.sh            everything the build, the tests and the tools use
#   tools/install-deps.sh --run      only what building and running the program needs
#   tools/install-deps.sh [--run] P  ... and the packages P that one target needs beyond these
set -euo pipefail
# The program itself: compiler, build tools, Qt, the JSON parser, mpv and espeak-ng.
packages=(cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-websockets-dev nlohmann-json3-dev libmpv-dev libespeak-ng-dev espeak-ng-data)
if [ "${1:-}" = --run ]; then
  shift
else
  # Tests, benchmarks, formatting, fuzzing and the test sounds.
  packages+=(clang-format clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
    sox libsox-fmt-mp3 lame python3)
fi
packages+=("$@")  # what one target needs beyond these, e.g. `make package`
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
