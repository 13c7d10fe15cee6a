#!/usr/bin/env bash
# Runs a command in a KDE Plasma-like Wayland session of its own: a D-Bus session with the
# accessibility bus, a headless KWin (kwin_wayland on a virtual output, with Xwayland and its
# global shortcuts service), then the command. Ends everything it started when the command is
# done, the run times out or the script is interrupted.
#
#   kwin-harness.sh [--timeout S] [options] -- COMMAND [ARGS...]

# The whole script is one compound command, read completely before it runs: editing the file
# cannot derail runs that are already going.
{

set -uo pipefail

readonly ME="kwin-harness"
readonly AT_SPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher
readonly KWIN=/usr/bin/kwin_wayland
readonly SOCKET=wayland-hovlark

usage() {
  cat <<'EOF'
Usage:
  kwin-harness.sh [options] [--] COMMAND [ARGS...]
      Run COMMAND in a private headless KWin session; exit with its exit code (124 on a
      time-out).

Options:
  --timeout S           Give up after S seconds, ending everything (default 120; 0 = never).
  --size WxH            The virtual screen (default 1024x768).
  --root DIR            Run KWin (and Xwayland) from the system root DIR, a newer Debian made
                        by scripts/debian13-root.sh: a private mount namespace binds /proc,
                        /sys, /dev and /tmp into it, so that programs here reach that KWin, its
                        Xwayland and the session bus through the shared /tmp.
  -h, --help            This text.

The command starts once KWin has its Wayland socket, its names on the session bus (org.kde.KWin,
org.kde.kglobalaccel) and a working Xwayland display. It sees WAYLAND_DISPLAY and DISPLAY of
that session, XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=KDE, DBUS_SESSION_BUS_ADDRESS of a
session bus of its own on which KWin and the accessibility bus run, a private XDG_RUNTIME_DIR
and private XDG configuration, data, cache and state folders (KWin and its shortcut service keep
their settings there; the keyboard has two layouts, US and German), HOVLARK_KWIN_HARNESS=1, HOVLARK_KWIN_WORKDIR (a folder private to the
run, KWin's log in kwin.log) and HOVLARK_KWIN_RUN, a token that every process of the run
carries (KWin and Xwayland included). KWin offers its fake-input protocol to any client of the
session (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1).
Exit codes: the command's own; 124 on a time-out; 125 when the harness itself failed; 128+N
when the harness was ended by signal N.
EOF
}

# shellcheck source=lib/harness-common.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib/harness-common.sh" || exit 125

has_bus_name() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

# ---------------------------------------------------------------------------------------------
# Second stage, run inside the D-Bus session: start the accessibility bus and KWin, wait until
# both serve, then become the command (so that its exit code is the session's).

# Waits until "$@" succeeds, for at most $1 ms while process $2 lives; names $3 on failure.
wait_for() {
  local limit="$1" pid="$2" what="$3" deadline
  shift 3
  deadline=$(($(now_ms) + limit))
  until "$@"; do
    pid_alive "$pid" || return 2
    if (($(now_ms) >= deadline)); then
      log "$what did not come up within $((limit / 1000)) s"
      return 1
    fi
    sleep 0.05
  done
}

# A binary with a file capability cannot run where the sandbox forbids raising capabilities
# ("Operation not permitted"); Debian gives kwin_wayland cap_sys_resource (for its real-time
# thread), which a headless session can do without. A plain copy runs without it.
kwin_binary() {
  local err
  if err="$("$KWIN" --version 2>&1 >/dev/null)"; then
    printf '%s' "$KWIN"
  elif [[ "$err" == *"Operation not permitted"* ]] && cp -- "$KWIN" "$HOVLARK_KWIN_WORKDIR/kwin_wayland"; then
    printf '%s' "$HOVLARK_KWIN_WORKDIR/kwin_wayland"
  else
    log "$KWIN does not run: $err"
    return 1
  fi
}

# Runs "$@" inside the root $root (empty: here), in a mount namespace of its own, where the
# root sees this machine's /proc, /sys, /dev and /tmp; nothing stays mounted when it ends.
# The KDE session variables stay outside: with them, Qt 6 looks for Plasma's own platform
# theme, which a bare KWin lacks, and KWin 6.3 crashes at start.
in_root() {
  if [[ -z "$root" ]]; then
    "$@"
    return
  fi
  unshare --mount --propagation private -- "$BASH" -c '
    root="$1"; shift
    for dir in /proc /sys /dev /tmp; do
      mount --rbind "$dir" "$root$dir" || exit 125
    done
    exec chroot "$root" "$@"' in-root "$root" env -u KDE_FULL_SESSION -u KDE_SESSION_VERSION "$@"
}

if [[ "${1:-}" == --session-stage ]]; then
  pid_file="$2" size="$3" root="$4"
  shift 4
  work="$HOVLARK_KWIN_WORKDIR"
  "$AT_SPI_LAUNCHER" --launch-immediately </dev/null >/dev/null 2>"$work/at-spi.log" &
  launcher=$!
  wait_for 20000 "$launcher" "the accessibility bus" has_bus_name org.a11y.Bus
  case $? in
    0) ;;
    2) log "the accessibility bus launcher ended: $(cat "$work/at-spi.log")"; exit 125 ;;
    *) exit 125 ;;
  esac

  if [[ -n "$root" ]]; then
    kwin="$KWIN"  # the root's own, which may keep its capabilities
  else
    kwin="$(kwin_binary)" || exit 125
  fi
  # QPainter compositing needs no GPU. KWin starts the ready stage, a program of its session,
  # once both its Wayland socket and Xwayland take clients; it splits the line as a shell would.
  # The ready stage writes the display names of the session; it is a file of the work folder,
  # which a KWin in another root sees too.
  ready="$work/session.env"
  cat >"$work/ready-stage.sh" <<'EOF' || exit 125
{
  printf 'WAYLAND_DISPLAY=%s\n' "${WAYLAND_DISPLAY:-}"
  printf 'DISPLAY=%s\n' "${DISPLAY:-}"
  printf 'XAUTHORITY=%s\n' "${XAUTHORITY:-}"
} >"$1.part" && mv -- "$1.part" "$1"
EOF
  KWIN_COMPOSE=Q KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 LIBGL_ALWAYS_SOFTWARE=1 \
    in_root "$kwin" --virtual --width "${size%x*}" --height "${size#*x}" --xwayland \
    --socket "$SOCKET" --no-lockscreen \
    "/bin/sh '$work/ready-stage.sh' '$ready'" \
    </dev/null >"$work/kwin.log" 2>&1 &
  kwin_pid=$!
  kwin_ended() {
    log "KWin ended before the session was ready; its log:"
    sed 's/^/  kwin: /' "$work/kwin.log" >&2
    exit 125
  }
  wait_for 30000 "$kwin_pid" "Xwayland" test -s "$ready"
  case $? in 0) ;; 2) kwin_ended ;; *) exit 125 ;; esac
  while IFS='=' read -r name value; do
    [[ -z "$value" ]] || export "$name=$value"
  done <"$ready"
  [[ -n "${DISPLAY:-}" && "${WAYLAND_DISPLAY:-}" == "$SOCKET" ]] ||
    die "KWin gave its session WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-} DISPLAY=${DISPLAY:-}"
  for name in org.kde.KWin org.kde.kglobalaccel; do
    wait_for 20000 "$kwin_pid" "$name" has_bus_name "$name"
    case $? in 0) ;; 2) kwin_ended ;; *) exit 125 ;; esac
  done
  printf '%s\n' "$$" >"$pid_file"
  exec "$@"
fi

# ---------------------------------------------------------------------------------------------
# Options

timeout=120
size="1024x768"
root=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    --timeout) need_value "$@"; timeout="$2"; shift 2 ;;
    --size) need_value "$@"; size="$2"; shift 2 ;;
    --root) need_value "$@"; root="$2"; shift 2 ;;
    --debian13)
      root="$("$(dirname -- "${BASH_SOURCE[0]}")/debian13-root.sh")" || die "no Debian 13 root"
      shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) break ;;
  esac
done
[[ $# -ge 1 ]] || die "no command given (see --help)"
[[ "$timeout" =~ ^[0-9]+$ ]] || die "--timeout takes whole seconds: $timeout"
[[ "$size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || die "--size takes WxH: $size"

need_tools dbus-run-session dbus-send
for file in "$root$KWIN" "$root/usr/bin/Xwayland" "$AT_SPI_LAUNCHER"; do
  [[ -x "$file" ]] || die "$file not found; run scripts/setup.sh${root:+ and scripts/debian13-root.sh}"
done
if [[ -n "$root" ]]; then
  need_tools unshare chroot
  ((EUID == 0)) || die "--root needs root, for the mount namespace and chroot"
fi

# ---------------------------------------------------------------------------------------------
# Cleanup. Every process started here carries a token of this run in its environment (KWin,
# Xwayland and the D-Bus services started on demand inherit it), so the ones that detach from
# us are found too. They are ended by process id; KWin removes its sockets as it ends.

token="$$.$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
workdir=""
session_pid=""
cleaned=""

run_processes() { marked_processes "HOVLARK_KWIN_RUN=$token"; }

cleanup() {
  [[ -z "$cleaned" ]] || return 0
  cleaned=1
  end_run_processes
  [[ -z "$workdir" ]] || rm -rf -- "$workdir"
}

trap_signals

workdir="$(mktemp -d "${TMPDIR:-/tmp}/kwin-harness.XXXXXXXX")" || die "cannot create a work directory"
chmod 700 "$workdir"

# The environment of the session. Nothing of the caller's desktop leaks in: its displays, its
# buses, its settings.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY WAYLAND_SOCKET SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS \
  NO_AT_BRIDGE GDK_BACKEND QT_QPA_PLATFORM GDK_SCALE GDK_DPI_SCALE QT_SCALE_FACTOR
export HOVLARK_KWIN_HARNESS=1
export HOVLARK_KWIN_WORKDIR="$workdir"
export XDG_RUNTIME_DIR="$workdir/runtime"
export XDG_CONFIG_HOME="$workdir/config" XDG_DATA_HOME="$workdir/data"
export XDG_CACHE_HOME="$workdir/cache" XDG_STATE_HOME="$workdir/state"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE
export KDE_FULL_SESSION=true KDE_SESSION_VERSION=$([[ -n "$root" ]] && echo 6 || echo 5)
(umask 077 && mkdir -p -- "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" \
  "$XDG_CACHE_HOME" "$XDG_STATE_HOME") || die "cannot create the session's folders"
# Two keyboard layouts, US first and German second, which tests switch between through KWin's
# org.kde.keyboard interface (Xwayland's keymap follows).
printf '[Layout]\nLayoutList=us,de\nUse=true\n' >"$XDG_CONFIG_HOME/kxkbrc" ||
  die "cannot write the keyboard settings"

# ---------------------------------------------------------------------------------------------
# The command, in a D-Bus session of its own

command_pid_file="$workdir/command.pid"
env HOVLARK_KWIN_RUN="$token" dbus-run-session -- \
  "$BASH" "${BASH_SOURCE[0]}" --session-stage "$command_pid_file" "$size" "$root" "$@" </dev/null &
session_pid=$!
started=$(now_ms)

deadline=0
((timeout == 0)) || deadline=$((started + timeout * 1000))
while pid_alive "$session_pid"; do
  if ((deadline != 0 && $(now_ms) >= deadline)); then
    log "timed out after ${timeout}s; ending everything. The end of KWin's log:"
    tail -n 20 -- "$workdir/kwin.log" 2>/dev/null | sed 's/^/  kwin: /' >&2
    exit 124
  fi
  sleep 0.05
done
wait "$session_pid"
exit $?
}
