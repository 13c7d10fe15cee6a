#!/usr/bin/env bash
# Runs a command in a GNOME Wayland session of its own: a private system bus, a D-Bus session
# with the accessibility bus, a headless GNOME Shell (on a virtual monitor, with Xwayland) with
# the extensions given, then the command. Ends everything it started when the command is done,
# the run times out or the script is interrupted.
#
#   gnome-harness.sh [--timeout S] [options] -- COMMAND [ARGS...]

# The whole script is one compound command, read completely before it runs: editing the file
# cannot derail runs that are already going.
{

set -uo pipefail

readonly ME="gnome-harness"
readonly AT_SPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher
readonly SOCKET=wayland-hovlark
readonly TEST_NAME=org.hovlark.ShellTest

usage() {
  cat <<'EOF'
Usage:
  gnome-harness.sh [options] [--] COMMAND [ARGS...]
      Run COMMAND in a private headless GNOME Shell session; exit with its exit code (124 on a
      time-out).

Options:
  --timeout S           Give up after S seconds, ending everything (default 120; 0 = never).
  --size WxH            The virtual monitor (default 1280x800).
  --extensions DIR      The built extensions: DIR/imports/UUID/ for GNOME 43 and 44,
                        DIR/module/UUID/ for GNOME 45 and later (required).
  --test-extension UUID The test bed's own extension (input, a look inside the Shell), installed
                        and enabled; the session is ready once it serves (required).
  --enable UUID         Another extension of DIR to install and enable before the Shell starts.
  --install UUID        Another extension of DIR to install but leave disabled.
  --other-form          Install the extensions of --enable and --install in the form this Shell
                        does not load (an extension built for another GNOME); the test
                        extension keeps its own.
  --root DIR            Run the Shell (and Xwayland) from the system root DIR, a newer Debian
                        made by scripts/debian13-root.sh: its mount namespace binds /proc, /sys,
                        /dev and /tmp into DIR and the Shell runs chrooted there. Needs root.
  --debian13            --root with the Debian 13 root of scripts/debian13-root.sh (GNOME 48),
                        made first when needed.
  -h, --help            This text.

The command starts once the Shell has started, its test extension serves on the session bus
(org.hovlark.ShellTest) with the overview hidden, and Xwayland takes clients. It sees
WAYLAND_DISPLAY and DISPLAY of that session, XAUTHORITY, XDG_SESSION_TYPE=wayland,
XDG_CURRENT_DESKTOP=GNOME, DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS of buses of its
own, a private HOME, XDG_RUNTIME_DIR and XDG configuration, data, cache and state folders,
HOVLARK_GNOME_HARNESS=1, HOVLARK_GNOME_WORKDIR (a folder private to the run, the Shell's log in
shell.log), HOVLARK_GNOME_FORM (imports or module: the form of extension this Shell loads) and
HOVLARK_GNOME_RUN, a token that every process of the run carries.
The Shell runs in a mount namespace of its own with a private /tmp/.X11-unix of mode 1777 (mutter
starts no Xwayland without one); clients outside reach Xwayland through its abstract socket.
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

# ---------------------------------------------------------------------------------------------
# Third stage, in the Shell's own mount namespace: a private /tmp/.X11-unix, then the Shell.

if [[ "${1:-}" == --shell-stage ]]; then
  size="$2" root="$3"
  dir="$HOVLARK_GNOME_WORKDIR/x11-unix"
  # A root sees this machine's /proc, /sys, /dev and /tmp (the session's folders and sockets
  # are in /tmp); nothing stays mounted once the Shell ends.
  if [[ -n "$root" ]]; then
    for shared in /proc /sys /dev /tmp; do
      mount --rbind "$shared" "$root$shared" || die "cannot bind $shared into $root"
    done
  fi
  mkdir -p "$root/tmp/.X11-unix" 2>/dev/null
  mount --bind "$dir" "$root/tmp/.X11-unix" || die "cannot bind a private /tmp/.X11-unix"
  shell=(gnome-shell --headless --wayland --wayland-display="$SOCKET" --virtual-monitor "$size")
  [[ -z "$root" ]] || exec chroot "$root" "${shell[@]}"
  exec "${shell[@]}"
fi

# ---------------------------------------------------------------------------------------------
# Second stage, run inside the D-Bus session: the accessibility bus, the Shell's settings and
# the Shell; wait until it serves, then become the command (so that its exit code is the
# session's).

test_extension_ready() {
  local reply
  # An extension that failed to load never serves: say why at once.
  if grep -q "JS ERROR: Extension $test_extension" "$HOVLARK_GNOME_WORKDIR/shell.log"; then
    log "the test extension failed; the Shell's log:"
    sed 's/^/  shell: /' "$HOVLARK_GNOME_WORKDIR/shell.log" >&2
    exit 125
  fi
  reply="$(dbus-send --session --print-reply=literal --dest="$TEST_NAME" /org/hovlark/ShellTest \
    org.hovlark.ShellTest.Eval \
    'string:return !Main.layoutManager._startingUp && !Main.overview.visible;' 2>/dev/null)"
  [[ "$reply" == *true* ]]
}

x11_display_in_log() { grep -q 'Using public X11 display :[0-9]*' "$HOVLARK_GNOME_WORKDIR/shell.log"; }

# As a list of GVariant text: ['a', 'b'].
gvariant_strings() {
  local out="" item
  for item in "$@"; do out+="${out:+, }'$item'"; done
  printf '[%s]' "$out"
}

if [[ "${1:-}" == --session-stage ]]; then
  pid_file="$2" size="$3" enabled="$4" root="$5"
  shift 5
  test_extension="${enabled%% *}"
  work="$HOVLARK_GNOME_WORKDIR"
  "$AT_SPI_LAUNCHER" --launch-immediately </dev/null >/dev/null 2>"$work/at-spi.log" &
  launcher=$!
  wait_for 20000 "$launcher" "the accessibility bus" has_bus_name org.a11y.Bus
  case $? in
    0) ;;
    2) log "the accessibility bus launcher ended: $(cat "$work/at-spi.log")"; exit 125 ;;
    *) exit 125 ;;
  esac

  # Read at start: extensions listed here load with the Shell. No welcome tour. New windows in
  # the middle of the screen, where the tests expect them, not in the first free corner. No
  # animations: a window still growing into place takes no clicks where it will be.
  read -r -a uuids <<<"$enabled"
  gsettings set org.gnome.shell enabled-extensions "$(gvariant_strings "${uuids[@]}")" &&
    gsettings set org.gnome.shell disable-user-extensions false &&
    gsettings set org.gnome.shell welcome-dialog-last-shown-version '999' &&
    gsettings set org.gnome.mutter center-new-windows true &&
    gsettings set org.gnome.desktop.interface enable-animations false ||
    die "cannot write the Shell's settings"

  unshare --mount --propagation private -- "$BASH" "${BASH_SOURCE[0]}" --shell-stage "$size" \
    "$root" </dev/null >"$work/shell.log" 2>&1 &
  shell_pid=$!
  shell_ended() {
    log "GNOME Shell ended before the session was ready; its log:"
    sed 's/^/  shell: /' "$work/shell.log" >&2
    exit 125
  }
  wait_for 30000 "$shell_pid" "GNOME Shell's X11 display" x11_display_in_log
  case $? in 0) ;; 2) shell_ended ;; *) exit 125 ;; esac
  wait_for 30000 "$shell_pid" "the test extension" test_extension_ready
  case $? in 0) ;; 2) shell_ended ;; *) sed 's/^/  shell: /' "$work/shell.log" >&2; exit 125 ;; esac

  display="$(grep -o 'Using public X11 display :[0-9]*' "$work/shell.log" | head -n 1)"
  export DISPLAY="${display##* }"
  cookies=("$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*)
  [[ -f "${cookies[0]}" ]] || die "no Xwayland cookie in $XDG_RUNTIME_DIR"
  export XAUTHORITY="${cookies[0]}" WAYLAND_DISPLAY="$SOCKET"
  # Xwayland starts when its first client comes: this one.
  wait_for 30000 "$shell_pid" "Xwayland" xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
  case $? in 0) ;; 2) shell_ended ;; *) exit 125 ;; esac
  printf '%s\n' "$$" >"$pid_file"
  exec "$@"
fi

# ---------------------------------------------------------------------------------------------
# Options

timeout=120
size="1280x800"
extensions=""
test_extension=""
enable=()
install=()
root=""
other_form=""

while [[ $# -gt 0 ]]; do
  case "$1" in
    --timeout) need_value "$@"; timeout="$2"; shift 2 ;;
    --size) need_value "$@"; size="$2"; shift 2 ;;
    --extensions) need_value "$@"; extensions="$2"; shift 2 ;;
    --test-extension) need_value "$@"; test_extension="$2"; shift 2 ;;
    --enable) need_value "$@"; enable+=("$2"); shift 2 ;;
    --install) need_value "$@"; install+=("$2"); shift 2 ;;
    --other-form) other_form=1; shift ;;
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
[[ -n "$extensions" && -n "$test_extension" ]] || die "--extensions and --test-extension are required"

need_tools dbus-run-session dbus-send dbus-daemon gsettings unshare xdpyinfo
[[ -x "$AT_SPI_LAUNCHER" ]] || die "$AT_SPI_LAUNCHER not found; run scripts/setup.sh"
for file in "$root/usr/bin/gnome-shell" "$root/usr/bin/Xwayland"; do
  [[ -x "$file" ]] || die "$file not found; run scripts/setup.sh${root:+ and scripts/debian13-root.sh}"
done
if [[ -n "$root" ]]; then
  need_tools chroot
  ((EUID == 0)) || die "--root needs root, for the mount namespace and chroot"
fi

# GNOME 45 and later load only ES modules; 43 and 44 only the older scripts.
if [[ -n "$root" ]]; then
  version="$(chroot "$root" gnome-shell --version 2>/dev/null)" || die "$root's gnome-shell does not run"
else
  version="$(gnome-shell --version 2>/dev/null)" || die "gnome-shell does not run"
fi
major="${version##* }"
major="${major%%.*}"
[[ "$major" =~ ^[0-9]+$ ]] || die "cannot tell the version of \"$version\""
if ((major >= 45)); then form=module other=imports; else form=imports other=module; fi
[[ -z "$other_form" ]] || other_form="$other"
[[ -f "$extensions/$form/$test_extension/metadata.json" ]] ||
  die "no extension $test_extension built for GNOME $major in $extensions/$form"
for uuid in "${enable[@]}" "${install[@]}"; do
  [[ -f "$extensions/${other_form:-$form}/$uuid/metadata.json" ]] ||
    die "no extension $uuid built in $extensions/${other_form:-$form}"
done

# ---------------------------------------------------------------------------------------------
# Cleanup. Every process started here carries a token of this run in its environment (the
# Shell, Xwayland and the D-Bus services started on demand inherit it), so the ones that detach
# from us are found too. They are ended by process id.

token="$$.$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
workdir=""
cleaned=""

run_processes() { marked_processes "HOVLARK_GNOME_RUN=$token"; }

cleanup() {
  [[ -z "$cleaned" ]] || return 0
  cleaned=1
  end_run_processes
  [[ -z "$workdir" ]] || rm -rf -- "$workdir"
}

trap_signals

workdir="$(mktemp -d "${TMPDIR:-/tmp}/gnome-harness.XXXXXXXX")" || die "cannot create a work directory"
chmod 700 "$workdir"
(umask 0 && mkdir -m 1777 "$workdir/x11-unix") || die "cannot create the private X socket folder"

# The environment of the session. Nothing of the caller's desktop leaks in: its displays, its
# buses, its settings.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY WAYLAND_SOCKET SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS \
  DBUS_SYSTEM_BUS_ADDRESS NO_AT_BRIDGE GDK_BACKEND QT_QPA_PLATFORM GDK_SCALE GDK_DPI_SCALE \
  XDG_SESSION_ID XDG_SEAT GSETTINGS_BACKEND
export HOVLARK_GNOME_HARNESS=1
export HOVLARK_GNOME_WORKDIR="$workdir"
export HOVLARK_GNOME_FORM="$form"
export HOME="$workdir/home"
export XDG_RUNTIME_DIR="$workdir/runtime"
export XDG_CONFIG_HOME="$workdir/config" XDG_DATA_HOME="$workdir/data"
export XDG_CACHE_HOME="$workdir/cache" XDG_STATE_HOME="$workdir/state"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome
export GNOME_SHELL_SESSION_MODE=user
(umask 077 && mkdir -p -- "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" \
  "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME/gnome-shell/extensions") ||
  die "cannot create the session's folders"
cp -r -- "$extensions/$form/$test_extension" "$XDG_DATA_HOME/gnome-shell/extensions/" ||
  die "cannot install the extension $test_extension"
for uuid in "${enable[@]}" "${install[@]}"; do
  cp -r -- "$extensions/${other_form:-$form}/$uuid" "$XDG_DATA_HOME/gnome-shell/extensions/" ||
    die "cannot install the extension $uuid"
done

# ---------------------------------------------------------------------------------------------
# A system bus of its own: the Shell needs one, and asks it for services that are not there.

system_socket="$workdir/system_bus_socket"
env HOVLARK_GNOME_RUN="$token" dbus-daemon --session --nofork --nopidfile \
  --address="unix:path=$system_socket" </dev/null >"$workdir/system-bus.log" 2>&1 &
system_pid=$!
wait_for 10000 "$system_pid" "the system bus" test -S "$system_socket"
case $? in 0) ;; 2) die "the system bus ended: $(cat "$workdir/system-bus.log")" ;; *) exit 125 ;; esac
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$system_socket"

# ---------------------------------------------------------------------------------------------
# The command, in a D-Bus session of its own

command_pid_file="$workdir/command.pid"
env HOVLARK_GNOME_RUN="$token" dbus-run-session -- \
  "$BASH" "${BASH_SOURCE[0]}" --session-stage "$command_pid_file" "$size" \
  "$test_extension ${enable[*]}" "$root" "$@" </dev/null &
session_pid=$!
started=$(now_ms)

deadline=0
((timeout == 0)) || deadline=$((started + timeout * 1000))
while pid_alive "$session_pid"; do
  if ((deadline != 0 && $(now_ms) >= deadline)); then
    log "timed out after ${timeout}s; ending everything. The end of the Shell's log:"
    tail -n 20 -- "$workdir/shell.log" 2>/dev/null | sed 's/^/  shell: /' >&2
    exit 124
  fi
  sleep 0.05
done
wait "$session_pid"
exit $?
}
