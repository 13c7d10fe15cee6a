#!/usr/bin/env python3
"""Turns the raw figures of scripts/bench.sh into the results table, with medians, ratios and
targets, and optionally writes it into bench/README.md between its result markers."""

import argparse
import datetime
import json
import re
import statistics
import sys
from collections import defaultdict

BEGIN = "<!-- bench-results:begin -->"
END = "<!-- bench-results:end -->"
LINUX_BEGIN = "<!-- bench-linux:begin -->"
LINUX_END = "<!-- bench-linux:end -->"

SIZE_LIMIT = 150 * 1024
RATIO_LIMIT = 1.2
LINUX_CPU_LIMIT = 1.1  # sampling CPU against the bare probe
LINUX_START_LIMIT = 1.1  # start-up and peak memory against the same window in plain GTK
# Where the pointer rests while Linux sampling is measured (bench/linux/bench_linux.py).
LINUX_PLACES = (("client", "another client's titled window"), ("title", "its title bar"),
                ("desktop", "the bare desktop"))
# DLLs that ship with every Windows (and with Wine): nothing of the build's own toolchain.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll", "advapi32.dll",
    "shell32.dll", "ole32.dll", "oleaut32.dll", "uxtheme.dll", "ntdll.dll", "comdlg32.dll",
    "shlwapi.dll", "version.dll", "imm32.dll", "winmm.dll", "ucrtbase.dll",
}


def load_raw(path):
    data = defaultdict(list)  # (arch, kind, phase, metric) -> [(run, value)]
    with open(path, encoding="utf-8") as f:
        for line in f:
            arch, kind, run, phase, metric, value = line.rstrip("\n").split("\t")
            data[(arch, kind, phase, metric)].append((int(run), value))
    return data


def numbers(data, arch, kind, phase, metric):
    return [float(v) for _, v in sorted(data.get((arch, kind, phase, metric), []))]


def per_second(data, arch, kind, phase, metric, unit):
    """Median over the runs of METRIC / UNIT per second of the measured interval."""
    values = numbers(data, arch, kind, phase, metric)
    walls = numbers(data, arch, kind, phase, "wall_us")
    rates = [v / unit * 1e6 / w for v, w in zip(values, walls) if w > 0]
    return statistics.median(rates) if rates else None


def median(values):
    return statistics.median(values) if values else None


def fmt(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def ratio(a, b):
    return None if a is None or b is None or b <= 0 else a / b


def verdict(ok):
    return "met" if ok else "**missed**"


def idle_rows(add, data, arch, baseline, target):
    """CPU and wake-ups idle, after start and after sampling was switched off, against the bare
    window. No timer, no periodic wake-ups: a timer of any period shows as wake-ups, and one a
    second would already stand out here."""
    bi = per_second(data, arch, "bare", "idle", "cpu_ns", 1e6)
    biw = per_second(data, arch, "bare", "idle", "switches", 1)
    for phase, label in (("idle", "after start, no hotkey"),
                         ("off", "after sampling was switched off")):
        hi = per_second(data, arch, "hovlark", phase, "cpu_ns", 1e6)
        hiw = per_second(data, arch, "hovlark", phase, "switches", 1)
        ok = hiw is not None and biw is not None and hiw <= biw + 0.5
        add(f"CPU idle {label} (ms CPU per s)", fmt(hi, 3), baseline, fmt(bi, 3),
            fmt(ratio(hi, bi)), "", None)
        add("  wake-ups meanwhile (context switches per s)", fmt(hiw, 2), baseline,
            fmt(biw, 2), fmt(ratio(hiw, biw)), target, ok)


def start_row(add, data, arch, figure, baseline, limit):
    """The median start-up time against the bare window's."""
    hs_all = numbers(data, arch, "hovlark", "-", "start_ms")
    hst, bst = median(hs_all), median(numbers(data, arch, "bare", "-", "start_ms"))
    r = ratio(hst, bst)
    add(f"{figure} (ms, median of {len(hs_all)} starts)", fmt(hst, 1), baseline, fmt(bst, 1),
        fmt(r), f"≤ {limit}×", r is not None and r <= limit)
    cpu_row(add, data, arch, "-", baseline)
    instructions_row(add, data, arch, "-", baseline, limit)


def cpu_row(add, data, arch, phase, baseline):
    """The program's own CPU time by the time its window was mapped, where it was recorded."""
    hc, bc = (median(numbers(data, arch, k, phase, "start_cpu_ms")) for k in ("hovlark", "bare"))
    if hc is not None and bc is not None:
        add("  the program's CPU time by then (ms)", fmt(hc, 1), baseline, fmt(bc, 1),
            fmt(ratio(hc, bc)), "", None)


def instructions_row(add, data, arch, phase, baseline, limit):
    """The instructions of a start against the bare window's: the work itself, which the times
    above show through the scatter of the machine's other work."""
    hi, bi = (median(numbers(data, arch, k, phase, "instructions")) for k in ("hovlark", "bare"))
    if hi is not None and bi is not None:
        r = ratio(hi, bi)
        add("  instructions from start to close, by callgrind (millions)", fmt(hi / 1e6, 1),
            baseline, fmt(bi / 1e6, 1), fmt(r), f"≤ {limit}×", r is not None and r <= limit)


def memory_row(add, data, arch, metric, figure, baseline, limit=None):
    """Hovlark's median of a memory metric (kB) against the bare window's, in MB. Returns
    Hovlark's figure in kB."""
    hm, bm = (median(numbers(data, arch, k, "-", metric)) for k in ("hovlark", "bare"))
    r = ratio(hm, bm)
    add(figure, fmt(hm and hm / 1024, 1), baseline, fmt(bm and bm / 1024, 1), fmt(r),
        "" if limit is None else f"≤ {limit}×",
        None if limit is None else r is not None and r <= limit)
    return hm


def table_lines(rows):
    out = ["| figure | Hovlark | baseline | baseline figure | ratio | target | result |",
           "|---|---:|---|---:|---:|---|---|"]
    for figure, h, bname, b, r, target, ok in rows:
        result = "" if ok is None else verdict(ok)
        out.append(f"| {figure} | {h} | {bname} | {b} | {r} | {target} | {result} |")
    return out


def arch_rows(data, arch):
    rows = []

    def add(figure, hovlark, baseline_name, baseline, rat, target, ok):
        rows.append((figure, hovlark, baseline_name, baseline, rat, target, ok))

    # CPU while sampling at 100 Hz, against the empty 10 ms timer.
    h = per_second(data, arch, "hovlark", "sampling", "cpu_ns", 1e6)
    t = per_second(data, arch, "timer", "timer", "cpu_ns", 1e6)
    r = ratio(h, t)
    add("CPU while sampling at 100 Hz, cursor still (ms CPU per s)", fmt(h, 3), "10 ms timer", fmt(t, 3),
        fmt(r), f"≤ {RATIO_LIMIT}×", r is not None and r <= RATIO_LIMIT)
    ht = per_second(data, arch, "hovlark", "sampling", "cpu_ticks", 1)
    tt = per_second(data, arch, "timer", "timer", "cpu_ticks", 1)
    add("  same, utime+stime from /proc/PID/stat (ticks per s)", fmt(ht), "10 ms timer", fmt(tt),
        fmt(ratio(ht, tt)), "", None)
    hs = per_second(data, arch, "hovlark", "sampling", "server_ns", 1e6)
    ts = per_second(data, arch, "timer", "timer", "server_ns", 1e6)
    add("  wineserver CPU meanwhile (ms per s)", fmt(hs, 3), "10 ms timer", fmt(ts, 3),
        fmt(ratio(hs, ts)), "", None)
    hm = per_second(data, arch, "hovlark", "moving", "cpu_ns", 1e6)
    add("  same with the cursor moving, report redrawn (ms CPU per s)", fmt(hm, 3),
        "10 ms timer", fmt(t, 3), fmt(ratio(hm, t)), "", None)
    hw = per_second(data, arch, "hovlark", "sampling", "switches", 1)
    tw = per_second(data, arch, "timer", "timer", "switches", 1)
    add("  wake-ups meanwhile (context switches per s)", fmt(hw, 1), "10 ms timer", fmt(tw, 1),
        fmt(ratio(hw, tw)), "", None)

    idle_rows(add, data, arch, "bare window", "no periodic wake-ups (≤ bare + 0.5/s)")
    start_row(add, data, arch, "Start to window shown and idle", "bare window", RATIO_LIMIT)

    # Memory.
    hm = memory_row(add, data, arch, "vmhwm_kb", "Peak resident memory, VmHWM (MB)",
                    "bare window", RATIO_LIMIT)
    tm = median(numbers(data, arch, "timer", "-", "vmhwm_kb"))
    add("  same, 10 ms timer baseline (MB)", fmt(hm and hm / 1024, 1), "10 ms timer",
        fmt(tm and tm / 1024, 1), fmt(ratio(hm, tm)), "", None)
    memory_row(add, data, arch, "vmrss_kb", "Resident memory at the end, VmRSS (MB)",
               "bare window")

    # The executable.
    size = median(numbers(data, arch, "hovlark", "-", "size_bytes"))
    add("Size of Hovlark.exe (KB)", fmt(size and size / 1024, 1), "", "", "", "≤ 150 KB",
        size is not None and size <= SIZE_LIMIT)
    imports = [v for _, v in data.get((arch, "hovlark", "-", "imports"), [])]
    dlls = imports[0].split() if imports else []
    foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS and not d.lower().startswith("api-ms-win-")]
    add("DLLs imported", ", ".join(dlls) or "–", "", "", "", "system DLLs only",
        bool(dlls) and not foreign)
    return rows


def linux_rows(data):
    rows = []
    arch = "linux"

    def add(figure, hovlark, baseline_name, baseline, rat, target, ok):
        rows.append((figure, hovlark, baseline_name, baseline, rat, target, ok))

    def rate(kind, phase, metric, unit):
        return per_second(data, arch, kind, phase, metric, unit)

    def per_sample(kind, phase, metric):
        """Median over the runs of METRIC per sample (the pointer queries on the root)."""
        values = numbers(data, arch, kind, phase, metric)
        samples = numbers(data, arch, kind, phase, "samples")
        return median([v / n for v, n in zip(values, samples) if n > 0])

    # Sampling at 100 Hz with the pointer resting in each place, against the bare probe doing
    # the same sample; the X server answers every request of both.
    for phase, place in LINUX_PLACES:
        h, p = rate("hovlark", phase, "cpu_ns", 1e6), rate("probe", phase, "cpu_ns", 1e6)
        hs, ps = rate("hovlark", phase, "server_ns", 1e6), rate("probe", phase, "server_ns", 1e6)
        ht = None if h is None or hs is None else h + hs
        pt = None if p is None or ps is None else p + ps
        r = ratio(ht, pt)
        add(f"CPU while sampling at 100 Hz over {place}, program and X server (ms CPU per s)",
            fmt(ht, 3), "bare probe", fmt(pt, 3), fmt(r), f"≤ {LINUX_CPU_LIMIT}×",
            r is not None and r <= LINUX_CPU_LIMIT)
        add("  the program alone (ms CPU per s)", fmt(h, 3), "bare probe", fmt(p, 3),
            fmt(ratio(h, p)), "", None)
        add("  the X server alone (ms CPU per s)", fmt(hs, 3), "bare probe", fmt(ps, 3),
            fmt(ratio(hs, ps)), "", None)
        hr, pr = per_sample("hovlark", phase, "round_trips"), per_sample("probe", phase, "round_trips")
        add("  round trips to the X server per sample (the client's writes, by /proc/PID/io)",
            fmt(hr, 2), "bare probe", fmt(pr, 2), fmt(ratio(hr, pr)), "", None)
        hr, pr = per_sample("hovlark", phase, "replies"), per_sample("probe", phase, "replies")
        add("  requests with a reply per sample (by RECORD)", fmt(hr, 2), "bare probe",
            fmt(pr, 2), fmt(ratio(hr, pr)), "", None)
        hq, pq = per_sample("hovlark", phase, "requests"), per_sample("probe", phase, "requests")
        add("  requests per sample, all", fmt(hq, 2), "bare probe", fmt(pq, 2), fmt(ratio(hq, pq)),
            "", None)
        hw, pw = rate("hovlark", phase, "switches", 1), rate("probe", phase, "switches", 1)
        add("  wake-ups meanwhile (context switches per s)", fmt(hw, 1), "bare probe", fmt(pw, 1),
            fmt(ratio(hw, pw)), "", None)

    baseline = "same window in GTK"
    idle_rows(add, data, arch, baseline, "no wake-ups (≤ bare + 0.5/s)")
    start_row(add, data, arch, "Start to window mapped", baseline, LINUX_START_LIMIT)
    memory_row(add, data, arch, "vmhwm_kb", "Peak resident memory, VmHWM (MB)", baseline,
               LINUX_START_LIMIT)
    hs = median(numbers(data, arch, "hovlark", "-started", "vmrss_kb"))
    bs = median(numbers(data, arch, "bare", "-", "vmrss_kb"))
    add("  resident right after start, VmRSS (MB)", fmt(hs and hs / 1024, 1), baseline,
        fmt(bs and bs / 1024, 1), fmt(ratio(hs, bs)), "", None)
    memory_row(add, data, arch, "vmrss_kb", "Resident memory at the end, VmRSS (MB)", baseline)
    # The same without the accessibility bridge, in the zh_CN.UTF-8 locale.
    for metric, figure, scale, digits in (
            ("start_ms", "Start to window mapped, no accessibility bridge, zh_CN.UTF-8 (ms)", 1, 1),
            ("vmhwm_kb", "Peak resident memory, no accessibility bridge, zh_CN.UTF-8 (MB)",
             1 / 1024, 1)):
        h = median(numbers(data, arch, "hovlark", "plain", metric))
        b = median(numbers(data, arch, "bare", "plain", metric))
        r = ratio(h, b)
        add(figure, fmt(h and h * scale, digits), baseline, fmt(b and b * scale, digits), fmt(r),
            f"≤ {LINUX_START_LIMIT}×", r is not None and r <= LINUX_START_LIMIT)
        if metric == "start_ms":
            cpu_row(add, data, arch, "plain", baseline)
            instructions_row(add, data, arch, "plain", baseline, LINUX_START_LIMIT)
    pm = median(numbers(data, arch, "probe", "-", "vmhwm_kb"))
    add("  the bare probe's peak (MB)", "", "bare probe", fmt(pm and pm / 1024, 1), "", "", None)
    size = median(numbers(data, arch, "hovlark", "-", "size_bytes"))
    add("Size of the executable (KB)", fmt(size and size / 1024, 1), "", "", "", "", None)
    return rows


def render_linux(data, args):
    out = []
    now = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    out.append(f"Run of {now} on `{args.machine}`, {args.cpus} CPU(s), {args.toolkit}; "
               f"medians of {args.runs} run(s), {args.seconds} s per measured interval.")
    out.append("")
    out.append("**Native Linux** (`build/linux/hovlark` from the linux preset, on Xvfb under "
               "openbox with the accessibility bus)")
    out.append("")
    out.extend(table_lines(linux_rows(data)))
    out.append("")
    return "\n".join(out)


def host_rows(path):
    try:
        with open(path, encoding="utf-8") as f:
            results = json.load(f)
    except (OSError, ValueError):
        return []
    rows = []
    for b in results.get("benchmarks", []):
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        unit = b.get("time_unit", "ns")
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]
        allocs = b.get("allocs/cycle")
        rows.append((name, b["real_time"] * scale, b["cpu_time"] * scale, allocs))
    return rows


def render(data, archs, host, args):
    out = []
    now = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    out.append(f"Run of {now} on `{args.machine}`, {args.cpus} CPU(s), {args.wine}; "
               f"medians of {args.runs} run(s), {args.seconds} s per measured interval.")
    out.append("")
    if host:
        out.append("**Host: one sampling cycle (`StartFrm::Timer1_Timer`) against the simulated "
                   "desktop** (Google Benchmark, median of 5 repetitions)")
        out.append("")
        out.append("| case | time (ns) | CPU (ns) | heap allocations per cycle | target |")
        out.append("|---|---:|---:|---:|---|")
        for name, real, cpu, allocs in host:
            ok = allocs is not None and allocs == 0
            out.append(f"| {name} | {real:.0f} | {cpu:.0f} | {fmt(allocs, 0)} | none: "
                       f"{verdict(ok)} |")
        out.append("")
    for arch in archs:
        out.append(f"**Windows {arch} under Wine** (Hovlark.exe from the windows-{arch} preset)")
        out.append("")
        out.extend(table_lines(arch_rows(data, arch)))
        out.append("")
    return "\n".join(out)


def write_readme(path, table, begin=BEGIN, end=END, heading="Latest results"):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        text = ""
    block = f"{begin}\n{table}\n{end}"
    if begin in text and end in text:
        text = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda _: block, text,
                      flags=re.S)
    else:
        text = text.rstrip("\n") + f"\n\n## {heading}\n\n" + block + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--raw", required=True)
    p.add_argument("--host", required=True)
    p.add_argument("--runs", required=True)
    p.add_argument("--seconds", required=True)
    p.add_argument("--machine", required=True)
    p.add_argument("--cpus", required=True)
    p.add_argument("--wine", required=True)
    p.add_argument("--toolkit", default="unknown toolkit")
    p.add_argument("--readme")
    args = p.parse_args()

    data = load_raw(args.raw)
    archs = sorted({k[0] for k in data if k[0] != "linux"}, key=lambda a: (a != "x86", a))
    # The host and Windows tables are written only by a run that measured Windows, the Linux
    # table only by one that measured Linux: a run of one platform keeps the other's figures.
    if archs:
        table = render(data, archs, host_rows(args.host), args)
        print(table)
        if args.readme:
            write_readme(args.readme, table)
            print(f"\n(table written to {args.readme})", file=sys.stderr)
    if any(k[0] == "linux" for k in data):
        table = render_linux(data, args)
        print(table)
        if args.readme:
            write_readme(args.readme, table, LINUX_BEGIN, LINUX_END, "Latest results, native Linux")
            print(f"\n(Linux table written to {args.readme})", file=sys.stderr)


if __name__ == "__main__":
    main()
