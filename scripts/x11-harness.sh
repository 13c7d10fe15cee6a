#!/usr/bin/env bash
# Runs a command on a private X display of its own, as a native X11 desktop would run it: Xvfb,
# a D-Bus session with the accessibility bus, a window manager (openbox unless --wm names
# another, none with --no-wm) with a minimal configuration of its own, then the command. Ends everything it started when the command is done, the run times out or the script
# is interrupted.
#
#   x11-harness.sh [--timeout S] [options] -- COMMAND [ARGS...]
#   x11-harness.sh --screenshot FILE [options] PROGRAM [ARGS...]

# The whole script is one compound command, read completely before it runs: editing the file
# cannot derail runs that are already going.
{

set -uo pipefail

readonly ME="x11-harness"
readonly AT_SPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher

usage() {
  cat <<'EOF'
Usage:
  x11-harness.sh [options] [--] COMMAND [ARGS...]
      Run COMMAND on a private display; exit with its exit code (124 on a time-out).
  x11-harness.sh --screenshot FILE [options] [--] PROGRAM [ARGS...]
      Start PROGRAM, wait until its window is mapped and drawn, save a picture of it (with the
      window manager's frame) to FILE, end everything.

Options:
  --timeout S           Give up after S seconds, ending everything (default 120; 0 = never).
  --timeout-screenshot FILE
                        On a time-out, save a picture of the whole screen to FILE (default:
                        x11-harness-timeout-PID.png in the temporary directory).
  --screen WxHxD        Xvfb screen (default 1280x1024x24).
  --wm NAME             The window manager: openbox (the default), xfwm4, kwin_x11, metacity,
                        fluxbox, i3 or icewm, each with a minimal private configuration (i3 lets
                        every window float; fluxbox tabs the windows of class hovlark-test-tab
                        into one frame).
  --no-wm               Start no window manager: the command starts its own when it wants one
                        (and may stop, continue or end it, to see how a program copes).
  -h, --help            This text.

The command sees DISPLAY and XAUTHORITY of the private display (no TCP, a cookie of its own),
GDK_BACKEND=x11, DBUS_SESSION_BUS_ADDRESS of a session bus of its own on which the
accessibility bus is already running, a private XDG_RUNTIME_DIR, HOVLARK_X11_HARNESS=1, and
HOVLARK_X11_RUN, a token that every process of the run carries (the X server included), and
HOVLARK_X11_WM, the window manager's name (empty with --no-wm).
Exit codes: the command's own; 124 on a time-out; 125 when the harness itself failed; 128+N
when the harness was ended by signal N.
EOF
}

# shellcheck source=lib/harness-common.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib/harness-common.sh" || exit 125

# ---------------------------------------------------------------------------------------------
# The window managers

# The window manager is ready once it has set _NET_SUPPORTING_WM_CHECK on the root window and
# the window it names carries the same property pointing to itself (EWMH).
wm_ready() {
  local check self
  check="$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null)" || return 1
  [[ "$check" =~ (0x[0-9a-f]+) ]] || return 1
  check="${BASH_REMATCH[1]}"
  self="$(xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null)" || return 1
  [[ "$self" =~ (0x[0-9a-f]+) ]] && ((BASH_REMATCH[1] == check))
}

readonly WINDOW_MANAGERS="openbox xfwm4 kwin_x11 metacity fluxbox i3 icewm"

# Starts the window manager $1 with a home and a configuration of its own in the run's
# directory, and waits until it manages the screen.
start_wm() {
  local name="$1" home="$HOVLARK_X11_WORKDIR/wm-home" log="$HOVLARK_X11_WORKDIR/wm.log"
  local deadline pid
  local -a command
  mkdir -p -- "$home/.config" "$home/.fluxbox" || die "cannot create $home"
  case "$name" in
    # The session manager support would only wait for a session manager that is not there.
    openbox) command=(openbox --sm-disable) ;;
    xfwm4) command=(xfwm4 --compositor=off --sm-client-disable) ;;
    kwin_x11) command=(env KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb kwin_x11) ;;
    metacity) command=(metacity --sm-disable --no-composite) ;;
    fluxbox)
      printf '%s\n' "[group]" " [app] (name=hovlark-test-tab)" "[end]" >"$home/.fluxbox/apps"
      printf '%s\n' "session.appsFile: $home/.fluxbox/apps" \
        "session.screen0.toolbar.visible: false" "session.screen0.workspaces: 1" \
        >"$home/.fluxbox/init"
      command=(fluxbox -rc "$home/.fluxbox/init")
      ;;
    i3)
      # Floating, as a stacking window manager places windows: tiled, no window would stay
      # where the tests put it. No bar, no key bindings.
      printf '%s\n' "# i3 config file (v4)" "font pango:monospace 8" \
        'for_window [class=".*"] floating enable' "focus_follows_mouse no" >"$home/i3.config"
      command=(i3 -c "$home/i3.config")
      ;;
    icewm)
      # No task bar: the tests want the bare desktop in a corner of the screen.
      mkdir -p -- "$home/.icewm" && printf '%s\n' "ShowTaskBar=0" >"$home/.icewm/preferences"
      command=(icewm)
      ;;
    *) die "unknown window manager $name (one of: $WINDOW_MANAGERS)" ;;
  esac
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "${command[@]}" </dev/null >"$log" 2>&1 &
  pid=$!
  deadline=$(($(now_ms) + 15000))
  until wm_ready; do
    if ! pid_alive "$pid"; then
      sed 's/^/  wm: /' "$log" >&2
      die "$name ended before it managed the screen"
    fi
    (($(now_ms) < deadline)) || die "$name did not set _NET_SUPPORTING_WM_CHECK within 15 s"
    sleep 0.05
  done
}

# ---------------------------------------------------------------------------------------------
# Second stage, run inside the D-Bus session: start the accessibility bus, wait until it has its
# name on the session bus, then become the command (so that its exit code is the session's).

if [[ "${1:-}" == --session-stage ]]; then
  pid_file="$2"
  shift 2
  "$AT_SPI_LAUNCHER" --launch-immediately </dev/null >/dev/null 2>"$HOVLARK_X11_WORKDIR/at-spi.log" &
  launcher=$!
  deadline=$(($(now_ms) + 20000))
  until dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true; do
    if ! kill -0 "$launcher" 2>/dev/null; then
      log "the accessibility bus launcher ended: $(cat "$HOVLARK_X11_WORKDIR/at-spi.log")"
      exit 125
    fi
    if (($(now_ms) >= deadline)); then
      log "the accessibility bus did not come up within 20 s"
      exit 125
    fi
    sleep 0.05
  done
  # Inside the session, so that a window manager that wants the session bus (xfwm4's settings,
  # KWin's services) finds this one and never starts a bus of its own.
  [[ -z "$HOVLARK_X11_WM" ]] || start_wm "$HOVLARK_X11_WM"
  printf '%s\n' "$$" >"$pid_file"
  exec "$@"
fi

# ---------------------------------------------------------------------------------------------
# Options

timeout=120
screenshot=""
timeout_screenshot=""
xvfb_screen="1280x1024x24"
wm=openbox

while [[ $# -gt 0 ]]; do
  case "$1" in
    --timeout) need_value "$@"; timeout="$2"; shift 2 ;;
    --screenshot) need_value "$@"; screenshot="$2"; shift 2 ;;
    --timeout-screenshot) need_value "$@"; timeout_screenshot="$2"; shift 2 ;;
    --screen) need_value "$@"; xvfb_screen="$2"; shift 2 ;;
    --wm) need_value "$@"; wm="$2"; shift 2 ;;
    --no-wm) wm=""; shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) break ;;
  esac
done
[[ $# -ge 1 ]] || die "no command given (see --help)"
[[ "$timeout" =~ ^[0-9]+$ ]] || die "--timeout takes whole seconds: $timeout"
[[ "$xvfb_screen" =~ ^[1-9][0-9]*x[1-9][0-9]*x[0-9]+$ ]] || die "--screen takes WxHxD: $xvfb_screen"
# The screenshot mode finds the program's window among the window manager's clients.
[[ -n "$wm" || -z "$screenshot" ]] || die "--screenshot needs the window manager (no --no-wm)"
[[ -z "$wm" || " $WINDOW_MANAGERS " == *" $wm "* ]] ||
  die "unknown window manager $wm (one of: $WINDOW_MANAGERS)"
if [[ -n "$screenshot" ]]; then
  screenshot="$(realpath -m -- "$screenshot")"
  [[ -x "$1" || -n "$(type -P -- "$1")" ]] || die "program not found: $1"
fi
[[ -z "$timeout_screenshot" ]] || timeout_screenshot="$(realpath -m -- "$timeout_screenshot")"

need_tools Xvfb xauth dbus-run-session dbus-send xprop xwininfo import
[[ -z "$wm" ]] || need_tools "$wm"
[[ -x "$AT_SPI_LAUNCHER" ]] || die "$AT_SPI_LAUNCHER not found; run scripts/setup.sh"

# ---------------------------------------------------------------------------------------------
# Cleanup. Every process started here carries a token of this run in its environment (D-Bus
# services started on demand inherit it from the bus daemon), so the ones that detach from us are
# found too. They are ended by process id: the command's processes first, then the window
# manager, then the display.

token="$$.$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
workdir=""
xvfb_pid=""
session_pid=""
cleaned=""

# Processes of this run other than the display (the window manager among them).
run_processes() { marked_processes "HOVLARK_X11_RUN=$token" "$xvfb_pid"; }

cleanup() {
  [[ -z "$cleaned" ]] || return 0
  cleaned=1
  end_run_processes
  [[ -z "$xvfb_pid" ]] || end_processes "$xvfb_pid"
  [[ -z "$workdir" ]] || rm -rf -- "$workdir"
}

trap_signals

workdir="$(mktemp -d "${TMPDIR:-/tmp}/x11-harness.XXXXXXXX")" || die "cannot create a work directory"
chmod 700 "$workdir"

# Runs a child of this run: marked with the token, input from /dev/null unless given.
spawn() { env HOVLARK_X11_RUN="$token" "$@" & }

# ---------------------------------------------------------------------------------------------
# Display

# The environment every client of the display gets.
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE GDK_SCALE GDK_DPI_SCALE
export GDK_BACKEND=x11
export HOVLARK_X11_HARNESS=1
export HOVLARK_X11_WORKDIR="$workdir"
export HOVLARK_X11_WM="$wm"
export XDG_RUNTIME_DIR="$workdir/runtime"
(umask 077 && mkdir -p -- "$XDG_RUNTIME_DIR") || die "cannot create $XDG_RUNTIME_DIR"

# Marked like every child of the run.
start_xvfb env HOVLARK_X11_RUN="$token"

# ---------------------------------------------------------------------------------------------
# The command, in a D-Bus session of its own

take_screenshot() {
  mkdir -p -- "$(dirname -- "$1")" && import -display "$DISPLAY" -window root "$@"
}

command_pid_file="$workdir/command.pid"
spawn dbus-run-session -- "$BASH" "${BASH_SOURCE[0]}" --session-stage "$command_pid_file" "$@" \
  </dev/null
session_pid=$!
started=$(now_ms)

# Waits for the session to end, at most until $1 (milliseconds, 0: no limit). Sets status;
# returns 1 on time-out.
status=""
wait_session() {
  local deadline="$1"
  while pid_alive "$session_pid"; do
    ((deadline == 0 || $(now_ms) < deadline)) || return 1
    sleep 0.05
  done
  wait "$session_pid"
  status=$?
  session_pid=""
  return 0
}

deadline=0
((timeout == 0)) || deadline=$((started + timeout * 1000))

on_timeout() {
  log "timed out after ${timeout}s; ending everything"
  [[ -n "$timeout_screenshot" ]] || timeout_screenshot="${TMPDIR:-/tmp}/x11-harness-timeout-$$.png"
  if take_screenshot "$timeout_screenshot"; then
    log "screen at the time-out saved to $timeout_screenshot"
  else
    log "could not save a picture of the screen"
  fi
  exit 124
}

if [[ -z "$screenshot" ]]; then
  wait_session "$deadline" || on_timeout
  exit "$status"
fi

# Screenshot mode: find the program's top-level window by _NET_WM_PID among the clients the
# window manager manages, wait until it is viewable and its picture stops changing, save it.

program_window() {
  local pid ids id
  [[ -s "$command_pid_file" ]] || return 1
  pid="$(<"$command_pid_file")"
  ids="$(xprop -root -notype _NET_CLIENT_LIST 2>/dev/null)" || return 1
  for id in $(grep -o '0x[0-9a-f]*' <<<"$ids"); do
    [[ "$(xprop -id "$id" -notype _NET_WM_PID 2>/dev/null)" =~ =\ *([0-9]+) ]] || continue
    ((BASH_REMATCH[1] == pid)) || continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    printf '%s' "$id"
    return 0
  done
  return 1
}

# The window with its frame: client rectangle widened by _NET_FRAME_EXTENTS.
frame_geometry() {
  local info x y w h l=0 r=0 t=0 b=0 extents
  info="$(xwininfo -id "$1" 2>/dev/null)" || return 1
  x="$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")"
  y="$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")"
  w="$(sed -n 's/^ *Width: *//p' <<<"$info")"
  h="$(sed -n 's/^ *Height: *//p' <<<"$info")"
  extents="$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null)"
  if [[ "$extents" =~ =\ *([0-9]+),\ *([0-9]+),\ *([0-9]+),\ *([0-9]+) ]]; then
    l="${BASH_REMATCH[1]}" r="${BASH_REMATCH[2]}" t="${BASH_REMATCH[3]}" b="${BASH_REMATCH[4]}"
  fi
  printf '%sx%s+%s+%s' "$((w + l + r))" "$((h + t + b))" "$((x - l))" "$((y - t))"
}

window=""
((deadline != 0)) || deadline=$((started + 120000))
until window="$(program_window)"; do
  if wait_session 1; then
    log "the program ended with exit code $status before its window was shown"
    exit "$((status == 0 ? 1 : status))"
  fi
  (($(now_ms) < deadline)) || on_timeout
  sleep 0.05
done

# Mapped is not yet drawn: take pictures until the window shows more than one colour (GTK has
# painted it) and two pictures in a row are the same (it has finished).
previous="" shot=0
while :; do
  geometry="$(frame_geometry "$window")" || die "the program's window went away"
  current="$workdir/shot-$((shot % 2)).ppm"
  import -display "$DISPLAY" -window "$window" "ppm:$workdir/client.ppm" 2>/dev/null &&
    import -display "$DISPLAY" -window root -crop "$geometry" +repage "ppm:$current" ||
    die "import failed"
  if [[ "$(convert "ppm:$workdir/client.ppm" -format '%k' info: 2>/dev/null)" -gt 1 ]] &&
    [[ -n "$previous" ]] && cmp -s -- "$previous" "$current"; then
    break
  fi
  previous="$current"
  shot=$((shot + 1))
  (($(now_ms) < deadline)) || on_timeout
  sleep 0.1
done
mkdir -p -- "$(dirname -- "$screenshot")" && convert "ppm:$current" "png:$screenshot" ||
  die "cannot write $screenshot"
log "screenshot saved to $screenshot"
exit 0
}
