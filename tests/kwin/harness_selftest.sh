#!/usr/bin/env bash
# Checks scripts/kwin-harness.sh itself: what the command finds in its session, that its exit
# code comes back, that two runs side by side keep apart, and that the end of the command, a
# time-out or a signal ends everything it started and frees the displays.
#   harness_selftest.sh HARNESS WORKDIR
# shellcheck source=../common/selftest.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../common/selftest.sh" || exit 1

# Remembers the displays and the processes of a run, to check after it that none is left. (A
# display number may be taken again at once by a test running beside this one: what must be
# gone is this run's server holding it.)
record_run='echo "$DISPLAY" >"$0/display"
  (sleep 600 & echo $! >"$0/sleeper"; wait) &
  for pid in $(pgrep -x kwin_wayland) $(pgrep -x Xwayland) $(pgrep -f at-spi-bus-launcher); do
    grep -qzx "HOVLARK_KWIN_RUN=$HOVLARK_KWIN_RUN" /proc/$pid/environ 2>/dev/null && echo $pid
  done >"$0/servers"'
nothing_left() {
  local what="$1" display pid lock state
  display="$(cat "$work/display" 2>/dev/null)"
  [[ -n "$display" ]] || { fail "$what: the command did not run"; return; }
  [[ "$(wc -l <"$work/servers")" -ge 3 ]] || fail "$what: KWin, Xwayland or the a11y bus not found"
  for pid in $(cat "$work/servers" "$work/sleeper" 2>/dev/null); do
    state="$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)"
    [[ -z "$state" || "$state" == Z ]] || fail "$what: process $pid still runs"
  done
  lock="/tmp/.X${display#:}-lock"
  if [[ -e "$lock" ]] && grep -qx " *$(tr -dc 0-9 <"$lock" 2>/dev/null)" <(cat "$work/servers"); then
    fail "$what: $lock still names the run's Xwayland"
  fi
}

echo "--- the command's session: KWin on Wayland with Xwayland, its buses, private settings"
"$harness" --timeout 60 -- sh -c '
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || { echo "no Wayland socket $WAYLAND_DISPLAY"; exit 1; }
  xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null || { echo "no X display $DISPLAY"; exit 1; }
  for name in org.kde.KWin org.kde.kglobalaccel org.a11y.Bus; do
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:$name | grep -q true || { echo "no $name"; exit 1; }
  done
  [ "$XDG_SESSION_TYPE $XDG_CURRENT_DESKTOP" = "wayland KDE" ] || { echo "not a KDE Wayland session"; exit 1; }
  case "$XDG_CONFIG_HOME" in "$HOVLARK_KWIN_WORKDIR"/*) ;; *) echo "settings not private"; exit 1;; esac
  [ -z "${GDK_BACKEND:-}" ] || { echo "GDK_BACKEND is set"; exit 1; }' ||
  fail "the session is not set up"

echo "--- exit code of the command; everything ended after it"
"$harness" --timeout 60 -- sh -c "$record_run; exit 7" "$work"
status=$?
[[ $status == 7 ]] || fail "exit code $status instead of 7"
nothing_left "normal end"

echo "--- two runs side by side: displays and buses of their own"
mkdir -p -- "$work/a" "$work/b"
for run in a b; do
  "$harness" --timeout 60 -- sh -c '
    echo "$DISPLAY $WAYLAND_DISPLAY $XDG_RUNTIME_DIR $DBUS_SESSION_BUS_ADDRESS" >"$0/seen"
    touch "$0/up"
    # Both up at once, each still working while the other runs.
    for i in $(seq 300); do [ -e "$1/up" ] && break; sleep 0.1; done
    xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null' "$work/$run" "$work/$([[ $run == a ]] && echo b || echo a)" &
done
wait %1 || fail "the first of two runs side by side failed"
wait %2 || fail "the second of two runs side by side failed"
read -r display_a _ runtime_a bus_a <"$work/a/seen"
read -r display_b _ runtime_b bus_b <"$work/b/seen"
[[ "$display_a" != "$display_b" && "$runtime_a" != "$runtime_b" && "$bus_a" != "$bus_b" ]] ||
  fail "two runs share a display, a runtime folder or a bus"

echo "--- time-out: code 124, everything ended"
rm -f -- "$work"/{display,servers,sleeper}
"$harness" --timeout 5 -- sh -c "$record_run; sleep 600" "$work"
status=$?
[[ $status == 124 ]] || fail "exit code $status instead of 124 on a time-out"
nothing_left "time-out"

echo "--- a signal to the harness ends everything"
rm -f -- "$work"/{display,servers,sleeper}
"$harness" --timeout 60 -- sh -c "$record_run; touch \"\$0/started\"; sleep 600" "$work" &
harness_pid=$!
for ((i = 0; i < 300; i++)); do [[ -e "$work/started" ]] && break; sleep 0.1; done
kill -TERM "$harness_pid"
wait "$harness_pid"
status=$?
[[ $status == 143 ]] || fail "exit code $status instead of 143 after SIGTERM"
nothing_left "SIGTERM"

end_selftest
