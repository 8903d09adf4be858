#!/usr/bin/env bash
# Installs what the panel firmware and its emulated board need beside the usual packages: the AVR
# compiler and C library, the Arduino core, and simavr; does nothing when they are all there.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" gcc-avr avr-libc binutils-avr arduino-core-avr simavr \
  libsimavr-dev bc
