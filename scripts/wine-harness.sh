#!/usr/bin/env bash
# Runs a Windows program under Wine inside one Wine virtual desktop, on a private Xvfb display
# (or on the user's own display), and ends everything it started when the program is done, the
# run times out, or the script is interrupted.
#
# Every process of one prefix shares the one virtual desktop, so a program and the helpers it
# starts with CreateProcess see each other's windows, hotkeys and input. The desktop comes from
# the prefix's Explorer settings rather than from "wine explorer /desktop=...": that way the
# wine loader is the program itself and hands back its real exit code and console output.
#
# Runs that share a prefix are serialised with a lock; runs with different prefixes (one per
# build tree) do not interfere: each gets its own Xvfb and its own wineserver.

# The whole script is one compound command, read completely before it runs: editing the file
# cannot derail runs that are already going.
{

set -uo pipefail

readonly ME="wine-harness"
readonly PREFIX_FORMAT=2  # bump to have every existing prefix recreated

usage() {
  cat <<'EOF'
Usage:
  wine-harness.sh [options] [--] PROGRAM.exe [ARGS...]
      Run PROGRAM on a private Xvfb display; exit with its exit code (124 on timeout).
  wine-harness.sh --screenshot OUT.png [--delay S] [options] [--] PROGRAM.exe [ARGS...]
      Start PROGRAM, wait S seconds, save a picture of the Wine desktop, end everything.
  wine-harness.sh --display [options] [--] PROGRAM.exe [ARGS...]
      Run PROGRAM on the current $DISPLAY (no Xvfb, no timeout unless --timeout is given).
  wine-harness.sh --prepare [--prefix DIR]
      Only create (or check) the Wine prefix.

Options:
  --prefix DIR          Wine prefix (default: $HOVLARK_WINEPREFIX, else DIR/wineprefix of the
                        CMake build tree holding PROGRAM). Created with "wineboot -i" when
                        missing or stale; kept for later runs.
  --template DIR        Make a missing or stale prefix as a copy of the prefix DIR, which is
                        prepared first when it is missing or stale itself, and in which
                        nothing ever runs. Much faster than "wineboot -i".
  --timeout S           Give up after S seconds, ending everything (default 120; 0 = never;
                        default 0 with --display).
  --desktop NAME        Name of the Wine virtual desktop (default Hovlark); "none" runs
                        without a virtual desktop.
  --size WxH            Size of the virtual desktop (default 1024x768).
  --screen WxHxD        Xvfb screen (default 1280x1024x24).
  --delay S             Seconds to wait before --screenshot (default 3).
  --gtest-xml FILE      PROGRAM is a GoogleTest program: pass --gtest_output=xml:FILE and
                        also require that report to exist, show tests that ran and no
                        failure, and no skipped test but those given with --may-skip.
  --may-skip TEST       The test TEST (Suite.Name) may skip; the run names it when it does.
                        Repeatable.
  --timeout-screenshot FILE
                        On a timeout, save a picture of the desktop to FILE before ending.
  --env-path NAME=PATH  Give PROGRAM the environment variable NAME holding PATH as a Windows
                        path (Z:\...). Repeatable.
  -h, --help            This text.

The program runs with WINEDEBUG=-all (override with HOVLARK_WINEDEBUG), LANG and LC_ALL set to
zh_CN.UTF-8 (ANSI code page 936), no Mono/Gecko, no crash dialog, and sees
HOVLARK_WINE_DESKTOP and HOVLARK_WINE_DESKTOP_SIZE describing its desktop.
EOF
}

# shellcheck source=lib/harness-common.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib/harness-common.sh" || exit 125

# ---------------------------------------------------------------------------------------------
# Options

mode=run
prefix="${HOVLARK_WINEPREFIX:-}"
timeout=""
desktop_name="Hovlark"
desktop_size="1024x768"
xvfb_screen="1280x1024x24"
delay=3
screenshot=""
gtest_xml=""
timeout_screenshot=""
env_paths=()
may_skip=()
template=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    --prefix) need_value "$@"; prefix="$2"; shift 2 ;;
    --template) need_value "$@"; template="$2"; shift 2 ;;
    --timeout) need_value "$@"; timeout="$2"; shift 2 ;;
    --desktop) need_value "$@"; desktop_name="$2"; shift 2 ;;
    --size) need_value "$@"; desktop_size="$2"; shift 2 ;;
    --screen) need_value "$@"; xvfb_screen="$2"; shift 2 ;;
    --delay) need_value "$@"; delay="$2"; shift 2 ;;
    --screenshot) need_value "$@"; screenshot="$2"; shift 2 ;;
    --gtest-xml) need_value "$@"; gtest_xml="$2"; shift 2 ;;
    --timeout-screenshot) need_value "$@"; timeout_screenshot="$2"; shift 2 ;;
    --env-path) need_value "$@"; env_paths+=("$2"); shift 2 ;;
    --may-skip) need_value "$@"; may_skip+=("$2"); shift 2 ;;
    --display) mode=display; shift ;;
    --prepare) mode=prepare; shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) break ;;
  esac
done

if [[ -n "$screenshot" && "$mode" == prepare ]]; then die "--screenshot needs a program"; fi

program=""
program_args=()
if [[ "$mode" != prepare ]]; then
  [[ $# -ge 1 ]] || die "no program given (see --help)"
  program="$(realpath -e -- "$1" 2>/dev/null)" || die "program not found: $1"
  shift
  program_args=("$@")
fi

if [[ -z "$timeout" ]]; then
  if [[ "$mode" == display ]]; then timeout=0; else timeout=120; fi
fi
[[ "$timeout" =~ ^[0-9]+$ ]] || die "--timeout takes whole seconds: $timeout"
[[ "$delay" =~ ^[0-9]+([.][0-9]+)?$ ]] || die "--delay takes seconds: $delay"
[[ "$desktop_size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || die "--size takes WxH: $desktop_size"
[[ "$xvfb_screen" =~ ^[1-9][0-9]*x[1-9][0-9]*x[0-9]+$ ]] || die "--screen takes WxHxD: $xvfb_screen"
[[ "$desktop_name" =~ ^[A-Za-z0-9_.-]+$ ]] || die "--desktop takes a plain name: $desktop_name"

need_tools wine wineserver wineboot
[[ "$mode" == display ]] || need_tools Xvfb
[[ -z "$screenshot" ]] || need_tools import
if [[ -n "$timeout_screenshot" ]] && ! command -v import >/dev/null; then
  log "warning: import (ImageMagick) not found; no picture will be taken on a time-out"
  timeout_screenshot=""
fi

# Wine maps / to Z:, so every Unix path has a Windows name without asking Wine.
windows_path() {
  local p
  p="$(realpath -m -- "$1")"
  printf 'Z:%s' "${p//\//\\}"
}

# The default prefix belongs to the CMake build tree that holds the program.
find_build_tree() {
  local d
  d="$(dirname -- "$1")"
  while [[ "$d" != / ]]; do
    if [[ -f "$d/CMakeCache.txt" ]]; then
      printf '%s' "$d"
      return 0
    fi
    d="$(dirname -- "$d")"
  done
  return 1
}

if [[ -z "$prefix" ]]; then
  [[ -n "$program" ]] || die "--prepare needs --prefix (or HOVLARK_WINEPREFIX)"
  build_tree="$(find_build_tree "$program")" ||
    die "$program is not inside a CMake build tree; give --prefix or HOVLARK_WINEPREFIX"
  prefix="$build_tree/wineprefix"
fi
prefix="$(realpath -m -- "$prefix")"
[[ "$prefix" != / ]] || die "refusing to use / as the Wine prefix"
if [[ -n "$template" ]]; then
  template="$(realpath -m -- "$template")"
  [[ "$template" != "$prefix" && "$template" != / ]] || die "--template must be another directory"
fi

# ---------------------------------------------------------------------------------------------
# Environment of every Wine process started here

export WINEPREFIX="$prefix"
export WINEDEBUG="${HOVLARK_WINEDEBUG:--all}"
# No Mono or Gecko install dialogs; no menu entries or file associations in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine takes the ANSI code page from the locale: zh_CN.UTF-8 gives 936. Given to the Wine
# commands only, so that this script's own messages stay in the caller's language.
readonly -a WINE_LOCALE=(env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8)
unset WINEARCH WINESERVER WINELOADER
if [[ "$desktop_name" == none ]]; then
  export HOVLARK_WINE_DESKTOP="" HOVLARK_WINE_DESKTOP_SIZE=""
else
  export HOVLARK_WINE_DESKTOP="$desktop_name" HOVLARK_WINE_DESKTOP_SIZE="$desktop_size"
fi
for spec in "${env_paths[@]}"; do
  name="${spec%%=*}"
  [[ "$spec" == *=* && "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || die "--env-path takes NAME=PATH: $spec"
  export "$name=$(windows_path "${spec#*=}")"
done

if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  log "warning: locale zh_CN.UTF-8 is not generated (run scripts/setup.sh); the ANSI code page will not be 936"
fi

# ---------------------------------------------------------------------------------------------
# Cleanup: everything started here is ended by process id, plus whatever still runs in the prefix

workdir=""
xvfb_pid=""
server_pid=""
program_pid=""
waiting_pid=""
lock_held=""
cleaned=""

seconds_to_ms() {
  local whole="${1%%.*}" frac=""
  [[ "$1" == *.* ]] && frac="${1#*.}"
  frac="${frac}000"
  printf '%s' "$((10#$whole * 1000 + 10#${frac:0:3}))"
}

# Runs a command with its output to file $1, in the background, and waits for it: a signal
# then reaches our trap at once instead of after a long foreground command.
run_waiting() {
  local out="$1" status
  shift
  "$@" </dev/null >"$out" 2>&1 9>&- &
  waiting_pid=$!
  wait "$waiting_pid"
  status=$?
  waiting_pid=""
  return "$status"
}

# Waits up to $2 tenths of a second for process $1 to go away.
wait_gone() {
  local i
  for ((i = 0; i < $2; i++)); do
    pid_alive "$1" || return 0
    sleep 0.1
  done
  ! pid_alive "$1"
}

end_process() {
  local pid="$1"
  pid_alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null
  wait_gone "$pid" 30 || kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# Wine processes (loader, preloader, wineserver) of this prefix, whoever started them.
prefix_processes() {
  local exe dir
  while read -r exe; do
    dir="${exe%/exe}"
    grep -qzx -- "WINEPREFIX=$prefix" "$dir/environ" 2>/dev/null && printf '%s\n' "${dir#/proc/}"
  done < <(find /proc/[0-9]*/exe -maxdepth 0 -lname '*/wine*' 2>/dev/null)
}

stop_wine() {
  [[ -d "$prefix" ]] || return 0
  timeout -k 2 10 wineserver -k >/dev/null 2>&1
  timeout -k 2 10 wineserver -w >/dev/null 2>&1
  if [[ -n "$server_pid" ]]; then
    wait_gone "$server_pid" 30 || kill -KILL "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
  fi
  local left pid
  left="$(prefix_processes)"
  if [[ -n "$left" ]]; then
    log "killing Wine processes still running in $prefix: $(echo $left)"
    for pid in $left; do kill -KILL "$pid" 2>/dev/null; done
  fi
  return 0
}

stop_xvfb() {
  if [[ -n "$xvfb_pid" ]]; then
    end_process "$xvfb_pid"
    xvfb_pid=""
  fi
  rm -f -- "$prefix.xvfb-pid"
}

cleanup() {
  [[ -z "$cleaned" ]] || return 0
  cleaned=1
  if [[ -n "$waiting_pid" ]]; then
    end_process "$waiting_pid"
    waiting_pid=""
  fi
  if [[ -n "$program_pid" ]]; then
    end_process "$program_pid"
    program_pid=""
  fi
  if [[ -n "$lock_held" ]]; then
    stop_wine
    stop_xvfb
  fi
  [[ -z "$workdir" ]] || rm -rf -- "$workdir"
}

trap_signals

# ---------------------------------------------------------------------------------------------
# One run per prefix at a time. Long-lived children get the lock descriptor closed (9>&-), so a
# leftover process can never keep the prefix locked.

mkdir -p -- "$(dirname -- "$prefix")" || die "cannot create $(dirname -- "$prefix")"
exec 9>"$prefix.lock" || die "cannot open $prefix.lock"
lock_wait=$((timeout > 0 ? timeout : 600))
# A short grace period first: a run that was just killed may leave a child for a moment.
if ! flock -w 2 9; then
  log "another run is using $prefix; waiting up to ${lock_wait}s"
  flock -w "$lock_wait" 9 || die "$prefix is still in use after ${lock_wait}s"
fi
lock_held=1

# Scratch files of this run (X authority, logs), beside the prefix and under its lock, so that
# a run killed outright leaves nothing behind that the next one does not clear.
workdir="$prefix.run"
rm -rf -- "$workdir"
(umask 077 && mkdir -p -- "$workdir") || die "cannot create $workdir"

# A run killed outright (SIGKILL from a test driver) could not clean up; do it now.
if [[ -f "$prefix.xvfb-pid" ]]; then
  stale="$(<"$prefix.xvfb-pid")"
  if [[ "$stale" =~ ^[0-9]+$ ]] && [[ "$(readlink "/proc/$stale/exe" 2>/dev/null)" == */Xvfb ]]; then
    log "ending Xvfb $stale left by an earlier run"
    kill -TERM "$stale" 2>/dev/null
    wait_gone "$stale" 30 || kill -KILL "$stale" 2>/dev/null
  fi
  rm -f -- "$prefix.xvfb-pid"
fi
[[ -z "$(prefix_processes)" ]] || { log "ending Wine processes left by an earlier run"; stop_wine; }

# ---------------------------------------------------------------------------------------------
# Display

have_wine32() { [[ -x /usr/lib/wine/wine || -d /usr/lib/i386-linux-gnu/wine/i386-windows ]]; }

# Debian's Wine does not look into its own font directory (package fonts-wine); without
# Marlett, for one, caption buttons show letters instead of symbols.
readonly WINE_FONTS=/usr/share/wine/fonts
wine_fonts() { compgen -G "$WINE_FONTS/*.[tTfF][tToO][fFnN]"; }

prefix_signature() {
  printf 'format=%s wine=%s wow64=%s fonts=%s\n' "$PREFIX_FORMAT" "$(wine --version 2>/dev/null)" \
    "$(have_wine32 && echo yes || echo no)" "$(wine_fonts | wc -l)"
}

prefix_is_current() {
  [[ -f "$prefix/.hovlark-prefix" && -f "$prefix/system.reg" ]] || return 1
  [[ "$(<"$prefix/.hovlark-prefix")" == "$(prefix_signature)" ]] || return 1
  # A prefix made before wine32 was installed cannot run 32-bit programs.
  ! have_wine32 || [[ -e "$prefix/drive_c/windows/syswow64/kernel32.dll" ]]
}

# A copy of the template prefix, prepared by a run of this script of its own (under the
# template's lock). Only the system DLLs, which nothing writes, stay shared with the template as
# hard links; everything else (the registry first) is the copy's own.
copy_template() {
  local started=$SECONDS copy="$prefix.copy" file
  # Another run may be making it: wait as long as making one may take.
  bash "${BASH_SOURCE[0]}" --prepare --prefix "$template" --timeout 600 </dev/null 9>&- ||
    die "could not prepare the template prefix $template"
  if [[ -e "$prefix" ]]; then
    if [[ -n "$(ls -A -- "$prefix" 2>/dev/null)" && ! -f "$prefix/system.reg" && ! -f "$prefix/.hovlark-prefix" ]]; then
      die "$prefix exists and is not a Wine prefix; refusing to replace it"
    fi
    rm -rf -- "$prefix" || die "cannot remove $prefix"
  fi
  log "copying Wine prefix $template to $prefix"
  rm -rf -- "$copy"
  exec 8>"$template.lock" || die "cannot open $template.lock"
  flock -w 600 8 || die "$template is still in use after 600s"
  # Hard links need one file system; elsewhere a whole copy.
  cp -al -- "$template" "$copy" 2>/dev/null || { rm -rf -- "$copy"; cp -a -- "$template" "$copy"; } ||
    die "cannot copy $template"
  exec 8>&-
  while IFS= read -r -d '' file; do
    cp -p -- "$file" "$file.unshared" && mv -f -- "$file.unshared" "$file" || die "cannot copy $file"
  done < <(find "$copy" -type f -links +1 -not -path "$copy/drive_c/windows/system32/*" \
             -not -path "$copy/drive_c/windows/syswow64/*" -print0)
  rm -f -- "$copy/.hovlark-desktop"
  mv -- "$copy" "$prefix" || die "cannot move $copy to $prefix"
  prefix_is_current || die "the copy of $template is not a current prefix"
  log "Wine prefix ready in $((SECONDS - started))s"
}

if [[ "$mode" == prepare && -n "$template" ]]; then
  prefix_is_current || copy_template
  log "Wine prefix $prefix is ready"
  exit 0
fi

if [[ "$mode" == prepare ]] && prefix_is_current; then
  log "Wine prefix $prefix is ready"
  exit 0
fi

if [[ "$mode" == display ]]; then
  [[ -n "${DISPLAY:-}" ]] || die "--display needs DISPLAY to be set"
else
  start_xvfb
  # For the next run on this prefix, should this one be killed before it cleans up.
  printf '%s\n' "$xvfb_pid" >"$prefix.xvfb-pid"
fi

# ---------------------------------------------------------------------------------------------
# Prefix

create_prefix() {
  local started=$SECONDS
  if [[ -e "$prefix" ]]; then
    if [[ -n "$(ls -A -- "$prefix" 2>/dev/null)" && ! -f "$prefix/system.reg" && ! -f "$prefix/.hovlark-prefix" ]]; then
      die "$prefix exists and is not a Wine prefix; refusing to replace it"
    fi
    log "replacing stale Wine prefix $prefix"
    rm -rf -- "$prefix" || die "cannot remove $prefix"
  fi
  log "creating Wine prefix $prefix"
  # 64-bit prefix: with wine32 installed it runs i686 programs too.
  if ! run_waiting "$workdir/wineboot.log" "${WINE_LOCALE[@]}" WINEARCH=win64 timeout -k 5 300 wineboot -i; then
    sed 's/^/  wineboot: /' "$workdir/wineboot.log" >&2
    die "wineboot -i failed"
  fi
  run_waiting /dev/null timeout -k 5 120 wineserver -w || die "wineserver did not finish setting up the prefix"

  local font
  while read -r font; do
    ln -sf -- "$font" "$prefix/drive_c/windows/Fonts/" || die "cannot link $font into the prefix"
  done < <(wine_fonts)

  # No crash dialog: a crashing program prints a backtrace and ends.
  cat >"$workdir/prefix.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
EOF
  run_waiting /dev/null "${WINE_LOCALE[@]}" timeout -k 5 120 wine regedit /S "$(windows_path "$workdir/prefix.reg")" ||
    die "could not configure the Wine prefix"
  run_waiting /dev/null timeout -k 5 120 wineserver -w || die "wineserver did not finish configuring the prefix"
  if have_wine32; then
    if [[ ! -e "$prefix/drive_c/windows/syswow64/kernel32.dll" ]]; then
      sed 's/^/  wineboot: /' "$workdir/wineboot.log" >&2
      die "the new prefix has no 32-bit part although wine32 is installed"
    fi
  else
    log "warning: wine32 is not installed; this prefix cannot run 32-bit programs"
  fi
  rm -f -- "$prefix/.hovlark-desktop"
  prefix_signature >"$prefix/.hovlark-prefix"
  log "Wine prefix ready in $((SECONDS - started))s"
}

if ! prefix_is_current; then
  if [[ -n "$template" ]]; then copy_template; else create_prefix; fi
fi

if [[ "$mode" == prepare ]]; then
  log "Wine prefix $prefix is ready"
  exit 0
fi

# i686 programs need wine32 (the prefix was made with it when it is installed).
pe_machine() {
  local offset
  offset="$(od -An -tu4 -j60 -N4 -- "$1" 2>/dev/null | tr -d ' ')"
  [[ "$offset" =~ ^[0-9]+$ ]] || return 1
  od -An -tx2 -j$((offset + 4)) -N2 -- "$1" 2>/dev/null | tr -d ' '
}
if [[ "$(pe_machine "$program")" == 014c ]] && ! have_wine32; then
  die "$program is a 32-bit program and wine32 is not installed; run scripts/setup.sh"
fi

# ---------------------------------------------------------------------------------------------
# Wine session: our own wineserver, so that it is known by process id and outlives no run

WINESERVER_BIN="$(command -v wineserver)"
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver32; do
  if [[ -x "$candidate" ]]; then WINESERVER_BIN="$candidate"; break; fi
done
"$WINESERVER_BIN" -f -p </dev/null >"$workdir/wineserver.log" 2>&1 9>&- &
server_pid=$!
# Wait until it holds the prefix's server lock and has its socket; a wine process started
# earlier would race to start a server of its own (harmless, but then not ours to know).
server_ready() {
  local fd lock="" sock=""
  for fd in /proc/"$server_pid"/fd/*; do
    case "$(readlink "$fd" 2>/dev/null)" in
      */server-*/lock) lock=1 ;;
      socket:*) sock=1 ;;
    esac
  done
  [[ -n "$lock" && -n "$sock" ]]
}
for ((i = 0; i < 100; i++)); do
  server_ready && break
  pid_alive "$server_pid" || break
  sleep 0.05
done
pid_alive "$server_pid" || die "wineserver did not start: $(cat "$workdir/wineserver.log")"

# The virtual desktop that every process of this prefix joins.
want_desktop="$desktop_name,$desktop_size"
if [[ "$(cat "$prefix/.hovlark-desktop" 2>/dev/null)" != "$want_desktop" ]]; then
  if [[ "$desktop_name" == none ]]; then
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"=-\n' >"$workdir/desktop.reg"
  else
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"="%s"\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"%s"="%s"\n' \
      "$desktop_name" "$desktop_name" "$desktop_size" >"$workdir/desktop.reg"
  fi
  run_waiting /dev/null "${WINE_LOCALE[@]}" timeout -k 5 60 wine regedit /S "$(windows_path "$workdir/desktop.reg")" ||
    die "could not set up the virtual desktop"
  printf '%s' "$want_desktop" >"$prefix/.hovlark-desktop"
fi

# ---------------------------------------------------------------------------------------------
# The program

take_screenshot() {
  local out="$1" geometry=()
  mkdir -p -- "$(dirname -- "$out")"
  if [[ "$desktop_name" != none ]] && command -v xwininfo >/dev/null; then
    # Only the virtual desktop, not the rest of the X screen around it.
    local info w h x y
    info="$(xwininfo -name "$desktop_name - Wine desktop" 2>/dev/null)"
    w="$(sed -n 's/^ *Width: *//p' <<<"$info")"
    h="$(sed -n 's/^ *Height: *//p' <<<"$info")"
    x="$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")"
    [[ -n "$w" && -n "$h" && -n "$x" && -n "$y" ]] && geometry=(-crop "${w}x${h}+${x}+${y}" +repage)
  fi
  import -display "$DISPLAY" -window root "${geometry[@]}" "$out"
}

if [[ -n "$gtest_xml" ]]; then
  gtest_xml="$(realpath -m -- "$gtest_xml")"
  mkdir -p -- "$(dirname -- "$gtest_xml")"
  rm -f -- "$gtest_xml"
  program_args+=("--gtest_output=xml:$(windows_path "$gtest_xml")")
fi

if [[ "$mode" == display ]]; then
  "${WINE_LOCALE[@]}" wine "$program" "${program_args[@]}" 9>&- &
else
  "${WINE_LOCALE[@]}" wine "$program" "${program_args[@]}" </dev/null 9>&- &
fi
program_pid=$!
started=$SECONDS

# Waits for the program, at most $1 milliseconds (0: no limit). Sets status; returns 1 on
# time-out. Polls instead of a blocking wait so that the time limit needs no helper process.
wait_program() {
  local limit="$1" deadline
  deadline=$(($(now_ms) + limit))
  while pid_alive "$program_pid"; do
    if ((limit > 0 && $(now_ms) >= deadline)); then
      return 1
    fi
    sleep 0.1
  done
  wait "$program_pid"
  status=$?
  program_pid=""
  return 0
}

status=""
if [[ -n "$screenshot" ]]; then
  if wait_program "$(seconds_to_ms "$delay")"; then
    log "program ended with exit code $status before the screenshot was taken"
  fi
  if take_screenshot "$screenshot"; then
    log "screenshot saved to $screenshot"
  else
    log "screenshot failed"
    exit 1
  fi
  [[ -z "$status" || "$status" == 0 ]] || exit "$status"
  exit 0
fi

if ! wait_program "$((timeout * 1000))"; then
  log "timed out after ${timeout}s; ending the program and everything in its desktop"
  if [[ -n "$timeout_screenshot" ]]; then
    take_screenshot "$timeout_screenshot" && log "screen at the time-out saved to $timeout_screenshot"
  fi
  exit 124
fi
log "program ended after $((SECONDS - started))s with exit code $status"

if [[ -n "$gtest_xml" ]]; then
  # The report guards against a lost or wrong exit code: it must exist and show no failure.
  if [[ ! -s "$gtest_xml" ]]; then
    log "the program wrote no test report ($gtest_xml)"
    [[ "$status" != 0 ]] || status=1
  else
    # Read with an XML parser: the totals of <testsuites>, then "Suite.Name result" for each
    # test case that ran.
    verdict="$(python3 - "$gtest_xml" <<'PY'
import sys
import xml.etree.ElementTree as ET

try:
    root = ET.parse(sys.argv[1]).getroot()
except (ET.ParseError, OSError):
    sys.exit(0)
if root.tag != "testsuites":
    sys.exit(0)
print(root.get("tests", ""), root.get("failures", ""), root.get("errors", ""))
for case in root.iter("testcase"):
    if case.get("status") == "run":
        print(f"{case.get('classname')}.{case.get('name')} {case.get('result', 'completed')}")
PY
)" || verdict=""
    read -r tests failures errors <<<"${verdict%%$'\n'*}" || true
    ran=""
    [[ "$verdict" != *$'\n'* ]] || ran="${verdict#*$'\n'}"
    for n in tests failures errors; do [[ "${!n:-}" =~ ^[0-9]+$ ]] || printf -v "$n" '%s' ""; done
    if [[ -z "$tests" || -z "$failures" || -z "$errors" ]]; then
      log "the test report $gtest_xml is unreadable"
      [[ "$status" != 0 ]] || status=1
    elif ((failures + errors > 0)); then
      log "the test report shows $failures failure(s) and $errors error(s)"
      [[ "$status" != 0 ]] || status=1
    elif [[ -z "$ran" ]]; then
      log "the test report shows no test that ran"
      [[ "$status" != 0 ]] || status=1
    fi
    # A skipped test proves nothing: it fails the run unless it is one that may skip.
    while read -r name result; do
      [[ "$result" == skipped ]] || continue
      allowed=""
      for t in "${may_skip[@]}"; do [[ "$t" == "$name" ]] && allowed=1; done
      if [[ -n "$allowed" ]]; then
        log "skipped as intended: $name"
      else
        log "skipped $name: a test that skips fails the run (see --may-skip)"
        [[ "$status" != 0 ]] || status=1
      fi
    done <<<"$ran"
  fi
fi

exit "$status"
}
