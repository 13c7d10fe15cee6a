#!/usr/bin/python3
"""The benchmark of the native Linux program, run by scripts/bench.sh inside
scripts/x11-harness.sh (a private Xvfb display under openbox, with the accessibility bus).

Against two baselines of its own: a bare GTK 3 window (start to mapped, idle wake-ups, peak
resident memory) and a bare X11 client that takes the same sample every 10 ms (CPU, with the X
server's CPU counted too). Each run starts every program in turn, in an order that rotates from
run to run; then 3 × RUNS more starts of the GTK window and of the program give more samples of
the start-up time, and the instructions of a start are counted under valgrind. Writes one line
per figure to RAW: linux KIND RUN PHASE METRIC VALUE.
"""

import argparse
import os
import re
import select
import struct
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "linux"))

import x11_support as support  # noqa: E402
from Xlib import X  # noqa: E402

HOTKEY = ("Control_L", "Shift_L", "F9")
# The desktop as it is often measured too: no accessibility bridge (a session without a screen
# reader may run without it, and the bridge is some megabytes of both programs) and the Chinese
# locale the program speaks.
PLAIN = {"NO_AT_BRIDGE": "1", "LANG": "zh_CN.UTF-8"}


# ---------------------------------------------------------------------------------------------
# /proc readings


def cpu_ns(pid):
    """CPU time of all threads of pid so far, in nanoseconds (the scheduler's own count)."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def wake_ups(pid):
    """Context switches of all threads of process pid so far."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def settle(pid, quiet=0.5, timeout=30.0):
    """Waits until process pid has not woken up for `quiet` seconds, so that an interval
    measured next does not count the end of what it did before (start-up, a command)."""
    deadline = time.monotonic() + timeout
    last = wake_ups(pid)
    since = time.monotonic()
    while True:
        time.sleep(0.01)
        now = wake_ups(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
        if time.monotonic() >= deadline:
            raise RuntimeError(f"process {pid} kept waking up for {timeout:.0f} s")


def io_calls(pid, kinds=("syscr:", "syscw:")):
    """Read and write system calls of process pid so far."""
    calls = 0
    for line in Path(f"/proc/{pid}/io").read_text().splitlines():
        if line.startswith(kinds):
            calls += int(line.split()[1])
    return calls


def round_trips(pid):
    """Round trips so far of a client that waits for the server's answers after each write:
    its write system calls. A request that waits for a reply is one round trip with Xlib, but
    a client can send several and wait once for all of their replies."""
    return io_calls(pid, ("syscw:",))


def status_kb(pid, key):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    raise KeyError(key)


# Core requests that have a reply.
REPLY_OPCODES = {
    3, 14, 15, 16, 17, 20, 21, 23, 26, 31, 38, 39, 40, 43, 44, 47, 48, 49, 50, 52, 73, 83, 84, 85,
    86, 87, 91, 92, 94, 97, 98, 99, 101, 103, 106, 108, 116, 117, 119,
}
QUERY_POINTER = 38


class RequestCount:
    """Counts the requests one client sends to the X server (through the RECORD extension): all
    of them, the core requests that have a reply, and the pointer queries on the root window
    (one begins every sample, in the program and in the bare probe alike)."""

    def __init__(self, resource):
        x11 = support.X11()
        self.root = x11.root.id
        x11.close()
        self.requests = self.replies = self.samples = 0
        self.recorder = support.RequestRecorder([resource], self._request)

    def _request(self, opcode, data, at, order):
        self.requests += 1
        if opcode in REPLY_OPCODES:
            self.replies += 1
        if opcode == QUERY_POINTER and struct.unpack_from(order + "I", data, at + 4)[0] == self.root:
            self.samples += 1

    def snapshot(self):
        return self.requests, self.replies, self.samples

    def wait_only_samples(self, timeout=30.0):
        """Waits until the client has sent nothing but the questions of its samples for a
        quarter of a second: what it drew on its way into this state (the button it was
        clicked through fading back, say) is over."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            before = self.snapshot()
            time.sleep(0.25)
            after = self.snapshot()
            if after[2] > before[2] and after[0] - before[0] == after[1] - before[1]:
                return
        raise RuntimeError("the program kept drawing while it sampled")

    def close(self):
        self.recorder.close()


def x_server_pid():
    """The Xvfb of this harness run: the one that carries the run's token."""
    token = os.environ.get("HOVLARK_X11_RUN")
    if not token:
        raise RuntimeError("not run inside scripts/x11-harness.sh")
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            if not os.readlink(proc / "exe").endswith("/Xvfb"):
                continue
            if f"HOVLARK_X11_RUN={token}".encode() in (proc / "environ").read_bytes().split(b"\0"):
                return int(proc.name)
        except OSError:
            continue
    raise RuntimeError("the harness's X server was not found")


class Recorder:
    def __init__(self, path, server):
        self.file = open(path, "a", encoding="utf-8")
        self.server = server

    def record(self, kind, run, phase, metric, value):
        self.file.write(f"linux\t{kind}\t{run}\t{phase}\t{metric}\t{value}\n")
        self.file.flush()

    def interval(self, kind, run, phase, pid, seconds, requests=None):
        """Measures process pid (and the X server) over `seconds` of doing nothing here; with
        a RequestCount, also the requests it sends."""
        start_wall = time.monotonic_ns()
        start_cpu, start_switches = cpu_ns(pid), wake_ups(pid)
        start_calls, start_server = io_calls(pid), cpu_ns(self.server)
        start_writes = round_trips(pid)
        start_requests = requests.snapshot() if requests else None
        time.sleep(seconds)
        wall_us = (time.monotonic_ns() - start_wall) // 1000
        figures = {
            "wall_us": wall_us,
            "cpu_ns": cpu_ns(pid) - start_cpu,
            "switches": wake_ups(pid) - start_switches,
            "server_ns": cpu_ns(self.server) - start_server,
            "io_calls": io_calls(pid) - start_calls,
            "round_trips": round_trips(pid) - start_writes,
        }
        if requests:
            now = requests.snapshot()
            figures["requests"], figures["replies"], figures["samples"] = (
                b - a for a, b in zip(start_requests, now))
        for metric, value in figures.items():
            self.record(kind, run, phase, metric, value)
        per_s = 1e6 / wall_us
        line = (f"  run {run} {kind:8} {phase:9} CPU {figures['cpu_ns'] / 1e6 * per_s:8.3f} ms/s, "
                f"X server {figures['server_ns'] / 1e6 * per_s:8.3f} ms/s, "
                f"{figures['switches'] * per_s:8.1f} wake-ups/s")
        if requests and figures["samples"]:
            line += (f", {figures['round_trips'] / figures['samples']:5.2f} round trips and "
                     f"{figures['requests'] / figures['samples']:5.2f} requests "
                     f"({figures['replies'] / figures['samples']:5.2f} with a reply) per sample")
        print(line, flush=True)

    def memory(self, kind, run, pid, phase="-"):
        hwm, rss = status_kb(pid, "VmHWM"), status_kb(pid, "VmRSS")
        self.record(kind, run, phase, "vmhwm_kb", hwm)
        self.record(kind, run, phase, "vmrss_kb", rss)
        print(f"  run {run} {kind:8} {phase:9} peak resident {hwm} kB, resident {rss} kB",
              flush=True)


# ---------------------------------------------------------------------------------------------
# Start to mapped, by the X events that announce it rather than by polling


class MapWatch:
    def __init__(self, x11):
        self.x11 = x11
        # _NET_CLIENT_LIST on the root changes when the window manager takes a new client.
        x11.root.change_attributes(event_mask=X.PropertyChangeMask)
        x11.display.sync()

    def wait(self, process, started_ns, timeout=30.0):
        """Waits until process has a managed, viewable window; returns (window, ms since
        started_ns)."""
        display = self.x11.display
        watched = set()
        deadline = time.monotonic() + timeout
        while True:
            for wid in self.x11.clients():
                if list(self.x11.property(wid, "_NET_WM_PID") or []) != [process.pid]:
                    continue
                window = self.x11.window(wid)
                if wid not in watched:
                    window.change_attributes(event_mask=X.StructureNotifyMask)
                    watched.add(wid)
                if window.get_attributes().map_state == X.IsViewable:
                    return wid, (time.monotonic_ns() - started_ns) / 1e6
            if process.poll() is not None:
                raise RuntimeError(f"the program ended with code {process.returncode}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("no window within 30 s")
            if not display.pending_events():
                select.select([display.fileno()], [], [], min(left, 0.5))
            while display.pending_events():
                display.next_event()


def close_and_wait(x11, window, process):
    x11.ask_close(window)
    try:
        return process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise RuntimeError("the program did not end after the window manager's close") from None


# ---------------------------------------------------------------------------------------------
# The three programs


# Where the pointer rests while sampling is measured: another client's titled window (the
# descent goes through the window manager's frame into the client, and the title is read), that
# window's title bar (the frame, whose client must be found), and the bare desktop.
PLACES = ("client", "title", "desktop")


class Bench:
    def __init__(self, args):
        self.args = args
        self.x11 = support.X11()
        self.x11.set_resource("Xft.dpi: 96")
        self.watch = MapWatch(self.x11)
        self.rec = Recorder(args.raw, x_server_pid())
        self.target = support.TargetWindow("400x300+20+20")
        ox, oy = self.x11.origin(self.target.toplevel)
        top = self.x11.frame_extents(self.target.toplevel)[2]
        if top <= 2:
            raise RuntimeError("the window manager gave the target window no title bar")
        width, height = self.x11.screen_size()
        self.points = {"client": (ox + 10, oy + 10), "title": (ox + 150, oy - top // 2),
                       "desktop": (width - 5, height - 5)}
        # What the program reports at each place.
        self.handles = {"client": self.target.toplevel, "title": self.target.toplevel,
                        "desktop": self.x11.root.id}

    def start(self, exe, env=None):
        """Starts exe; (process, window, ms to mapped, ms of its CPU by then). The CPU time
        scatters much less than the wall-clock time with the machine's other work."""
        started = time.monotonic_ns()
        process = subprocess.Popen([exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   env=env)
        window, ms = self.watch.wait(process, started)
        return process, window, ms, cpu_ns(process.pid) / 1e6

    def bare(self, run):
        process, window, ms, _ = self.start(self.args.bare_gtk)
        self.rec.record("bare", run, "-", "start_ms", f"{ms:.3f}")
        print(f"  run {run} bare     mapped after {ms:7.1f} ms", flush=True)
        settle(process.pid)
        self.rec.interval("bare", run, "idle", process.pid, self.args.seconds)
        self.rec.memory("bare", run, process.pid)
        close_and_wait(self.x11, window, process)

    def probe(self, run):
        self.x11.move(*self.points[PLACES[0]])
        process = subprocess.Popen([self.args.probe], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, text=True)
        words = process.stdout.readline().split()
        if len(words) != 2 or words[0] != "ready":
            raise RuntimeError("the bare probe did not start")
        requests = RequestCount(int(words[1]))
        try:
            for place in PLACES:
                self.x11.move(*self.points[place])
                self.rec.interval("probe", run, place, process.pid, self.args.seconds, requests)
        finally:
            requests.close()
        self.rec.memory("probe", run, process.pid)
        process.terminate()
        process.wait()

    def hovlark(self, run):
        timing = {}

        def wait_window(process):
            window, timing["ms"] = self.watch.wait(process, started)
            return window

        started = time.monotonic_ns()
        program = support.Hovlark(self.x11, exe=self.args.hovlark, wait_window=wait_window)
        try:
            self.rec.record("hovlark", run, "-", "start_ms", f"{timing['ms']:.3f}")
            print(f"  run {run} hovlark  mapped after {timing['ms']:7.1f} ms", flush=True)
            settle(program.pid)
            self.rec.interval("hovlark", run, "idle", program.pid, self.args.seconds)
            self.rec.memory("hovlark", run, program.pid, "-started")

            # Sampling switched on as a user does it: the combination typed into the key box,
            # 确定, the pointer onto the window, the hotkey.
            program.type_hotkey(*HOTKEY, expect="120")
            line = program.confirm()
            if line != "确认热键:Ctrl+Shift,120":
                raise RuntimeError(f"the hotkey was not confirmed: {line}")
            self.x11.move(*self.points[PLACES[0]])
            self.x11.press_chord(*HOTKEY)
            requests = RequestCount(program.window)
            try:
                for place in PLACES:
                    point = self.points[place]
                    self.x11.move(*point)
                    position = f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}"
                    handle = f"其句柄为:{self.handles[place]}"
                    program.wait_report(lambda lines: len(lines) == 5 and lines[1] == position
                                        and lines[3] == handle, f"sampling over the {place}")
                    requests.wait_only_samples()
                    self.rec.interval("hovlark", run, place, program.pid, self.args.seconds,
                                      requests)
            finally:
                requests.close()

            self.x11.press_chord(*HOTKEY)
            settle(program.pid)
            self.rec.interval("hovlark", run, "off", program.pid, self.args.seconds)
            self.rec.memory("hovlark", run, program.pid)
            code = close_and_wait(self.x11, program.window, program.process)
            if code != 0:
                raise RuntimeError(f"the program ended with code {code}")
        finally:
            program.end()

    def start_only(self, kind, exe, run):
        process, window, ms, cpu = self.start(exe)
        self.rec.record(kind, run, "-", "start_ms", f"{ms:.3f}")
        self.rec.record(kind, run, "-", "start_cpu_ms", f"{cpu:.3f}")
        close_and_wait(self.x11, window, process)

    def start_plain(self, kind, exe, run):
        """A start without the accessibility bridge, in zh_CN.UTF-8: time to mapped, and the
        peak resident memory once the program has settled."""
        process, window, ms, cpu = self.start(exe, dict(os.environ, **PLAIN))
        self.rec.record(kind, run, "plain", "start_ms", f"{ms:.3f}")
        self.rec.record(kind, run, "plain", "start_cpu_ms", f"{cpu:.3f}")
        settle(process.pid)
        self.rec.memory(kind, run, process.pid, "plain")
        close_and_wait(self.x11, window, process)

    def count_instructions(self, kind, exe, phase, env, run):
        """The instructions a start takes, from the first to the last, with the window closed by
        the window manager once mapped and quiet: counted by valgrind's callgrind, so they do
        not scatter with the machine's other work as the times do."""
        condition = "default" if phase == "-" else phase
        out = Path(self.args.raw).with_name(f"callgrind.{kind}.{condition}.{run}")
        started = time.monotonic_ns()
        process = subprocess.Popen(["valgrind", "--tool=callgrind", "--quiet",
                                    f"--callgrind-out-file={out}", exe],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=env)
        window, _ = self.watch.wait(process, started, timeout=120)
        settle(process.pid)
        close_and_wait(self.x11, window, process)
        totals = re.search(r"^(?:summary|totals): (\d+)", out.read_text(), re.M)
        if process.returncode != 0 or not totals:
            raise RuntimeError(f"callgrind counted no start of {exe} (see {out})")
        self.rec.record(kind, run, phase, "instructions", totals.group(1))
        print(f"  {kind:8} {phase:6} {int(totals.group(1)) / 1e6:9.1f} million instructions from "
              "start to close", flush=True)

    def warm_up(self):
        """One start of the GTK window that is not measured. The first GTK program on a display
        probes the OpenGL visuals (loading Mesa and LLVM, some 50 MB) and leaves them in the
        root window's GDK_VISUALS for every later one; on a desktop some program has done that
        long before. It also brings the libraries into the page cache."""
        process, window, ms, _ = self.start(self.args.bare_gtk)
        close_and_wait(self.x11, window, process)
        visuals = self.x11.property(self.x11.root.id, "GDK_VISUALS")
        print(f"  warm-up start of the GTK window: {ms:.1f} ms; GDK_VISUALS "
              f"{'set' if visuals is not None else 'not set'}", flush=True)

    def run(self):
        self.warm_up()
        kinds = [self.bare, self.probe, self.hovlark]
        for run in range(1, self.args.runs + 1):
            shift = (run - 1) % len(kinds)
            for measure in kinds[shift:] + kinds[:shift]:
                measure(run)
        print(f"  {3 * self.args.runs} more starts of each window", flush=True)
        for extra in range(1, 3 * self.args.runs + 1):
            pair = [("bare", self.args.bare_gtk), ("hovlark", self.args.hovlark)]
            for kind, exe in pair if extra % 2 else reversed(pair):
                self.start_only(kind, exe, 100 + extra)
        # Twice as many: no start in the runs above is made this way.
        print(f"  {6 * self.args.runs} starts of each without the accessibility bridge, in "
              f"{PLAIN['LANG']}", flush=True)
        for extra in range(1, 6 * self.args.runs + 1):
            pair = [("bare", self.args.bare_gtk), ("hovlark", self.args.hovlark)]
            for kind, exe in pair if extra % 2 else reversed(pair):
                self.start_plain(kind, exe, 200 + extra)
        print("  instructions of a start, under valgrind", flush=True)
        for run in (1, 2):
            for phase, env in (("-", None), ("plain", dict(os.environ, **PLAIN))):
                for kind, exe in (("bare", self.args.bare_gtk), ("hovlark", self.args.hovlark)):
                    self.count_instructions(kind, exe, phase, env, run)
        self.target.end()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--raw", required=True)
    parser.add_argument("--bare-gtk", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--hovlark", required=True)
    Bench(parser.parse_args()).run()


if __name__ == "__main__":
    main()
