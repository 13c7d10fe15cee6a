#!/usr/bin/env bash
# Soak run (not part of CI): Hovlark.exe under Wine, sampling at 100 Hz for MINUTES while the
# cursor sweeps the desktop and Hovlark's own window, so that the report and the panel change
# all the time. Every minute it prints Hovlark's resident memory (VmRSS of the Wine process,
# from Linux's /proc) and its GDI and USER objects (counted from inside the Wine desktop by
# bench/bench_driver.exe, see bench/gui_objects.h), and at the end compares the end with the
# start, taken after a 10 s warm-up.
#
# Targets: resident memory grows by less than 1 %; GDI and USER objects stay exactly flat.
# Exits 1 when a target is missed or the run fails.
#
# Usage: scripts/soak.sh MINUTES [x86|x64]      (default x86; the CI test is wine_soak)
#        scripts/soak.sh --arch x86|x64|linux MINUTES
#
# With linux: the native program on a private X display under openbox, sampling while windows
# come and go under a moving pointer and the hotkey switches sampling on and off; resident
# memory, open files and the X resources of its connections (X-Resource), and one switch per
# hotkey press and a clean exit (tests/linux/soak_linux.py; the CI test is linux_soak).
set -Eeuo pipefail
shopt -s lastpipe
cd "$(dirname "$0")/.."
root="$PWD"
log=""

# Whatever step fails ends the run with a line that names it; its own output is in the log.
trap 'rc=$?; echo "SOAK FAILED: \"$BASH_COMMAND\" (line $LINENO) exited with $rc${log:+; see $log}" >&2' ERR

if [[ "${1:-}" == --arch ]]; then
  arch="${2:-}"
  minutes="${3:-}"
else
  minutes="${1:-}"
  arch="${2:-x86}"
fi
if [[ ! "$minutes" =~ ^[1-9][0-9]*$ || ! "$arch" =~ ^(x86|x64|linux)$ ]]; then
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi

if [[ "$arch" == linux ]]; then
  results="$root/build/bench/results"
  mkdir -p -- "$results"
  log="$results/soak-linux.log"
  echo "=== building the native program (linux preset)"
  cmake --preset linux >"$log"
  cmake --build --preset linux --target hovlark >>"$log"
  echo "=== the native program sampling for $minutes minute(s)"
  HOVLARK_EXE="$root/build/linux/hovlark" bash scripts/x11-harness.sh \
    --timeout $((minutes * 60 + 300)) -- /usr/bin/python3 -B tests/linux/soak_linux.py "$minutes" \
    2>>"$log"
  exit
fi
toolchain="$([[ "$arch" == x86 ]] && echo i686 || echo x86_64)"

results="$root/build/bench/results"
mkdir -p -- "$results"
log="$results/soak-$arch.log"
: >"$log"

echo "=== building Hovlark.exe (windows-$arch preset) and the benchmark programs"
cmake --preset "windows-$arch" >>"$log"
cmake --build --preset "windows-$arch" --target Hovlark >>"$log"
cmake -S bench -B "build/bench/windows-$arch" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$toolchain-w64-mingw32.cmake" >>"$log"
cmake --build "build/bench/windows-$arch" >>"$log"

prefix="$(realpath -m build/bench/wineprefix)"
exe="build/windows-$arch/Hovlark.exe"
exe_windows="Z:$(realpath "$exe" | tr / '\\')"

# The Linux process of Hovlark.exe in our prefix (Wine shows the Windows path as argv[0]).
linux_pid() {
  local dir argv0
  for dir in /proc/[0-9]*; do
    argv0=""
    { read -r -d '' argv0 <"$dir/cmdline"; } 2>/dev/null || [[ -n "$argv0" ]] || continue
    [[ "${argv0,,}" == *'\hovlark.exe' ]] || continue
    grep -qzx -- "WINEPREFIX=$prefix" "$dir/environ" 2>/dev/null && { printf '%s' "${dir#/proc/}"; return; }
  done
}
status_kb() { sed -n "s/^$2:[[:space:]]*\\([0-9]*\\) kB/\\1/p" "/proc/$1/status" 2>/dev/null; }

echo "=== Hovlark ($arch) sampling for $minutes minute(s)"
printf '%8s %12s %12s %8s %8s\n' minute "VmRSS kB" "VmHWM kB" GDI USER
pid=""
start_rss="" start_gdi="" start_user="" end_rss="" end_gdi="" end_user="" source="" failed=""
# The harness's exit code; the failure is reported below, with what the run showed.
status=0
bash scripts/wine-harness.sh --prefix "$prefix" --timeout $((minutes * 60 + 300)) -- \
  "build/bench/windows-$arch/bench_driver.exe" soak "$minutes" "$exe_windows" 2>>"$log" |
  while IFS= read -r line; do
    line="${line%$'\r'}"
    printf '%s\n' "$line" >>"$log"
    read -r event a b c d <<<"$line"
    case "$event" in
      shown) pid="$(linux_pid)" ;;
      objects)
        rss="$(status_kb "$pid" VmRSS)"
        hwm="$(status_kb "$pid" VmHWM)"
        source="${line#objects * * * }"
        printf '%8s %12s %12s %8s %8s\n' "$a" "$rss" "$hwm" "$b" "$c"
        if [[ "$a" == 0 ]]; then
          start_rss="$rss" start_gdi="$b" start_user="$c"
        fi
        end_rss="$rss" end_gdi="$b" end_user="$c"
        ;;
      closed) [[ "$c" == 0 ]] || failed="Hovlark ended with exit code $c" ;;
      error) failed="${line#error }" ;;
    esac
  done || status=$?

if [[ -n "$failed" || "$status" != 0 || -z "$start_rss" || -z "$end_rss" ]]; then
  echo "SOAK FAILED: ${failed:-the run did not complete (exit code $status)}; see $log" >&2
  exit 1
fi

growth="$(awk -v a="$start_rss" -v b="$end_rss" 'BEGIN { printf "%.2f", (b - a) * 100 / a }')"
memory_ok="$(awk -v g="$growth" 'BEGIN { print (g < 1) ? 1 : 0 }')"
echo
echo "resident memory: $start_rss kB -> $end_rss kB ($growth %; target under 1 %):" \
  "$([[ "$memory_ok" == 1 ]] && echo met || echo MISSED)"
objects_ok=$([[ "$start_gdi" == "$end_gdi" && "$start_user" == "$end_user" ]] && echo 1 || echo 0)
echo "GDI objects: $start_gdi -> $end_gdi, USER objects: $start_user -> $end_user (counted from" \
  "$source; target flat): $([[ "$objects_ok" == 1 ]] && echo met || echo MISSED)"
if [[ "$memory_ok" != 1 || "$objects_ok" != 1 ]]; then
  echo "SOAK FAILED: a target was missed (see above)" >&2
  exit 1
fi
