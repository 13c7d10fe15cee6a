# What the two test harnesses (wine-harness.sh, x11-harness.sh) share: messages, the clock,
# signals, and a private Xvfb display. Sourced; the harness sets ME (its name for messages),
# workdir (private to the run) and xvfb_screen, and defines cleanup.

log() { printf '%s: %s\n' "$ME" "$*" >&2; }
die() {
  log "$*"
  exit 125
}

now_ms() {
  local t="${EPOCHREALTIME/[.,]/}"
  printf '%s' "$((t / 1000))"
}

pid_alive() { [[ -n "$1" ]] && kill -0 "$1" 2>/dev/null; }

# Cleans up on exit and on INT, TERM and HUP; after a signal the harness ends by that signal,
# so whoever started it sees why.
on_signal() {
  log "interrupted by SIG$1; ending everything"
  cleanup
  trap - "$1"
  kill -s "$1" $$
}
trap_signals() {
  trap cleanup EXIT
  trap 'on_signal INT' INT
  trap 'on_signal TERM' TERM
  trap 'on_signal HUP' HUP
}

# Starts Xvfb on the first free display, with a cookie of its own, and exports DISPLAY and
# XAUTHORITY for it; sets xvfb_pid. Arguments go before the Xvfb command (env VAR=value, say).
start_xvfb() {
  local cookie deadline number
  cookie="$(mcookie 2>/dev/null || od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
  (umask 077 && : >"$workdir/server.auth" && : >"$workdir/client.auth")
  # The server accepts any cookie in its file; clients look theirs up by display number, known
  # only once Xvfb has picked a free one.
  xauth -q -f "$workdir/server.auth" add :0 . "$cookie" || die "xauth failed"
  # -displayfd: Xvfb takes the first free display itself (lock file and socket checked
  # atomically) and writes its number once it accepts connections. Descriptor 9 (a harness's
  # lock) is not the server's to keep.
  "$@" Xvfb -displayfd 3 -screen 0 "$xvfb_screen" -nolisten tcp -noreset \
    -auth "$workdir/server.auth" 3>"$workdir/display" </dev/null >"$workdir/xvfb.log" 2>&1 9>&- &
  xvfb_pid=$!
  deadline=$(($(now_ms) + 15000))
  until [[ -s "$workdir/display" ]]; do
    pid_alive "$xvfb_pid" || break
    (($(now_ms) < deadline)) || break
    sleep 0.05
  done
  number="$(tr -dc 0-9 <"$workdir/display" 2>/dev/null)"
  if [[ -z "$number" ]]; then
    sed 's/^/  Xvfb: /' "$workdir/xvfb.log" >&2
    die "Xvfb did not start"
  fi
  export DISPLAY=":$number"
  export XAUTHORITY="$workdir/client.auth"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" || die "xauth failed"
}
