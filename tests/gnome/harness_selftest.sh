#!/usr/bin/env bash
# Checks scripts/gnome-harness.sh itself: what the command finds in its session, that its exit
# code comes back, and that the end of the command, a time-out or a signal ends everything it
# started (the Shell, Xwayland, both buses) and leaves the machine's /tmp/.X11-unix as it was.
#   harness_selftest.sh HARNESS WORKDIR EXTENSIONS TEST_UUID [HARNESS OPTIONS...]
# shellcheck source=../common/selftest.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../common/selftest.sh" || exit 1
extensions="$3" test_uuid="$4"
shift 4
run_harness() { "$harness" --extensions "$extensions" --test-extension "$test_uuid" "$@"; }
# Any further options (--debian13) go to every run.
options=("$@")

# Remembers the processes of a run, to check after it that none is left.
record_run='(sleep 600 & echo $! >"$0/sleeper"; wait) &
  for pid in $(pgrep -x gnome-shell) $(pgrep -x Xwayland) $(pgrep -x dbus-daemon) $(pgrep -f at-spi-bus-launcher); do
    grep -qzx "HOVLARK_GNOME_RUN=$HOVLARK_GNOME_RUN" /proc/$pid/environ 2>/dev/null && echo $pid
  done >"$0/servers"'
nothing_left() {
  local what="$1" pid state
  [[ -s "$work/servers" ]] || { fail "$what: the command did not run"; return; }
  # The Shell, Xwayland, the session and system buses and the accessibility bus.
  [[ "$(wc -l <"$work/servers")" -ge 5 ]] || fail "$what: not every server of the run was found"
  for pid in $(cat "$work/servers" "$work/sleeper" 2>/dev/null); do
    state="$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)"
    [[ -z "$state" || "$state" == Z ]] || fail "$what: process $pid still runs"
  done
}
x11_unix_before="$(stat -c '%a %U' /tmp/.X11-unix 2>/dev/null)"

echo "--- the command's session: GNOME Shell on Wayland with Xwayland, its buses, private settings"
run_harness "${options[@]}" --timeout 60 -- sh -c '
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || { echo "no Wayland socket $WAYLAND_DISPLAY"; exit 1; }
  xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null || { echo "no X display $DISPLAY"; exit 1; }
  for name in org.gnome.Shell org.hovlark.ShellTest org.a11y.Bus; do
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:$name | grep -q true || { echo "no $name"; exit 1; }
  done
  case "$DBUS_SYSTEM_BUS_ADDRESS" in *"$HOVLARK_GNOME_WORKDIR"*) ;; *) echo "the system bus is not private"; exit 1;; esac
  [ "$XDG_SESSION_TYPE $XDG_CURRENT_DESKTOP" = "wayland GNOME" ] || { echo "not a GNOME Wayland session"; exit 1; }
  case "$HOME $XDG_CONFIG_HOME" in "$HOVLARK_GNOME_WORKDIR"/*" $HOVLARK_GNOME_WORKDIR"/*) ;; *) echo "settings not private"; exit 1;; esac
  # The Shell is ready: started, the overview hidden.
  dbus-send --session --print-reply=literal --dest=org.hovlark.ShellTest /org/hovlark/ShellTest \
    org.hovlark.ShellTest.Eval "string:return Main.overview.visible;" | grep -q false ||
    { echo "the overview is shown"; exit 1; }' ||
  fail "the session is not set up"

echo "--- exit code of the command; everything ended after it"
run_harness "${options[@]}" --timeout 60 -- sh -c "$record_run; exit 7" "$work"
status=$?
[[ $status == 7 ]] || fail "exit code $status instead of 7"
nothing_left "normal end"
[[ "$(stat -c '%a %U' /tmp/.X11-unix 2>/dev/null)" == "$x11_unix_before" ]] ||
  fail "the machine's /tmp/.X11-unix changed: $(stat -c '%a %U' /tmp/.X11-unix 2>/dev/null)"

echo "--- a test extension that is not built: the reason, code 125"
out="$("$harness" "${options[@]}" --extensions "$extensions" --test-extension "nothing@here" -- true 2>&1)"
status=$?
[[ $status == 125 && "$out" == *"no extension nothing@here"* ]] ||
  fail "a missing test extension gave code $status: $out"

echo "--- time-out: code 124, everything ended"
rm -f -- "$work"/{servers,sleeper}
run_harness "${options[@]}" --timeout 8 -- sh -c "$record_run; sleep 600" "$work"
status=$?
[[ $status == 124 ]] || fail "exit code $status instead of 124 on a time-out"
nothing_left "time-out"

echo "--- a signal to the harness ends everything"
rm -f -- "$work"/{servers,sleeper,started}
# The harness itself in the background (a function would run in a subshell of its own).
"$harness" --extensions "$extensions" --test-extension "$test_uuid" "${options[@]}" --timeout 60 \
  -- sh -c "$record_run; touch \"\$0/started\"; sleep 600" "$work" &
harness_pid=$!
for ((i = 0; i < 300; i++)); do [[ -e "$work/started" ]] && break; sleep 0.1; done
kill -TERM "$harness_pid"
wait "$harness_pid"
status=$?
[[ $status == 143 ]] || fail "exit code $status instead of 143 after SIGTERM"
nothing_left "SIGTERM"

end_selftest
