#!/usr/bin/env bash
# Builds all three presets and runs every test: the host unit tests (under ASan and UBSan) and a
# short fuzzing run of the hotkey text parser, then the Windows test programs and Hovlark.exe
# itself under Wine for both architectures.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

for preset in host windows-x86 windows-x64; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
