#!/usr/bin/env bash
# Checks scripts/x11-harness.sh itself: what the command finds on its display, that its exit
# code comes back, that a time-out or a signal ends everything with a picture of the screen,
# that the screenshot mode waits for the program's window, and that --no-wm leaves the window
# manager to the command.
#   harness_selftest.sh HARNESS WORKDIR
# shellcheck source=../common/selftest.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../common/selftest.sh" || exit 1

# Remembers the display and the processes of a run, to check after it that none is left.
# (The X server of the run is the Xvfb that carries the run's token; the display number itself
# may be taken again at once by a test running beside this one.)
record_run='echo "$DISPLAY" >"$0/display"
  for pid in $(pgrep -x Xvfb); do
    grep -qzx "HOVLARK_X11_RUN=$HOVLARK_X11_RUN" /proc/$pid/environ && echo $pid
  done >"$0/xserver"
  (sleep 600 & echo $! >"$0/sleeper"; wait) &
  for pid in $(pgrep -f at-spi-bus-launcher); do
    grep -qzx "HOVLARK_X11_RUN=$HOVLARK_X11_RUN" /proc/$pid/environ && echo $pid
  done >"$0/launchers"'
nothing_left() {
  local what="$1" display pid
  display="$(cat "$work/display" 2>/dev/null)"
  [[ -n "$display" ]] || { fail "$what: the command did not run"; return; }
  [[ -s "$work/launchers" ]] || fail "$what: no accessibility bus launcher was found"
  [[ -s "$work/xserver" ]] || fail "$what: the X server's process was not found"
  for pid in $(cat "$work/xserver" "$work/sleeper" "$work/launchers" 2>/dev/null); do
    [[ ! -d /proc/$pid ]] || [[ "$(awk '{print $3}' /proc/$pid/stat)" == Z ]] ||
      fail "$what: process $pid still runs"
  done
}

echo "--- the command's display: an EWMH window manager with the above state, the accessibility bus"
"$harness" --timeout 60 -- sh -c '
  xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_ABOVE || { echo "no _NET_WM_STATE_ABOVE"; exit 1; }
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q true || { echo "no a11y bus"; exit 1; }
  [ "$GDK_BACKEND" = x11 ] || exit 1' || fail "the display is not set up"

echo "--- exit code of the command; everything ended after it"
"$harness" --timeout 60 -- sh -c "$record_run; exit 7" "$work"
status=$?
[[ $status == 7 ]] || fail "exit code $status instead of 7"
nothing_left "normal end"

echo "--- time-out: code 124, a picture of the screen, everything ended"
rm -f -- "$work"/{display,xserver,sleeper,launchers}
"$harness" --timeout 3 --timeout-screenshot "$work/timeout.png" -- sh -c "$record_run; sleep 600" "$work"
status=$?
[[ $status == 124 ]] || fail "exit code $status instead of 124 on a time-out"
[[ -s "$work/timeout.png" ]] || fail "no picture of the screen on a time-out"
nothing_left "time-out"

echo "--- a signal to the harness ends everything"
rm -f -- "$work"/{display,xserver,sleeper,launchers}
"$harness" --timeout 60 -- sh -c "$record_run; touch \"\$0/started\"; sleep 600" "$work" &
harness_pid=$!
for ((i = 0; i < 300; i++)); do [[ -e "$work/started" ]] && break; sleep 0.1; done
kill -TERM "$harness_pid"
wait "$harness_pid"
status=$?
[[ $status == 143 ]] || fail "exit code $status instead of 143 after SIGTERM"
nothing_left "SIGTERM"

echo "--- screenshot mode waits for the program's window and saves it"
"$harness" --timeout 60 --screenshot "$work/window.png" /usr/bin/python3 -c '
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="harness self-test")
w.add(Gtk.Label(label="harness self-test"))
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()'
status=$?
[[ $status == 0 ]] || fail "screenshot mode ended with $status"
size="$(identify -format '%wx%h' "$work/window.png" 2>/dev/null)"
[[ "$size" =~ ^[0-9]+x[0-9]+$ && "$size" != 1280x1024 ]] || fail "the picture is not of the window: ${size:-none}"
colours="$(convert "$work/window.png" -format '%k' info: 2>/dev/null)"
[[ "${colours:-0}" -gt 2 ]] || fail "the picture shows nothing drawn (${colours:-no} colours)"

echo "--- screenshot mode: a program that ends without a window is an error"
"$harness" --timeout 60 --screenshot "$work/none.png" /bin/sh -c 'exit 3'
status=$?
[[ $status == 3 ]] || fail "exit code $status instead of 3 for a program that ended"
[[ ! -e "$work/none.png" ]] || fail "a picture was saved without a window"

echo "--- --no-wm: no window manager; one the command starts and leaves stopped is ended after it"
rm -f -- "$work"/{display,xserver,sleeper,launchers,wm}
"$harness" --timeout 60 --no-wm -- sh -c "$record_run"'
  if xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; then
    echo "a window manager runs"; exit 1
  fi
  openbox --sm-disable >/dev/null 2>&1 &
  echo $! >"$0/wm"
  until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; do sleep 0.05; done
  kill -STOP "$(cat "$0/wm")"' "$work" 2>"$work/no-wm.log"
status=$?
[[ $status == 0 ]] || fail "--no-wm: exit code $status instead of 0"
nothing_left "--no-wm"
wm="$(cat "$work/wm" 2>/dev/null)"
[[ -n "$wm" ]] || fail "--no-wm: the command did not start its window manager"
[[ -z "$wm" || ! -d /proc/$wm ]] || [[ "$(awk '{print $3}' /proc/$wm/stat)" == Z ]] ||
  fail "--no-wm: the stopped window manager $wm still runs"
! grep -q "did not end on TERM" "$work/no-wm.log" ||
  fail "--no-wm: the stopped window manager had to be killed: $(cat "$work/no-wm.log")"
"$harness" --no-wm --screenshot "$work/none.png" /bin/true 2>/dev/null
status=$?
[[ $status == 125 ]] || fail "--no-wm with --screenshot: exit code $status instead of 125"

end_selftest
