#!/usr/bin/python3
"""The CPU cost of sampling on GNOME's Wayland session, run by scripts/bench.sh inside
scripts/gnome-harness.sh (a private headless GNOME Shell with Xwayland, Hovlark's extension
enabled).

The pointer moves through the test extension's virtual pointer at 100 moves a second for
SECONDS, in and out of a native Wayland window (so the window under it changes now and then),
while:

  motion     nothing listens: what the moves alone cost the Shell;
  bare       a bare C receiver (bench/gnome/bare_receiver.cpp) registers with the extension and
             shows every push as the same five lines: the cost of the pushes alone;
  hovlark    the program samples (hotkey pressed through the virtual keyboard);
  still      the same with the pointer at rest on the window: nothing is pushed;
  idle       the program runs with sampling switched off: it must do nothing, and the Shell
             must follow nothing.

CPU time (per-thread schedstat) of the Shell, Xwayland, the program and the receiver over each
interval, per second of it; wake-ups of the program. Prints a Markdown table, and with --readme
writes it into that file between the markers of its GNOME version; with --raw, one line per figure:
gnome PHASE RUN PROCESS cpu_ms_per_s VALUE.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "gnome"))
sys.path.insert(0, str(ROOT / "bench"))

import gnome_support as support  # noqa: E402
from gi.repository import GLib  # noqa: E402
from linux.bench_linux import cpu_ns, wake_ups  # noqa: E402
from report import write_readme  # noqa: E402

HOTKEY = ("Control_L", "Shift_L", "F9")
RATE = 100  # moves a second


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


def move_for(shell, seconds, frame):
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
        shell.call("Move", GLib.Variant("(ii)", path[n % len(path)]))
        n += 1


def measure(shell, seconds, frame, processes, still=False):
    before = {name: cpu_ns(pid) for name, pid in processes.items()}
    switches = {name: wake_ups(pid) for name, pid in processes.items()}
    start = time.monotonic()
    if still:
        time.sleep(seconds)
    else:
        move_for(shell, seconds, frame)
    elapsed = time.monotonic() - start
    cpu = {name: (cpu_ns(pid) - before[name]) / 1e6 / elapsed for name, pid in processes.items()}
    wakes = {name: (wake_ups(pid) - switches[name]) / elapsed
             for name, pid in processes.items()}
    return cpu, wakes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--hovlark", required=True)
    parser.add_argument("--receiver", required=True)
    parser.add_argument("--raw")
    parser.add_argument("--readme")
    args = parser.parse_args()
    os.environ["HOVLARK_EXE"] = str(Path(args.hovlark).resolve())

    shell = support.Shell()
    session = support.SessionInput(shell)
    target = support.WaylandTarget("300x200")
    frame = shell.place(shell.wait_window_of_pid(target.pid), 20, 60)["frame"]
    shell_pid = shell.call("GetConnectionUnixProcessID", GLib.Variant("(s)", ("org.gnome.Shell",)),
                           "(u)", service="org.freedesktop.DBus", path="/org/freedesktop/DBus",
                           interface="org.freedesktop.DBus")[0]
    base = {"Shell": shell_pid}
    xwayland = children_named(shell_pid, "Xwayland")
    if xwayland:
        base["Xwayland"] = xwayland[0]

    results = {}  # (phase, process) -> [cpu ms/s per run]
    wakes = {}

    def record(phase, cpu, woke):
        for name, value in cpu.items():
            results.setdefault((phase, name), []).append(value)
        for name, value in woke.items():
            wakes.setdefault((phase, name), []).append(value)

    for run in range(args.runs):
        print(f"run {run + 1}/{args.runs}", file=sys.stderr, flush=True)
        record("motion", *measure(shell, args.seconds, frame, base))

        program = support.Hovlark(session)
        try:
            support.wait_until(lambda: (shell.service() or {}).get("client"), "the program served")
            program.type_hotkey(*HOTKEY, expect="120")
            if program.confirm() != "确认热键:Ctrl+Shift,120":
                raise RuntimeError("the hotkey was not confirmed")
            record("idle", *measure(shell, args.seconds, frame, {**base, "Hovlark": program.pid}))
            if shell.service()["sampling"]:
                raise RuntimeError("the extension follows the pointer with sampling off")
            shell.move(frame[0] + 20, frame[1] + 20)
            shell.tap(*(support.evdev(k) for k in HOTKEY))
            program.wait_report(lambda lines: lines[2] == f"当前鼠标指定:{support.TARGET_TITLE}",
                                "the report over the target")
            record("hovlark", *measure(shell, args.seconds, frame,
                                       {**base, "Hovlark": program.pid}))
            # The pointer rests on the target: nothing is pushed, and the report stays.
            shell.move(frame[0] + 20, frame[1] + 20)
            program.wait_report(lambda lines: lines[1] == "当前鼠标位置:  X:%d   Y:%d" % (
                frame[0] + 20, frame[1] + 20), "the report at rest")
            record("still", *measure(shell, args.seconds, frame,
                                     {**base, "Hovlark": program.pid}, still=True))
            shell.tap(*(support.evdev(k) for k in HOTKEY))
        finally:
            session.ask_close(program.window)
            program.wait_exit()
            program.end()
        support.wait_until(lambda: shell.service()["client"] is None,
                           "the extension to forget the program")

        receiver = subprocess.Popen([args.receiver], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, text=True)
        try:
            if receiver.stdout.readline().strip() != "ready":
                raise RuntimeError("the bare receiver did not start")
            record("bare", *measure(shell, args.seconds, frame,
                                    {**base, "receiver": receiver.pid}))
        finally:
            receiver.terminate()
            receiver.wait(timeout=10)
        support.wait_until(lambda: shell.service()["client"] is None,
                           "the extension to forget the receiver")

    if args.raw:
        with open(args.raw, "a") as raw:
            for (phase, name), values in results.items():
                for run, value in enumerate(values):
                    raw.write(f"gnome {phase} {run} {name} cpu_ms_per_s {value:.3f}\n")

    def med(phase, name, table=results):
        values = table.get((phase, name))
        return statistics.median(values) if values else None

    def cell(value):
        return "–" if value is None else f"{value:.1f}"

    version = shell.call("Get", GLib.Variant("(ss)", ("org.gnome.Shell", "ShellVersion")), "(v)",
                         service="org.gnome.Shell", path="/org/gnome/Shell",
                         interface="org.freedesktop.DBus.Properties")[0]
    major = version.split(".")[0]
    lines = [f"Run of {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} on "
             f"`{' '.join(os.uname())}`, {os.cpu_count()} CPU(s), GNOME Shell {version} headless; "
             f"CPU time in ms per second, medians of {args.runs} run(s) of {args.seconds:g} s, "
             f"the pointer moved {RATE} times a second through a virtual pointer.", "",
             "| phase | Shell | Xwayland | Hovlark | receiver | all of them |",
             "|---|---|---|---|---|---|"]
    labels = {"motion": "pointer moving, nothing listens",
              "bare": "the extension → a bare C receiver drawing the five lines",
              "hovlark": "Hovlark sampling",
              "still": "Hovlark sampling, pointer at rest (no moves)",
              "idle": "Hovlark running, sampling off"}
    totals = {}
    for phase in ("motion", "bare", "hovlark", "still", "idle"):
        values = [med(phase, n) for n in ("Shell", "Xwayland", "Hovlark", "receiver")]
        totals[phase] = sum(v for v in values if v is not None)
        lines.append(f"| {labels[phase]} | " + " | ".join(cell(v) for v in values) +
                     f" | {totals[phase]:.1f} |")
    ratio = totals["hovlark"] / totals["bare"] if totals["bare"] else float("nan")
    lines += ["", f"Hovlark sampling against the bare receiver, all of them: {ratio:.2f}× "
              f"(target: at most 1.1×). Hovlark's context switches a second: "
              f"{cell(med('hovlark', 'Hovlark', wakes))} while sampling, "
              f"{cell(med('still', 'Hovlark', wakes))} while sampling with the pointer at rest, "
              f"{cell(med('idle', 'Hovlark', wakes))} with sampling off and the pointer moving."]
    table = "\n".join(lines)
    print(table)
    if args.readme:
        write_readme(args.readme, table, f"<!-- bench-gnome{major}:begin -->",
                     f"<!-- bench-gnome{major}:end -->",
                     f"Latest results, GNOME's Wayland session (GNOME {major})")

    target.end()
    session.close()


if __name__ == "__main__":
    main()
