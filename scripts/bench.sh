#!/usr/bin/env bash
# Hovlark's benchmarks, in one run:
#
#  1. host: one sampling cycle against the simulated desktop (time, heap allocations), with
#     Google Benchmark, built without sanitizers in build/bench/host;
#  2. Hovlark.exe as the windows-x86 and windows-x64 presets build it: its size and the DLLs it
#     imports;
#  3. under Wine, each architecture in its own Wine session: Hovlark against two baselines of
#     the same build (a bare window; the same window with an empty 10 ms timer), each started
#     RUNS times: time to the window shown, CPU time while sampling at 100 Hz and while idle,
#     wake-ups, and peak resident memory, read from Linux's /proc of the Wine process;
#  4. the native Linux program as the linux preset builds it, on a private X display under
#     openbox (scripts/x11-harness.sh), against a bare GTK 3 window and a bare X11 client that
#     takes the same sample every 10 ms: start to mapped, CPU while sampling (the X server's
#     counted too), wake-ups while idle, peak resident memory;
#  5. the same program on KDE Plasma's Wayland session, a private headless KWin
#     (scripts/kwin-harness.sh), this machine's and KWin 6 from the Debian 13 root (which needs
#     root): CPU of KWin, Xwayland and the program while it samples with the pointer moving,
#     against KWin with the program's own pushing script and a bare receiver in C that draws the
#     same report (bench/kwin/bare_receiver.c);
#  6. the same program on GNOME's Wayland session, a private headless GNOME Shell with the
#     program's extension (scripts/gnome-harness.sh): CPU of the Shell, Xwayland and the program
#     while it samples with the pointer moving, against the extension pushing to a bare C
#     receiver that draws the same five lines (bench/gnome/bare_receiver.cpp).
#
# Prints every figure with its median, ratio and target, and writes the table into
# bench/README.md (unless --no-readme). Raw figures: build/bench/results/.
#
# Usage: scripts/bench.sh [--runs N] [--seconds S] [--arch x86|x64|linux|kwin|gnome|all] [--no-readme]
#                         [--kwin here|debian13|both] [--gnome here|debian13|both]
#                         [--exe-x86 PATH] [--exe-x64 PATH] [--exe-linux PATH]
#   --exe-ARCH measures that Hovlark.exe (or native hovlark) instead of building the preset (to
#   compare builds); the table then goes to the terminal only.
#   --kwin: the KWin of this machine, KWin 6 of the Debian 13 root, or both (the default).
#   --gnome: the GNOME Shell of this machine, GNOME 48 of the Debian 13 root, or both (the
#   default).
#   HOVLARK_BENCH_LINUX_BUILD: the tree in which the KWin part builds the linux preset
#   (default build/linux).
set -Eeuo pipefail
shopt -s lastpipe
cd "$(dirname "$0")/.."
root="$PWD"
log=""

# Whatever step fails ends the run with a line that names it; its own output is in the log.
trap 'rc=$?; echo "BENCHMARK FAILED: \"$BASH_COMMAND\" (line $LINENO) exited with $rc${log:+; see $log}" >&2' ERR
# The machines this runs on are shared: two build jobs unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"

runs=5
seconds=10
archs=(x86 x64)
linux=1
kwin=1
gnome=1
write_readme=1
kwins=(here debian13)
gnomes=(here debian13)
declare -A exe_override=()

usage() { sed -n '2,38p' "$0" | sed 's/^# \{0,1\}//'; }
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="${2:-}"; shift 2 ;;
    --seconds) seconds="${2:-}"; shift 2 ;;
    --arch)
      case "${2:-}" in
        x86 | x64) archs=("$2"); linux=0; kwin=0; gnome=0 ;;
        linux) archs=(); linux=1; kwin=0; gnome=0 ;;
        kwin) archs=(); linux=0; kwin=1; gnome=0 ;;
        gnome) archs=(); linux=0; kwin=0; gnome=1 ;;
        all) archs=(x86 x64); linux=1; kwin=1; gnome=1 ;;
        *) echo "--arch takes x86, x64, linux, kwin, gnome or all" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --no-readme) write_readme=0; shift ;;
    --kwin)
      case "${2:-}" in
        here | debian13) kwins=("$2") ;;
        both) kwins=(here debian13) ;;
        *) echo "--kwin takes here, debian13 or both" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --gnome)
      case "${2:-}" in
        here | debian13) gnomes=("$2") ;;
        both) gnomes=(here debian13) ;;
        *) echo "--gnome takes here, debian13 or both" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --exe-x86 | --exe-x64 | --exe-linux)
      [[ -f "${2:-}" ]] || { echo "$1: no such file: ${2:-}" >&2; exit 2; }
      exe_override[${1#--exe-}]="$(realpath "$2")"
      write_readme=0
      shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "--runs takes a whole number" >&2; exit 2; }
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "--seconds takes whole seconds" >&2; exit 2; }

results="$root/build/bench/results"
rm -rf -- "$results"
mkdir -p -- "$results"
raw="$results/raw.tsv"
: >"$raw"
log="$results/bench.log"
: >"$log"

# arch kind run phase metric value
record() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$raw"; }
say() { printf '%s\n' "$*" | tee -a "$log"; }

toolchain() { [[ "$1" == x86 ]] && echo i686 || echo x86_64; }

# ---------------------------------------------------------------------------------------------
# 1. Host: the sampling cycle

say "=== host: sampling cycle against the simulated desktop"
cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >>"$log"
cmake --build build/bench/host >>"$log"
build/bench/host/cycle_bench --benchmark_min_time=1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/host.json" --benchmark_out_format=json 2>>"$log" | tee -a "$log"

# ---------------------------------------------------------------------------------------------
# 2. Hovlark.exe and the programs of the Wine benchmarks

for arch in "${archs[@]}"; do
  say "=== windows-$arch: building Hovlark.exe (preset) and the benchmark programs"
  if [[ -z "${exe_override[$arch]:-}" ]]; then
    cmake --preset "windows-$arch" >>"$log"
    cmake --build --preset "windows-$arch" --target Hovlark >>"$log"
  fi
  cmake -S bench -B "build/bench/windows-$arch" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$(toolchain "$arch")-w64-mingw32.cmake" >>"$log"
  cmake --build "build/bench/windows-$arch" >>"$log"

  exe="${exe_override[$arch]:-build/windows-$arch/Hovlark.exe}"
  record "$arch" hovlark 0 - size_bytes "$(stat -c %s "$exe")"
  objdump="$(toolchain "$arch")-w64-mingw32-objdump"
  imports="$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"
  record "$arch" hovlark 0 - imports "${imports% }"
done

# ---------------------------------------------------------------------------------------------
# 3. Under Wine

prefix="$(realpath -m build/bench/wineprefix)"
ticks_per_second="$(getconf CLK_TCK)"

windows_path() {
  local p
  p="$(realpath -m -- "$1")"
  printf 'Z:%s' "${p//\//\\}"
}

# VALUE / UNIT per second of WALL_US microseconds, with three decimals.
per_second() { awk -v v="$1" -v u="$2" -v w="$3" 'BEGIN { printf "%.3f", (w > 0 ? v / u * 1e6 / w : 0) }'; }

now_us() { local t="${EPOCHREALTIME/[.,]/}"; printf '%s' "$t"; }

# The Linux process of a program of our prefix, by the file name Wine shows as its argv[0]; the
# newest one if an earlier run's is still going away.
linux_pid() {
  local name="${1,,}" dir pid argv0 state best="" best_start=-1 stat rest fields
  for dir in /proc/[0-9]*; do
    pid="${dir#/proc/}"
    argv0=""
    { read -r -d '' argv0 <"$dir/cmdline"; } 2>/dev/null || [[ -n "$argv0" ]] || continue
    argv0="${argv0,,}"
    [[ "$argv0" == *"\\$name" || "$argv0" == *"/$name" ]] || continue
    grep -qzx -- "WINEPREFIX=$prefix" "$dir/environ" 2>/dev/null || continue
    { read -r stat <"$dir/stat"; } 2>/dev/null || continue
    rest="${stat##*) }"
    read -r -a fields <<<"$rest"
    state="${fields[0]}"
    [[ "$state" != Z && "$state" != X ]] || continue
    if ((fields[19] > best_start)); then
      best="$pid"
      best_start="${fields[19]}"
    fi
  done
  printf '%s' "$best"
}

wineserver_pid() {
  local dir exe
  for dir in /proc/[0-9]*; do
    exe="$(readlink "$dir/exe" 2>/dev/null)" || continue
    [[ "$exe" == */wineserver* ]] || continue
    grep -qzx -- "WINEPREFIX=$prefix" "$dir/environ" 2>/dev/null && { printf '%s' "${dir#/proc/}"; return; }
  done
}

# Per thread of process $1, into the associative array named $2 (thread id -> value): CPU time
# in nanoseconds (the scheduler's own count), and context switches, each one a wake-up or a
# preemption.
thread_cpu_ns() {
  local -n into="$2"
  local task run rest
  into=()
  for task in /proc/"$1"/task/*; do
    { read -r run rest <"$task/schedstat"; } 2>/dev/null && into[${task##*/}]="$run"
  done
}
thread_switches() {
  local -n into="$2"
  local task key value sum
  into=()
  for task in /proc/"$1"/task/*; do
    sum=0
    while read -r key value; do
      case "$key" in
        voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) sum=$((sum + value)) ;;
      esac
    done <"$task/status" 2>/dev/null
    into[${task##*/}]="$sum"
  done
}
# What the threads added between two snapshots; a thread born meanwhile counts whole, one that
# ended meanwhile is lost (Wine's threads come and go only while a program starts).
thread_delta() {
  local -n before="$1" after="$2"
  local tid sum=0
  local d
  for tid in "${!after[@]}"; do
    d=$((after[$tid] - ${before[$tid]:-0}))
    ((d >= 0)) || d=${after[$tid]}  # the id was taken again by a new thread
    sum=$((sum + d))
  done
  printf '%s' "$sum"
}
cpu_ns() {
  local -A t
  thread_cpu_ns "$1" t
  local tid sum=0
  for tid in "${!t[@]}"; do sum=$((sum + t[$tid])); done
  printf '%s' "$sum"
}

# utime + stime from /proc/PID/stat, in clock ticks.
cpu_ticks() {
  local stat rest fields
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || { printf 0; return; }
  rest="${stat##*) }"
  read -r -a fields <<<"$rest"
  printf '%s' "$((fields[11] + fields[12]))"
}

status_kb() { sed -n "s/^$2:[[:space:]]*\\([0-9]*\\) kB/\\1/p" "/proc/$1/status" 2>/dev/null; }

for arch in "${archs[@]}"; do
  bench_dir="build/bench/windows-$arch"
  say "=== windows-$arch under Wine: $runs run(s), ${seconds}s per measured interval"
  hovlark_exe="${exe_override[$arch]:-build/windows-$arch/Hovlark.exe}"
  declare -A exe_of=([bare]=baseline_window.exe [timer]=baseline_timer.exe
                     [hovlark]="$(basename "$hovlark_exe")")
  declare -A pid_of=()
  declare -A begin_ticks=() begin_us=() begin_server=() ns_before=() sw_before=() ns_after=() sw_after=()
  server=""
  timeout=$((runs * (6 * seconds + 50) + 180))
  failed=""
  # The harness's exit code; the failure is reported below, with what the run showed.
  status=0

  bash scripts/wine-harness.sh --prefix "$prefix" --timeout "$timeout" -- \
    "$bench_dir/bench_driver.exe" bench "$seconds" "$runs" \
    "$(windows_path "$bench_dir/baseline_window.exe")" \
    "$(windows_path "$bench_dir/baseline_timer.exe")" \
    "$(windows_path "$hovlark_exe")" 2>>"$log" |
    while IFS= read -r line; do
      line="${line%$'\r'}"  # the driver's lines end in CR LF
      printf '%s\n' "$line" >>"$log"
      read -r event kind run rest <<<"$line"
      case "$event" in
        shown)
          read -r winpid ms <<<"$rest"
          pid="$(linux_pid "${exe_of[$kind]}")"
          [[ -n "$server" ]] || server="$(wineserver_pid)"
          if [[ -z "$pid" ]]; then
            failed="no Linux process found for ${exe_of[$kind]}"
            continue
          fi
          pid_of[$kind]="$pid"
          record "$arch" "$kind" "$run" - start_ms "$ms"
          printf '  run %s %-8s shown after %6s ms (Linux pid %s)\n' "$run" "$kind" "$ms" "$pid"
          ;;
        begin)
          pid="${pid_of[$kind]:-}"
          [[ -n "$pid" ]] || continue
          key="$kind/$rest"
          begin_us[$key]="$(now_us)"
          thread_cpu_ns "$pid" ns_before
          thread_switches "$pid" sw_before
          begin_ticks[$key]="$(cpu_ticks "$pid")"
          begin_server[$key]="$([[ -n "$server" ]] && cpu_ns "$server" || echo 0)"
          ;;
        end)
          pid="${pid_of[$kind]:-}"
          key="$kind/$rest"
          [[ -n "$pid" && -n "${begin_us[$key]:-}" ]] || continue
          wall_us=$(($(now_us) - begin_us[$key]))
          thread_cpu_ns "$pid" ns_after
          thread_switches "$pid" sw_after
          ns="$(thread_delta ns_before ns_after)"
          sw="$(thread_delta sw_before sw_after)"
          ticks=$(($(cpu_ticks "$pid") - begin_ticks[$key]))
          server_ns=$(( $([[ -n "$server" ]] && cpu_ns "$server" || echo 0) - begin_server[$key]))
          record "$arch" "$kind" "$run" "$rest" wall_us "$wall_us"
          record "$arch" "$kind" "$run" "$rest" cpu_ns "$ns"
          record "$arch" "$kind" "$run" "$rest" cpu_ticks "$ticks"
          record "$arch" "$kind" "$run" "$rest" switches "$sw"
          record "$arch" "$kind" "$run" "$rest" server_ns "$server_ns"
          printf '  run %s %-8s %-9s CPU %8s ms/s (%s ticks of 1/%s s), %8s switches/s, wineserver %8s ms/s\n' \
            "$run" "$kind" "$rest" "$(per_second "$ns" 1000000 "$wall_us")" "$ticks" \
            "$ticks_per_second" "$(per_second "$sw" 1 "$wall_us")" \
            "$(per_second "$server_ns" 1000000 "$wall_us")"
          ;;
        memory)
          pid="${pid_of[$kind]:-}"
          [[ -n "$pid" ]] || continue
          hwm="$(status_kb "$pid" VmHWM)"
          rss="$(status_kb "$pid" VmRSS)"
          record "$arch" "$kind" "$run" - vmhwm_kb "$hwm"
          record "$arch" "$kind" "$run" - vmrss_kb "$rss"
          printf '  run %s %-8s peak resident %s kB, resident %s kB\n' "$run" "$kind" "$hwm" "$rss"
          ;;
        started)
          # Start-up only, after the measured runs: more samples of the start-up time.
          read -r winpid ms <<<"$rest"
          record "$arch" "$kind" "$((100 + run))" - start_ms "$ms"
          ;;
        closed) ;;
        error)
          failed="$kind $run $rest"
          ;;
        *) printf '  %s\n' "$line" ;;
      esac
    done || status=$?
  if [[ -n "$failed" || "$status" != 0 ]]; then
    say "windows-$arch: the Wine benchmark failed: ${failed:-exit code $status} (see $log)"
    exit 1
  fi
  unset exe_of pid_of begin_ticks begin_us begin_server ns_before sw_before ns_after sw_after
done

# ---------------------------------------------------------------------------------------------
# 4. The native Linux program

if ((linux)); then
  say "=== linux: the native program on a private X display, $runs run(s), ${seconds}s per measured interval"
  native="${exe_override[linux]:-build/linux/hovlark}"
  if [[ -z "${exe_override[linux]:-}" ]]; then
    cmake --preset linux >>"$log"
    cmake --build --preset linux >>"$log"
  fi
  # Everything inside one harness run: the driver, the baselines and the program share one X
  # server, whose CPU time counts with the program's.
  if ! bash scripts/x11-harness.sh --timeout $((runs * (9 * seconds + 60) + 300)) \
    --timeout-screenshot "$results/linux-timeout.png" -- \
    /usr/bin/python3 -B bench/linux/bench_linux.py --runs "$runs" --seconds "$seconds" \
    --raw "$raw" --bare-gtk build/bench/host/baseline_gtk_window \
    --probe build/bench/host/baseline_probe --hovlark "$native" 2>>"$log" | tee -a "$log"; then
    say "linux: the benchmark failed (see $log)"
    exit 1
  fi
  record linux hovlark 0 - size_bytes "$(stat -c %s "$native")"
fi

# ---------------------------------------------------------------------------------------------
# 5. KDE Plasma's Wayland session

if ((kwin)); then
  # The program and the fake-input tool of the KWin tests, from the linux preset, in a tree of
  # the caller's choice; the bare receiver comes from the benchmark's own tree (step 1).
  linux_build="$(realpath -m -- "${HOVLARK_BENCH_LINUX_BUILD:-build/linux}")"
  native="${exe_override[linux]:-$linux_build/hovlark}"
  cmake --preset linux -B "$linux_build" >>"$log"
  cmake --build "$linux_build" --target hovlark kwin-fake-input >>"$log"
  kwin_readme=()
  if ((write_readme)); then kwin_readme=(--readme bench/README.md); fi
  for which in "${kwins[@]}"; do
    root_option=()
    if [[ "$which" == debian13 ]]; then
      if ((EUID != 0)); then
        say "kwin: KWin 6 runs from the Debian 13 root, which needs root (or --kwin here)"
        exit 1
      fi
      root_option=(--debian13)
    fi
    say "=== kwin ($which): the native program on a private headless KWin, $runs run(s)," \
      "${seconds}s per measured interval"
    if ! HOVLARK_KWIN_FAKE_INPUT="$linux_build/tests/kwin/kwin-fake-input" \
      bash scripts/kwin-harness.sh "${root_option[@]}" \
      --timeout $((runs * (6 * seconds + 90) + 300)) -- \
      /usr/bin/python3 -B -W ignore::DeprecationWarning bench/kwin/bench_kwin.py --runs "$runs" \
      --seconds "$seconds" --hovlark "$native" --receiver build/bench/host/bare_receiver \
      --raw "$results/kwin.raw" "${kwin_readme[@]}" \
      2>>"$log" | tee -a "$log" "$results/kwin-$which.md"; then
      say "kwin ($which): the benchmark failed (see $log)"
      exit 1
    fi
  done
fi

# ---------------------------------------------------------------------------------------------
# 6. GNOME's Wayland session

if ((gnome)); then
  native="${exe_override[linux]:-build/linux/hovlark}"
  # The program, its extension and the test bed's, and the bare receiver.
  cmake --preset linux >>"$log"
  cmake --build --preset linux >>"$log"
  cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >>"$log"
  cmake --build build/bench/host --target gnome_bare_receiver >>"$log"
  gnome_readme=()
  if ((write_readme)); then gnome_readme=(--readme bench/README.md); fi
  # The extensions by the names this build gave them (the maker's domain is in them).
  uuid="$(basename "$(ls -d build/linux/gnome-extension/imports/hovlark@*)")"
  test_uuid="$(basename "$(ls -d build/linux/gnome-extension/imports/hovlark-test@*)")"
  for which in "${gnomes[@]}"; do
    root_option=()
    if [[ "$which" == debian13 ]]; then
      if ((EUID != 0)); then
        say "gnome: GNOME 48 runs from the Debian 13 root, which needs root (or --gnome here)"
        exit 1
      fi
      root_option=(--debian13)
    fi
    say "=== gnome ($which): the native program on a private headless GNOME Shell, $runs run(s)," \
      "${seconds}s per measured interval"
    if ! bash scripts/gnome-harness.sh "${root_option[@]}" \
      --timeout $((runs * (5 * seconds + 60) + 300)) \
      --extensions build/linux/gnome-extension --test-extension "$test_uuid" --enable "$uuid" -- \
      /usr/bin/python3 -B -W ignore::DeprecationWarning bench/gnome/bench_gnome.py --runs "$runs" \
      --seconds "$seconds" --hovlark "$native" --receiver build/bench/host/gnome_bare_receiver \
      --raw "$results/gnome.raw" "${gnome_readme[@]}" 2>>"$log" |
      tee -a "$log" "$results/gnome-$which.md"; then
      say "gnome ($which): the benchmark failed (see $log)"
      exit 1
    fi
  done
fi
if ((!${#archs[@]} && !linux)); then
  exit 0  # the KWin and GNOME tables are written by their own drivers
fi

# ---------------------------------------------------------------------------------------------
# Table

readme_args=()
if ((write_readme)); then readme_args=(--readme bench/README.md); fi
python3 bench/report.py --raw "$raw" --host "$results/host.json" --runs "$runs" \
  --seconds "$seconds" --machine "$(uname -a)" --cpus "$(nproc)" \
  --wine "$(wine --version 2>/dev/null || echo unknown)" \
  --toolkit "GTK $(pkg-config --modversion gtk+-3.0 2>/dev/null || echo unknown), Xvfb $(dpkg-query -W -f='${Version}' xvfb 2>/dev/null), openbox $(openbox --version 2>/dev/null | sed -n '1s/^Openbox //p')" \
  "${readme_args[@]}" | tee "$results/table.md"
