#!/usr/bin/env bash
# Builds every preset and runs every test: the host unit tests (under ASan and UBSan) and a
# short fuzzing run of the hotkey text parser; the native Linux program on a virtual display
# under a real window manager; the Windows test programs and Hovlark.exe itself under Wine for
# both architectures; and the release packages (the host tree builds them twice and compares
# the bytes, each Windows tree unpacks its zip and starts the program from there, the linux
# tree checks the Debian package).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

for preset in host linux windows-x86 windows-x64; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
