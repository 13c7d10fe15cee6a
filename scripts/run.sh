#!/usr/bin/env bash
# Builds Hovlark and starts it under Wine. With DISPLAY set it runs on that display until
# you close it; without one it runs on a virtual display, saves a screenshot and ends.
#   scripts/run.sh [x86|x64] [screenshot.png]
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-x86}
case "$arch" in
  x86|x64) ;;
  *) echo "usage: $0 [x86|x64] [screenshot.png]" >&2; exit 2 ;;
esac
preset=windows-$arch
shot=${2:-$PWD/build/hovlark-$arch.png}

./scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
exe=$PWD/build/$preset/Hovlark.exe

if [ -n "${DISPLAY:-}" ]; then
  exec ./scripts/wine-harness.sh --display "$exe"
else
  ./scripts/wine-harness.sh --screenshot "$shot" --delay 5 "$exe"
  echo "Screenshot: $shot"
fi
