#!/usr/bin/env bash
# Builds every preset and runs every test: the host unit tests (under ASan and UBSan) and a
# short fuzzing run of the hotkey text parser; the native Linux program on a virtual display
# under a real window manager; the Windows test programs and Hovlark.exe itself under Wine for
# both architectures; and the release packages (the host tree builds them twice and compares
# the bytes, each Windows tree unpacks its zip and starts the program from there, the linux
# tree checks the Debian package).
#
# The builds run one after the other (each uses every core). The tests run two build trees at a
# time, which share no display and no Wine prefix: each Wine tree has its own prefix and
# virtual display, each X11 test a display of its own. Inside a tree, two tests at a time
# where they share neither (the test presets' jobs; the Wine tests of a tree take turns).
# Each tree's test output goes to build/test-logs/<preset>.log and is printed when it is done.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

started=$SECONDS
for preset in host linux windows-x86 windows-x64; do
  echo "=== $preset: build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
# The Debian 13 root in which the KWin 6 tests run their desktop: made once (a few minutes),
# then kept under build/.
echo "=== the Debian 13 root"
./scripts/debian13-root.sh
echo "=== built in $((SECONDS - started)) s"

logs=build/test-logs
mkdir -p -- "$logs"
failed=()

# Runs the tests of the given presets side by side and prints each one's output in turn.
test_side_by_side() {
  local preset pids=() began=$SECONDS
  for preset in "$@"; do
    ctest --preset "$preset" >"$logs/$preset.log" 2>&1 &
    pids+=("$!")
  done
  local i=0
  for preset in "$@"; do
    local status=0
    wait "${pids[$i]}" || status=$?
    echo "=== $preset: tests"
    cat -- "$logs/$preset.log"
    if ((status != 0)); then
      failed+=("$preset")
    fi
    i=$((i + 1))
  done
  echo "=== $* tested in $((SECONDS - began)) s"
}

test_side_by_side windows-x86 windows-x64
test_side_by_side host linux

echo "=== everything in $((SECONDS - started)) s"
if ((${#failed[@]} > 0)); then
  echo "FAILED: the tests of ${failed[*]} (see the output above, or $logs/)" >&2
  exit 1
fi
