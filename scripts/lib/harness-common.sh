# What the test harnesses (wine-harness.sh, x11-harness.sh, kwin-harness.sh) share: messages,
# option values and the tools needed, the clock, signals, ending the processes of a run, and a
# private Xvfb display. Sourced; the harness sets ME (its name for messages), workdir (private
# to the run) and xvfb_screen, and defines cleanup.

log() { printf '%s: %s\n' "$ME" "$*" >&2; }
die() {
  log "$*"
  exit 125
}

# In an option loop: an option that takes a value has one ("$@" from the option on).
need_value() { [[ $# -ge 2 ]] || die "option $1 needs a value (see --help)"; }

# Ends the harness when one of the tools named is not installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || die "$tool not found; run scripts/setup.sh"
  done
}

now_ms() {
  local t="${EPOCHREALTIME/[.,]/}"
  printf '%s' "$((t / 1000))"
}

# A process that has ended but not yet been reaped (a zombie) counts as ended: the orphans of a
# run are reaped by process 1, which may take its time (seconds in some sandboxes).
pid_alive() {
  local stat
  [[ -n "$1" ]] && kill -0 "$1" 2>/dev/null || return 1
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  [[ "${stat%% *}" != Z ]]
}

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

# Process ids of every process whose environment holds the entry $1 (NAME=token), except the
# ids given after it. A harness marks each process it starts with a token of its run; children
# and D-Bus services started on demand inherit it, so the ones that detach are found too.
marked_processes() {
  local entry="$1" file pid skip
  shift
  # One grep over every environment: a grep per process takes long on a busy machine.
  while IFS= read -r file; do
    pid="${file#/proc/}"
    pid="${pid%/environ}"
    for skip in "$@"; do [[ "$pid" != "$skip" ]] || continue 2; done
    printf '%s\n' "$pid"
  done < <(grep -lzx -- "$entry" /proc/[0-9]*/environ 2>/dev/null)
}

# Ends every process of the run that run_processes (defined by the harness) names, twice: the
# second round takes what was still starting while the first one ran.
end_run_processes() {
  local -a pids
  mapfile -t pids < <(run_processes)
  end_processes "${pids[@]}"
  mapfile -t pids < <(run_processes)
  end_processes "${pids[@]}"
}

# Sends TERM to each process id given, waits up to three seconds for them to go, then KILL.
end_processes() {
  local pid i left
  (($# > 0)) || return 0
  # A stopped process (a window manager a test holds with SIGSTOP) takes its TERM once it goes on.
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null; done
  for ((i = 0; i < 30; i++)); do
    left=()
    for pid in "$@"; do pid_alive "$pid" && left+=("$pid"); done
    ((${#left[@]} > 0)) || break
    sleep 0.1
  done
  for pid in "$@"; do
    if pid_alive "$pid"; then
      log "process $pid did not end on TERM; killing it"
      kill -KILL "$pid" 2>/dev/null
    fi
  done
  for pid in "$@"; do wait "$pid" 2>/dev/null; done
  return 0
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
