#!/usr/bin/python3
"""The CPU cost of sampling on KDE Plasma's Wayland session, run by scripts/bench.sh inside
scripts/kwin-harness.sh (a private headless KWin with Xwayland; KWin 5.27 of this machine, or
KWin 6 from the Debian 13 root).

The pointer moves through fake input at 100 moves a second for SECONDS, in and out of a native
Wayland window (so the window under it changes now and then), while:

  motion     nothing listens: what the moves alone cost KWin;
  bare       the program's own pushing script, copied from a sampling run of the program, pushes
             to the bare receiver (kwin/bare_receiver.c: GTK 3 and GDBus in C, answers each call
             and draws the same five lines as the program in a window of the program's size on
             Xwayland): the floor, what any program that shows the pushes must cost;
  hovlark    the program samples (hotkey pressed through fake input), pushed by that script;
  still      the same with the pointer at rest on the window: nothing is pushed (the figure to
             set beside the X11 benchmark's, whose pointer rests too);
  idle       the program runs with sampling switched off: it must do nothing.

The program and the bare receiver run side by side and take turns (TURNS), so that the load of
the shared machine weighs on both alike; the window of the one whose turn it is stands where the
program's window stands, the other one's beyond the edge of the screen, where it costs KWin
nothing.

CPU time (per-thread schedstat) of KWin, Xwayland, the program and the receiver over each
interval, per second of it; wake-ups of the program; and the ratio of KWin, Xwayland and the
program while sampling to KWin, Xwayland and the bare receiver (target: at most 1.1). Prints a
Markdown table, and with --readme writes it into that file between the markers of the KWin
version measured (bench-kwin5, bench-kwin6); with --raw, one line per figure:
kwinN PHASE RUN PROCESS cpu_ms_per_s VALUE.
"""

import argparse
import os
import queue
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "kwin"))
sys.path.insert(0, str(ROOT / "bench"))

import kwin_support as support  # noqa: E402
from gi.repository import GLib  # noqa: E402
from linux.bench_linux import cpu_ns, settle, wake_ups  # noqa: E402
from report import write_readme  # noqa: E402

HOTKEY = ("Control_L", "Shift_L", "F9")
RATE = 100  # moves a second
RECEIVER_NAME = "org.hovlark.KWinBench"
TARGET = 1.1  # KWin, Xwayland and the program against KWin, Xwayland and the bare receiver
# The turns of the program and the bare receiver in a run, in quarters of SECONDS: each gets
# SECONDS in all, and the order is the same read from either end, so that a load that rises or
# falls steadily through the run weighs on both alike.
TURNS = (("hovlark", 1), ("bare", 2), ("hovlark", 2), ("bare", 2), ("hovlark", 1))


def children_named(parent, name):
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except (FileNotFoundError, ProcessLookupError):
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if comm == name and ppid == parent:
            found.append(int(entry.name))
    return found


def owner_pid(bus, name):
    return bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]


def move_for(fake, seconds, frame):
    """Moves the pointer RATE times a second: ten steps across the window, ten beside it."""
    x, y, w, h = frame
    inside = [(x + 20 + i * (w - 40) // 10, y + h // 2) for i in range(10)]
    outside = [(x + w + 20 + i * 10, y + h // 2) for i in range(10)]
    path = inside + outside
    start = time.monotonic()
    n = 0
    while True:
        due = start + n / RATE
        now = time.monotonic()
        if now - start >= seconds:
            return
        if due > now:
            time.sleep(due - now)
        fake.move(*path[n % len(path)])
        n += 1


def measure(fake, seconds, frame, processes, still=False):
    """CPU time (ns) and context switches of each process over SECONDS of moves (or of rest),
    and the seconds it took."""
    before = {name: cpu_ns(pid) for name, pid in processes.items()}
    switches = {name: wake_ups(pid) for name, pid in processes.items()}
    start = time.monotonic()
    if still:
        time.sleep(seconds)
    else:
        move_for(fake, seconds, frame)
    elapsed = time.monotonic() - start
    cpu = {name: cpu_ns(pid) - before[name] for name, pid in processes.items()}
    woke = {name: wake_ups(pid) - switches[name] for name, pid in processes.items()}
    return cpu, woke, elapsed


def load_script(bus, path, name):
    script = bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                      GLib.Variant("(ss)", (str(path), name)), "(i)")[0]
    if script < 0:
        raise RuntimeError(f"KWin refused {path}")
    # KWin 5 puts the script at /<id>, KWin 6 at /Scripting/Script<id>.
    for object_path in (f"/{script}", f"/Scripting/Script{script}"):
        try:
            bus.call("org.kde.KWin", object_path, "org.kde.kwin.Script", "run")
            return
        except GLib.Error as error:
            if "UnknownObject" not in error.message and "UnknownMethod" not in error.message:
                raise
    raise RuntimeError(f"no object of script {script} to run")


def unload_script(bus, name):
    bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
             GLib.Variant("(s)", (name,)), "(b)")


class BareReceiver:
    """kwin/bare_receiver.c, started; its lines read in a thread of their own, so that each can
    be waited for with a time limit."""

    def __init__(self, exe, name):
        self.process = subprocess.Popen([exe, name], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.pid = self.process.pid
        self._lines = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            self._lines.put(line.strip())
        self._lines.put(None)

    def arm(self):
        """Asks for a "pushed" at the next Pointer call."""
        self.process.stdin.write("arm\n")
        self.process.stdin.flush()

    def expect(self, what, timeout=20.0):
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            raise RuntimeError(f"the bare receiver did not say {what!r} within {timeout:g} s")
        if line is None or not line.startswith(what):
            raise RuntimeError(f"the bare receiver said {line!r}, not {what!r}")
        return line

    def end(self):
        """Ends it; returns its Pointer calls and redraws."""
        self.process.stdin.close()
        words = self.expect("pushes").split()
        if self.process.wait(timeout=10) != 0:
            raise RuntimeError(f"the bare receiver ended with {self.process.returncode}")
        return int(words[1]), int(words[3])


def kwin_version(kwin):
    """The Debian version of the KWin that runs as process kwin, from the package database of the
    root it runs in (not `kwin_wayland --version`: the binary carries a file capability that some
    sandboxes refuse to run)."""
    root = os.readlink(f"/proc/{kwin}/root")
    version = subprocess.run(
        ["dpkg-query", f"--admindir={root.rstrip('/')}/var/lib/dpkg", "-W", "-f=${Version}",
         "kwin-wayland"], capture_output=True, text=True, check=True).stdout.strip()
    if not version:
        raise RuntimeError(f"no kwin-wayland package in {root}")
    return version


def major(version):
    """5 of "4:5.27.5-3", 6 of "4:6.3.6-2"."""
    return int(version.split(":")[-1].split(".")[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--hovlark", required=True)
    parser.add_argument("--receiver", required=True, help="the bare receiver (bare_receiver)")
    parser.add_argument("--raw")
    parser.add_argument("--readme")
    args = parser.parse_args()
    os.environ["HOVLARK_EXE"] = str(Path(args.hovlark).resolve())

    bus = support.Bus()
    fake = support.FakeInput()
    session = support.SessionInput(fake, bus)
    target = support.WaylandTarget("300x200")
    window = support.wait_window_of_pid(bus, target.pid)
    frame = support.move_window(bus, window["internalId"], 10, 10)
    screen = support.evaluate(bus, "var s = workspace.virtualScreenSize; "
                                   "return [s.width, s.height];")
    kwin = owner_pid(bus, "org.kde.KWin")
    xwayland = children_named(kwin, "Xwayland")
    if not xwayland:
        raise RuntimeError(f"no Xwayland process of KWin (process {kwin})")
    base = {"KWin": kwin, "Xwayland": xwayland[0]}
    version = kwin_version(kwin)
    kwin_major = major(version)
    work = Path(os.environ.get("HOVLARK_KWIN_WORKDIR", "/tmp"))

    results = {}  # (phase, process) -> [cpu ms/s per run]
    wakes = {}  # (phase, process) -> [context switches a second per run]
    drawn = []  # the bare receiver's (pushes, draws) a second, per run

    def record(phase, slices):
        """One run's figures of a phase from its slices, each (cpu, woke, elapsed)."""
        elapsed = sum(e for _, _, e in slices)
        for name in slices[0][0]:
            results.setdefault((phase, name), []).append(
                sum(c[name] for c, _, _ in slices) / 1e6 / elapsed)
            wakes.setdefault((phase, name), []).append(
                sum(w[name] for _, w, _ in slices) / elapsed)

    hotkey = [support.evdev(k) for k in HOTKEY]
    rest = (frame[0] + 20, frame[1] + 20)  # on the target, off the pointer's path

    def sample_target(program):
        """Sampling on, the pointer resting on the target off its path, where the report, which
        last showed a point of the path, shows this very sample."""
        x, y = rest
        fake.move(x, y)
        fake.tap(*hotkey)
        program.wait_report(lambda lines: lines[1] == f"当前鼠标位置:  X:{x}   Y:{y}" and
                            lines[2] == f"当前鼠标指定:{support.TARGET_TITLE}",
                            "the report over the target")

    def sampling_off(program):
        fake.tap(*hotkey)
        support.wait_until(lambda: not support.Scripts(bus, program.pid).loaded(),
                           "the pushing script unloaded")

    def window_of(pid):
        return support.wait_window_of_pid(bus, pid)["internalId"]

    def place(window, x, y, on_screen=True):
        """Moves a window (its internalId) to x, y; returns its frame."""
        placed = support.move_window(bus, window, x, y)
        inside = placed[0] + placed[2] <= screen[0] and placed[1] + placed[3] <= screen[1]
        if placed[:2] != [x, y] or inside != on_screen:
            raise RuntimeError(f"window {window} asked to {x}, {y} is at {placed}")
        return placed

    source = None
    for run in range(args.runs):
        print(f"run {run + 1}/{args.runs}", file=sys.stderr, flush=True)
        record("motion", [measure(fake, args.seconds, frame, base)])

        program = support.Hovlark(session)
        receiver = None
        try:
            # The program's window below the target, out of the pointer's way.
            shown_at = (10, frame[1] + frame[3] + 20)
            hidden_at = (screen[0] + 100, shown_at[1])
            program_window = window_of(program.pid)
            place(program_window, *shown_at)
            program.type_hotkey(*HOTKEY, expect="120")
            if program.confirm() != "确认热键:Ctrl+Shift,120":
                raise RuntimeError("the hotkey was not confirmed")
            # The pointer leaves the 确定 button before the interval, and the confirmation's
            # after-effects (the button's fade, the shortcut's registration) are over.
            fake.move(*rest)
            settle(program.pid)
            with_program = {**base, "Hovlark": program.pid}
            record("idle", [measure(fake, args.seconds, frame, with_program)])

            receiver = BareReceiver(args.receiver, RECEIVER_NAME)
            receiver.expect("ready")
            receiver_window = window_of(receiver.pid)
            with_receiver = {**base, "receiver": receiver.pid}

            # The program and the bare receiver take turns: the load of the machine, which
            # changes from one moment to the next, weighs on both alike. The one whose turn it is
            # has its window where the program's stands; the other's waits beyond the screen's
            # edge, where KWin draws nothing of it.
            slices = {"hovlark": [], "bare": []}
            for turn, (phase, quarters) in enumerate(TURNS):
                seconds = args.seconds * quarters / 4
                if phase == "hovlark":
                    place(receiver_window, *hidden_at, on_screen=False)
                    place(program_window, *shown_at)
                    settle(receiver.pid)
                    settle(program.pid)
                    sample_target(program)
                    if source is None:
                        folder = Path(os.environ["XDG_RUNTIME_DIR"]) / f"hovlark-kwin-{program.pid}"
                        pushing = next(f for f in folder.glob("*.js")
                                       if "cursorPosChanged" in f.read_text())
                        source = pushing.read_text()
                    slices["hovlark"].append(measure(fake, seconds, frame, with_program))
                    if turn < len(TURNS) - 1:
                        sampling_off(program)
                    continue
                place(program_window, *hidden_at, on_screen=False)
                place(receiver_window, *shown_at)
                settle(program.pid)
                settle(receiver.pid)
                # The program's script, its first line (the receiver's name) pointed at the bare
                # receiver.
                first, body = source.split("\n", 1)
                if not first.startswith("var receiver = "):
                    raise RuntimeError(f"the pushing script begins {first!r}")
                copy = work / "bench-pushing.js"
                copy.write_text(f'var receiver = "{RECEIVER_NAME}";\n{body}', encoding="utf-8")
                name = f"bench-pushing-{run}-{turn}"
                receiver.arm()
                load_script(bus, copy, name)
                try:
                    receiver.expect("pushed")  # the script's first push, as it starts
                    slices["bare"].append(measure(fake, seconds, frame, with_receiver))
                finally:
                    unload_script(bus, name)
            record("hovlark", slices["hovlark"])
            record("bare", slices["bare"])

            # The pointer rests on the target: nothing is pushed, and the report stays.
            x, y = rest
            fake.move(x, y)
            program.wait_report(lambda lines: lines[1] == f"当前鼠标位置:  X:{x}   Y:{y}",
                                "the report at rest")
            record("still", [measure(fake, args.seconds, frame, with_program, still=True)])
            sampling_off(program)
        finally:
            if receiver is not None:
                pushes, draws = receiver.end()
            session.ask_close(program.window)
            program.wait_exit()
            program.end()
        bare_seconds = sum(e for _, _, e in slices["bare"])
        drawn.append((pushes / bare_seconds, draws / bare_seconds))
        if draws < pushes / 2:
            raise RuntimeError(f"the bare receiver drew {draws} times for {pushes} pushes")

    if args.raw:
        with open(args.raw, "a") as raw:
            for (phase, name), values in results.items():
                for run, value in enumerate(values):
                    raw.write(f"kwin{kwin_major} {phase} {run} {name} cpu_ms_per_s "
                              f"{value:.3f}\n")

    def med(phase, name, table=results):
        values = table.get((phase, name))
        return statistics.median(values) if values else None

    def cell(value):
        return "–" if value is None else f"{value:.1f}"

    processes = ("KWin", "Xwayland", "Hovlark", "receiver")

    def totals(phase):
        """All the processes measured in each run of a phase."""
        return [sum(results[(phase, n)][run] for n in processes if (phase, n) in results)
                for run in range(args.runs)]

    lines = [f"**KWin {kwin_major}** (KWin {version} headless"
             f"{'' if kwin_major == 5 else ', from the Debian 13 root'})", "",
             f"Run of {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} on "
             f"`{' '.join(os.uname())}`, {os.cpu_count()} CPU(s); "
             f"CPU time in ms per second, medians of {args.runs} run(s) of {args.seconds:g} s, "
             f"the pointer moved {RATE} times a second through fake input.", "",
             "| phase | KWin | Xwayland | Hovlark | receiver | all of them |",
             "|---|---|---|---|---|---|"]
    labels = {"motion": "pointer moving, nothing listens",
              "bare": "Hovlark's pushing script → the bare receiver (C, draws the five lines)",
              "hovlark": "Hovlark sampling",
              "still": "Hovlark sampling, pointer at rest (no moves)",
              "idle": "Hovlark running, sampling off"}
    for phase in ("motion", "bare", "hovlark", "still", "idle"):
        values = [med(phase, n) for n in processes]
        lines.append(f"| {labels[phase]} | " + " | ".join(cell(v) for v in values) +
                     f" | {statistics.median(totals(phase)):.1f} |")
    sampling, floor = totals("hovlark"), totals("bare")
    # Each run's program and bare receiver took turns under the same load of the machine: the
    # ratio is taken run by run.
    ratios = [h / b for h, b in zip(sampling, floor)]
    ratio = statistics.median(ratios)
    per_run = ", ".join(f"{r:.3f}" for r in ratios)
    pushes = statistics.median(p for p, _ in drawn)
    draws = statistics.median(d for _, d in drawn)
    lines += ["",
              f"KWin, Xwayland and Hovlark sampling against KWin, Xwayland and the bare receiver, "
              f"pointer moving (medians {statistics.median(sampling):.1f} and "
              f"{statistics.median(floor):.1f} ms per second): **{ratio:.3f}×**, the median of "
              f"the runs' ratios ({per_run}); target ≤ {TARGET:g}×: "
              f"{'met' if ratio <= TARGET else '**missed**'}.",
              "",
              f"The bare receiver took {pushes:.0f} pushes and drew its panel {draws:.0f} times "
              f"a second. Hovlark's context switches a second: "
              f"{cell(med('hovlark', 'Hovlark', wakes))} while sampling, "
              f"{cell(med('still', 'Hovlark', wakes))} while sampling with the pointer at rest, "
              f"{cell(med('idle', 'Hovlark', wakes))} with sampling off and the pointer moving; "
              f"the bare receiver's {cell(med('bare', 'receiver', wakes))}."]
    table = "\n".join(lines)
    print(table)
    if args.readme:
        write_readme(args.readme, table, f"<!-- bench-kwin{kwin_major}:begin -->",
                     f"<!-- bench-kwin{kwin_major}:end -->",
                     f"Latest results, KDE Plasma's Wayland session, KWin {kwin_major}")

    target.end()
    session.close()
    fake.close()
    bus.close()


if __name__ == "__main__":
    main()
