#!/usr/bin/env bash
# Builds the libFuzzer target over the hotkey text (fuzz/) with clang into build/fuzz and runs
# it for SECONDS (default 60) on a fresh copy of the seed corpus fuzz/corpus. The host preset's
# CTest runs it briefly as the test fuzz_hotkey_text; this script is for longer runs.
#
# Exits non-zero when the build fails or the fuzzer finds a crash, a sanitizer report, a failed
# round-trip check, a leak or a time-out; the input that did it is kept in build/fuzz/artifacts.
# Reproduce one with: build/fuzz/hotkey_spec_fuzz build/fuzz/artifacts/<file>
#
# Environment: FUZZ_JOBS=N runs N fuzzing processes side by side (default 1); FUZZ_BUILD_DIR
# builds and runs in another directory than build/fuzz (the CTest test uses its build tree's).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]   (whole seconds, at least 1)" >&2
  exit 2
fi
jobs="${FUZZ_JOBS:-1}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_JOBS must be a whole number" >&2; exit 2; }

build="${FUZZ_BUILD_DIR:-build/fuzz}"
cxx="${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}"
[[ -n "$cxx" ]] || { echo "clang++ not found; run scripts/setup.sh" >&2; exit 2; }

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S fuzz -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
fi
cmake --build "$build"

corpus="$build/corpus"
artifacts="$build/artifacts"
rm -rf -- "$corpus"
cp -r fuzz/corpus "$corpus"
mkdir -p -- "$artifacts"
log="$build/fuzz.log"

echo "fuzzing the hotkey text for ${seconds}s ($jobs job(s)); log in $log"
args=(
  -max_total_time="$seconds"
  -max_len=512
  -timeout=10
  -rss_limit_mb=2048
  -print_final_stats=1
  -dict=fuzz/hotkey_spec.dict
  -artifact_prefix="$artifacts/"
)
status=0
if ((jobs > 1)); then
  # -fork keeps going over the time limit until every job has stopped; each crash still stops it.
  "$build/hotkey_spec_fuzz" "${args[@]}" -fork="$jobs" "$corpus" >"$log" 2>&1 || status=$?
else
  "$build/hotkey_spec_fuzz" "${args[@]}" "$corpus" >"$log" 2>&1 || status=$?
fi

# The last status line holds the coverage; the final statistics the speed.
last="$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)"
runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
peak="$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)"
echo "last status: ${last:-none}"
echo "runs: ${runs:-?}, exec/s: ${speed:-?}, peak RSS: ${peak:-?} MB, corpus: $(ls "$corpus" | wc -l) inputs"

if ((status != 0)); then
  echo "FUZZING FAILED (exit code $status); the end of $log:" >&2
  tail -n 40 "$log" >&2
  found="$(ls -t "$artifacts" 2>/dev/null | head -n 1 || true)"
  if [[ -n "$found" ]]; then
    echo "reproduce with: $build/hotkey_spec_fuzz $artifacts/$found" >&2
  fi
  exit "$status"
fi
echo "no crash and no failed check"
