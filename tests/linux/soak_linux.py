#!/usr/bin/python3
"""The native program sampling for MINUTES (one unless given) under the pointer, which keeps
moving over a target window and a spot where windows come and go all the time (top-level windows
the window manager frames and unmanaged pop-ups), while the hotkey switches sampling on and off
every few seconds. Each minute it prints the program's resident memory, its open files and the X
resources its connections hold (the X-Resource extension's counts, as xrestop shows them); at the
end it compares the end with the start, taken after a warm-up, and checks that every hotkey press
switched sampling exactly once and that the program ends cleanly when its window is closed.

Targets: resident memory grows by less than 1 %; open files and X resources stay exactly flat.
Runs inside scripts/x11-harness.sh; exits 1 when a target is missed.

Usage: soak_linux.py [MINUTES]"""

import math
import os
import sys
import time

import x11_support as support

HOTKEY = ("Control_L", "Shift_L", "F9")
HOTKEY_TEXT = "Ctrl+Shift,120"
WARM_UP = 10.0  # seconds before the first figures: the toolkit's caches fill
SWITCH_EVERY = 4.0  # seconds between hotkey presses
CHURN_PAUSE_MS = 40  # at most a new window every 40 ms under the pointer


def figures(x11, program):
    with open(f"/proc/{program.pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    files = len(os.listdir(f"/proc/{program.pid}/fd"))
    return rss, files, x11.resources_of(program.pid)


def main():
    minutes = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    x11 = support.X11()
    target = support.TargetWindow("400x300+20+20")
    program = support.Hovlark(x11)
    churn = support.TargetWindow("100x100+40+560")
    failures = []
    try:
        program.type_hotkey(*HOTKEY, expect="120")
        if program.confirm() != f"确认热键:{HOTKEY_TEXT}":
            raise AssertionError(f"the hotkey was not confirmed: {program.report()!r}")
        # Where windows come and go, below the target and clear of the program's own window:
        # what the toolkit draws when the pointer crosses its buttons is not the probe's.
        spot = (250, 800)
        ox, oy = x11.origin(target.toplevel)
        middle = (ox + 200, oy + 150)
        churn.send(f"churn {minutes * 60 + WARM_UP + 5} {spot[0]} {spot[1]} {CHURN_PAUSE_MS}")

        began = time.monotonic()
        sampling = False
        presses = 0
        rows = []
        next_switch = began
        width, height = x11.screen_size()
        desktop = (width - 20, 40)  # the bare desktop

        def switch():
            """One press, one switch: on, the report follows the pointer; off, it stops."""
            nonlocal sampling, presses
            x11.press_chord(*HOTKEY)
            presses += 1
            if sampling:
                program.wait_sampling_stopped()
            else:
                point = program.nudge_pointer()
                support.wait_until(lambda: program.follows(point),
                                   "the report to follow the pointer")
            sampling = not sampling

        def measure():
            """The figures, taken in the same state each time: sampling off, its last sample
            over the bare desktop, whose window (the root) the program does not watch."""
            if sampling:
                switch()
            x11.move(*desktop)
            switch()
            switch()
            rows.append(figures(x11, program))
            rss, files, resources = rows[-1]
            print(f"{len(rows) - 1:>8} {rss:>10} {files:>6} {sum(resources.values()):>12}",
                  flush=True)

        print(f"{'minute':>8} {'VmRSS kB':>10} {'files':>6} {'X resources':>12}", flush=True)
        while len(rows) <= minutes:
            now = time.monotonic()
            elapsed = now - began
            if elapsed >= WARM_UP + len(rows) * 60:
                measure()
                continue
            # The pointer goes to and fro between the target and the spot where windows come
            # and go, weaving across the windows' edges and frames on the way.
            along = (1 - math.cos(elapsed * 1.5)) / 2
            x11.move(middle[0] + along * (spot[0] - middle[0]) + 80 * math.sin(elapsed * 7),
                     middle[1] + along * (spot[1] - middle[1]))
            if now >= next_switch:
                switch()
                next_switch = now + SWITCH_EVERY
            if program.process.poll() is not None:
                raise AssertionError(f"the program ended: {program.state()}")
            time.sleep(0.005)  # the pointer's pace, about 200 moves a second

        start, last = rows[0], rows[-1]
        print(f"hotkey presses: {presses}, each seen to switch sampling once")
        growth = (last[0] - start[0]) * 100 / start[0]
        print(f"resident memory: {start[0]} kB -> {last[0]} kB ({growth:.2f} %; target under "
              f"1 %): {'met' if growth < 1 else 'MISSED'}")
        if growth >= 1:
            failures.append("resident memory grew")
        print(f"open files: {start[1]} -> {last[1]} (target flat): "
              f"{'met' if start[1] == last[1] else 'MISSED'}")
        if start[1] != last[1]:
            failures.append("open files changed")
        changed = {k: (start[2].get(k, 0), last[2].get(k, 0))
                   for k in set(start[2]) | set(last[2]) if start[2].get(k) != last[2].get(k)}
        print(f"X resources: {sum(start[2].values())} -> {sum(last[2].values())} (target flat): "
              f"{'met' if not changed else f'MISSED {changed}'}")
        if changed:
            failures.append("X resources changed")

        x11.ask_close(program.window)
        code = program.wait_exit()
        clean = code == 0 and "X Window System error" not in program.output() and \
            "CRITICAL" not in program.output()
        print(f"exit: code {code}: {'clean' if clean else 'NOT CLEAN'}")
        if not clean:
            failures.append(f"the program did not end cleanly:\n{program.output()}")
    finally:
        churn.end()
        program.end()
        target.end()
        x11.close()
    if failures:
        print("SOAK FAILED: " + "; ".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
