#!/usr/bin/env bash
# Installs what the panel firmware and its emulated board need: the AVR compiler and C library,
# the Arduino core, and simavr; does nothing when they are all there.
set -euo pipefail
packages=(gcc-avr avr-libc binutils-avr arduino-core-avr simavr libsimavr-dev bc)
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
