#!/usr/bin/python3
"""The CPU cost of sampling on KDE Plasma's Wayland session, run by scripts/bench.sh inside
scripts/kwin-harness.sh (a private headless KWin with Xwayland).

The pointer moves through fake input at 100 moves a second for SECONDS, in and out of a native
Wayland window (so the window under it changes now and then), while:

  motion     nothing listens: what the moves alone cost KWin;
  bare       the program's own pushing script, copied from a sampling run of the program, pushes
             to a bare receiver on the session bus (a small Python process that answers each
             call): the cost of the pushes alone;
  hovlark    the program samples (hotkey pressed through fake input), pushed by that script;
  still      the same with the pointer at rest on the window: nothing is pushed (the figure to
             set beside the X11 benchmark's, whose pointer rests too);
  idle       the program runs with sampling switched off: it must do nothing.

CPU time (per-thread schedstat) of KWin, Xwayland, the program and the receiver over each
interval, per second of it; wake-ups of the program. Prints a Markdown table, and with --readme
writes it into that file between its KWin markers; with --raw, one line per figure:
kwin PHASE RUN PROCESS cpu_ms_per_s VALUE.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "kwin"))
sys.path.insert(0, str(ROOT / "bench"))

import kwin_support as support  # noqa: E402
from gi.repository import GLib  # noqa: E402
from linux.bench_linux import cpu_ns, wake_ups  # noqa: E402
from report import write_readme  # noqa: E402

HOTKEY = ("Control_L", "Shift_L", "F9")
RATE = 100  # moves a second
RECEIVER_NAME = "org.hovlark.KWinBench"
RECEIVER = """
import sys
sys.path.insert(0, %r)
import kwin_support
class Receiver(kwin_support.Bus):
    NAME = %r
bus = Receiver()
print("ready", flush=True)
sys.stdin.read()
"""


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
    before = {name: cpu_ns(pid) for name, pid in processes.items()}
    switches = {name: wake_ups(pid) for name, pid in processes.items()}
    start = time.monotonic()
    if still:
        time.sleep(seconds)
    else:
        move_for(fake, seconds, frame)
    elapsed = time.monotonic() - start
    cpu = {name: (cpu_ns(pid) - before[name]) / 1e6 / elapsed for name, pid in processes.items()}
    wakes = {name: (wake_ups(pid) - switches[name]) / elapsed
             for name, pid in processes.items()}
    return cpu, wakes


def load_script(bus, path, name):
    script = bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                      GLib.Variant("(ss)", (str(path), name)), "(i)")[0]
    if script < 0:
        raise RuntimeError(f"KWin refused {path}")
    bus.call("org.kde.KWin", f"/{script}", "org.kde.kwin.Script", "run")


def unload_script(bus, name):
    bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
             GLib.Variant("(s)", (name,)), "(b)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--hovlark", required=True)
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
    kwin = owner_pid(bus, "org.kde.KWin")
    xwayland = children_named(kwin, "Xwayland")
    base = {"KWin": kwin}
    if xwayland:
        base["Xwayland"] = xwayland[0]
    work = Path(os.environ.get("HOVLARK_KWIN_WORKDIR", "/tmp"))

    results = {}  # (phase, process) -> [cpu ms/s per run]
    wakes = {}

    def record(phase, cpu, woke):
        for name, value in cpu.items():
            results.setdefault((phase, name), []).append(value)
        for name, value in woke.items():
            wakes.setdefault((phase, name), []).append(value)

    for run in range(args.runs):
        print(f"run {run + 1}/{args.runs}", file=sys.stderr, flush=True)
        record("motion", *measure(fake, args.seconds, frame, base))

        program = support.Hovlark(session)
        try:
            program.type_hotkey(*HOTKEY, expect="120")
            if program.confirm() != "确认热键:Ctrl+Shift,120":
                raise RuntimeError("the hotkey was not confirmed")
            record("idle", *measure(fake, args.seconds, frame, {**base, "Hovlark": program.pid}))
            fake.move(frame[0] + 20, frame[1] + 20)
            fake.tap(*(support.evdev(k) for k in HOTKEY))
            program.wait_report(lambda lines: lines[2] == f"当前鼠标指定:{support.TARGET_TITLE}",
                                "the report over the target")
            folder = Path(os.environ["XDG_RUNTIME_DIR"]) / f"hovlark-kwin-{program.pid}"
            pushing = next(f for f in folder.glob("*.js") if "cursorPosChanged" in f.read_text())
            source = pushing.read_text()
            record("hovlark", *measure(fake, args.seconds, frame,
                                       {**base, "Hovlark": program.pid}))
            # The pointer rests on the target: nothing is pushed, and the report stays.
            fake.move(frame[0] + 20, frame[1] + 20)
            program.wait_report(lambda lines: lines[1] == "当前鼠标位置:  X:%d   Y:%d" % (
                frame[0] + 20, frame[1] + 20), "the report at rest")
            record("still", *measure(fake, args.seconds, frame,
                                     {**base, "Hovlark": program.pid}, still=True))
            fake.tap(*(support.evdev(k) for k in HOTKEY))
        finally:
            session.ask_close(program.window)
            program.wait_exit()
            program.end()

        # The same script, its first line (the receiver's name) pointed at the bare receiver.
        first, rest = source.split("\n", 1)
        if not first.startswith("var receiver = "):
            raise RuntimeError(f"the pushing script begins {first!r}")
        copy = work / "bench-pushing.js"
        copy.write_text(f'var receiver = "{RECEIVER_NAME}";\n{rest}', encoding="utf-8")
        receiver = subprocess.Popen(
            [sys.executable, "-B", "-W", "ignore", "-c", RECEIVER % (str(ROOT / "tests" / "kwin"), RECEIVER_NAME)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            if receiver.stdout.readline().strip() != "ready":
                raise RuntimeError("the receiver did not start")
            name = f"bench-pushing-{run}"
            load_script(bus, copy, name)
            try:
                record("bare", *measure(fake, args.seconds, frame,
                                        {**base, "receiver": receiver.pid}))
            finally:
                unload_script(bus, name)
        finally:
            receiver.stdin.close()
            receiver.wait(timeout=10)

    if args.raw:
        with open(args.raw, "a") as raw:
            for (phase, name), values in results.items():
                for run, value in enumerate(values):
                    raw.write(f"kwin {phase} {run} {name} cpu_ms_per_s {value:.3f}\n")

    def med(phase, name, table=results):
        values = table.get((phase, name))
        return statistics.median(values) if values else None

    def cell(value):
        return "–" if value is None else f"{value:.1f}"

    # Not `kwin_wayland --version`: the binary carries a file capability that some sandboxes
    # refuse to run.
    kwin_version = "KWin " + subprocess.run(
        ["dpkg-query", "-W", "-f=${Version}", "kwin-wayland"], capture_output=True,
        text=True).stdout.strip()
    lines = [f"Run of {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} on "
             f"`{' '.join(os.uname())}`, {os.cpu_count()} CPU(s), {kwin_version} headless; "
             f"CPU time in ms per second, medians of {args.runs} run(s) of {args.seconds:g} s, "
             f"the pointer moved {RATE} times a second through fake input.", "",
             "| phase | KWin | Xwayland | Hovlark | receiver | all of them |",
             "|---|---|---|---|---|---|"]
    labels = {"motion": "pointer moving, nothing listens",
              "bare": "Hovlark's pushing script → a bare receiver (Python)",
              "hovlark": "Hovlark sampling",
              "still": "Hovlark sampling, pointer at rest (no moves)",
              "idle": "Hovlark running, sampling off"}
    for phase in ("motion", "bare", "hovlark", "still", "idle"):
        values = [med(phase, n) for n in ("KWin", "Xwayland", "Hovlark", "receiver")]
        total = sum(v for v in values if v is not None)
        lines.append(f"| {labels[phase]} | " + " | ".join(cell(v) for v in values) +
                     f" | {total:.1f} |")
    lines += ["", f"Hovlark's context switches a second: {cell(med('hovlark', 'Hovlark', wakes))} "
              f"while sampling, {cell(med('still', 'Hovlark', wakes))} while sampling with the "
              f"pointer at rest, {cell(med('idle', 'Hovlark', wakes))} with sampling off and the "
              f"pointer moving."]
    table = "\n".join(lines)
    print(table)
    if args.readme:
        write_readme(args.readme, table, "<!-- bench-kwin:begin -->", "<!-- bench-kwin:end -->",
                     "Latest results, KDE Plasma's Wayland session")

    target.end()
    session.close()
    fake.close()
    bus.close()


if __name__ == "__main__":
    main()
