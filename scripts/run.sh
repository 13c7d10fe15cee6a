#!/usr/bin/env bash
# Builds Hovlark and starts it. With DISPLAY set it runs on that display until you close it;
# without one it runs on a virtual display, saves a screenshot and ends.
#   scripts/run.sh [x86|x64] [screenshot.png]   Hovlark.exe under Wine (32-bit by default)
#   scripts/run.sh linux [screenshot.png]       the native Linux program
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-x86}
case "$arch" in
  x86|x64) preset=windows-$arch ;;
  linux) preset=linux ;;
  *) echo "usage: $0 [x86|x64|linux] [screenshot.png]" >&2; exit 2 ;;
esac
shot=${2:-$PWD/build/hovlark-$arch.png}

./scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

if [ "$preset" = linux ]; then
  program=$PWD/build/linux/hovlark
  if [ -n "${DISPLAY:-}" ]; then
    exec "$program"
  fi
  ./scripts/x11-harness.sh --screenshot "$shot" "$program"
  echo "Screenshot: $shot"
  exit 0
fi

exe=$PWD/build/$preset/Hovlark.exe
if [ -n "${DISPLAY:-}" ]; then
  exec ./scripts/wine-harness.sh --display "$exe"
else
  ./scripts/wine-harness.sh --screenshot "$shot" --delay 5 "$exe"
  echo "Screenshot: $shot"
fi
