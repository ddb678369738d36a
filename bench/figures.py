#!/usr/bin/env python3
"""What bench/run does with files: the check that the floor is built
as conv is, and the report on what the tools recorded.

  figures.py alike BUILD_DIR
      compares the compile and link commands of conv and of the floor, and
      fails if they differ in anything but file names;
  figures.py report RESULTS_DIR CONV FLOOR PRINTF
      prints the figures and, for each target, whether it is met; exits 1
      when one is not.
"""

import glob
import json
import os
import re
import shlex
import statistics
import sys

PROGRAMS = ("conv", "floor", "printf")

# The targets for the release build, on Linux.
FLOOR_RATIO_MAX = 1.10
PRINTF_RATIO_MAX = 0.80
INSTRUCTIONS_BELOW = 60_000
WRITES = 4
FORBIDDEN_CALLS = ("read", "open", "openat")
PEAK_KIB_MAX = 1024


def fail(message, status=2):
    print(f"figures.py: {message}", file=sys.stderr)
    sys.exit(status)


# ---------------------------------------------------------------- alike


def without(tokens, drop):
    """The tokens less each option in drop and its argument, and less object
    files: what is left is the compiler and the flags."""
    kept = []
    skip = False
    for token in tokens:
        if skip:
            skip = False
        elif token in drop:
            skip = True
        elif not token.endswith(".o"):
            kept.append(token)
    return kept


def compile_flags(build, target):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    flags = set()
    for entry in entries:
        tokens = shlex.split(entry["command"])
        if f"CMakeFiles/{target}.dir/" in " ".join(tokens):
            flags.add(tuple(without(tokens, {"-o", "-c"})))
    if not flags:
        fail(f"no compile command for {target} in {build}")
    return flags


def link_flags(build, target):
    found = glob.glob(os.path.join(build, "**", f"{target}.dir", "link.txt"), recursive=True)
    if len(found) != 1:
        fail(f"expected one link command for {target} in {build}, found {len(found)}")
    with open(found[0]) as f:
        return tuple(without(shlex.split(f.read()), {"-o"}))


def alike(build):
    conv_compile, floor_compile = compile_flags(build, "conv"), compile_flags(build, "empty")
    conv_link, floor_link = link_flags(build, "conv"), link_flags(build, "empty")
    if len(conv_compile) != 1 or conv_compile != floor_compile or conv_link != floor_link:
        fail(
            "the floor is not built as conv is:\n"
            f"  conv compiles with  {sorted(conv_compile)}\n"
            f"  floor compiles with {sorted(floor_compile)}\n"
            f"  conv links with     {conv_link}\n"
            f"  floor links with    {floor_link}"
        )
    print(f"  compiled alike: {' '.join(next(iter(conv_compile)))}")
    print(f"  linked alike:   {' '.join(conv_link)}")


# --------------------------------------------------------------- report


def read(path):
    with open(path) as f:
        return f.read()


def wall_times(results):
    """Every run's wall time per program, pooled over the rounds, and the
    medians of each round."""
    times = {name: [] for name in PROGRAMS}
    rounds = []
    paths = sorted(glob.glob(os.path.join(results, "hyperfine-*.json")))
    if not paths:
        fail(f"no hyperfine results in {results}")
    for path in paths:
        medians = {}
        for result in json.loads(read(path))["results"]:
            times[result["command"]].extend(result["times"])
            medians[result["command"]] = result["median"]
        rounds.append(medians)
    return times, rounds


def instructions(results, environment, name):
    """Total Ir of the whole process, from callgrind's closing line."""
    path = f"callgrind-{environment}-{name}.out"
    match = re.search(r"^(?:totals|summary):\s+(\d+)", read(f"{results}/{path}"), re.M)
    if not match:
        fail(f"no instruction total in {path}")
    return int(match.group(1))


def system_calls(results, name):
    """The calls strace saw, by name; a call that strace splits in two
    (unfinished, then resumed) is counted once."""
    counts = {}
    pattern = re.compile(r"^(?:\[pid\s+\d+\]\s+|\d+\s+)?([a-z_][a-z0-9_]*)\(")
    for line in read(f"{results}/strace-{name}.txt").splitlines():
        match = pattern.match(line)
        if match:
            counts[match.group(1)] = counts.get(match.group(1), 0) + 1
    if "execve" not in counts:
        fail(f"strace-{name}.txt holds no system call")
    return counts


def max_rss_kib(results, name):
    match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", read(f"{results}/time-{name}.txt"))
    if not match:
        fail(f"no maximum resident set size in time-{name}.txt")
    return int(match.group(1))


def milliseconds(seconds):
    return f"{seconds * 1e3:.3f} ms"


def report(results, paths):
    times, rounds = wall_times(results)
    median = {name: statistics.median(times[name]) for name in PROGRAMS}
    floor_ratio = median["conv"] / median["floor"]
    printf_ratio = median["conv"] / median["printf"]

    def spread(other):
        ratios = [r["conv"] / r[other] for r in rounds]
        return f"{min(ratios):.3f} to {max(ratios):.3f}"

    print(f"\nwall time (hyperfine -N; {len(times['conv'])} runs of each, in {len(rounds)} rounds)")
    print(f"  {'':8}{'median':>12}{'mean':>12}{'sd':>12}{'min':>12}")
    for name in PROGRAMS:
        t = times[name]
        print(
            f"  {name:8}{milliseconds(median[name]):>12}{milliseconds(statistics.mean(t)):>12}"
            f"{milliseconds(statistics.stdev(t)):>12}{milliseconds(min(t)):>12}"
        )
    print(f"  conv/floor  {floor_ratio:.3f}   (round by round: {spread('floor')})")
    print(f"  conv/printf {printf_ratio:.3f}   (round by round: {spread('printf')})")

    ir = {name: instructions(results, "caller", name) for name in PROGRAMS}
    ir_empty = {name: instructions(results, "empty", name) for name in PROGRAMS}
    variables = int(read(f"{results}/environment-size.txt"))
    print("\ninstructions executed, whole process (callgrind, total Ir)")
    print(f"  {'':8}{f'{variables} variables':>16}{'empty env':>12}")
    for name in PROGRAMS:
        print(f"  {name:8}{ir[name]:>16,}{ir_empty[name]:>12,}")
    print(f"  conv's own work over the floor: {ir['conv'] - ir['floor']:,}")
    if variables:
        # What the start-up spends on the environment, per variable, and how
        # large an environment would take conv to the limit.
        each = (ir["conv"] - ir_empty["conv"]) / variables
        print(f"  start-up cost of the environment: about {each:,.0f} a variable", end="")
        if each > 0:
            limit = (INSTRUCTIONS_BELOW - ir_empty["conv"]) / each
            print(f"; conv reaches {INSTRUCTIONS_BELOW:,} at about {limit:.0f} variables")
        else:
            print()

    calls = {name: system_calls(results, name) for name in PROGRAMS}
    print("\nsystem calls (strace -f; execve is the start itself)")
    print(f"  {'':20}" + "".join(f"{name:>8}" for name in PROGRAMS))
    for call in sorted(set().union(*calls.values())):
        print(f"  {call:20}" + "".join(f"{calls[name].get(call, 0):>8}" for name in PROGRAMS))
    print(f"  {'total':20}" + "".join(f"{sum(calls[name].values()):>8}" for name in PROGRAMS))

    rss = {name: max_rss_kib(results, name) for name in PROGRAMS}
    hwm = {name: int(read(f"{results}/vmhwm-{name}.txt")) for name in PROGRAMS}
    print("\npeak resident memory, KiB (time -v: maximum resident set size; VmHWM: at exit)")
    print(f"  {'':8}{'time -v':>10}{'VmHWM':>10}")
    for name in PROGRAMS:
        print(f"  {name:8}{rss[name]:>10,}{hwm[name]:>10,}")

    print("\nfile size, bytes")
    for name in PROGRAMS:
        note = "  (linked dynamically: its shared libraries come on top)" if name == "printf" else ""
        print(f"  {name:8}{os.path.getsize(paths[name]):>12,}{note}")

    peak = max(rss["conv"], hwm["conv"])
    forbidden = {call: calls["conv"].get(call, 0) for call in FORBIDDEN_CALLS}
    targets = [
        ("wall time, conv/floor", f"{floor_ratio:.3f}", f"<= {FLOOR_RATIO_MAX:.2f}",
         floor_ratio <= FLOOR_RATIO_MAX),
        ("wall time, conv/printf", f"{printf_ratio:.3f}", f"<= {PRINTF_RATIO_MAX:.2f}",
         printf_ratio <= PRINTF_RATIO_MAX),
        (f"instructions, {variables} env variables", f"{ir['conv']:,}", f"< {INSTRUCTIONS_BELOW:,}",
         ir["conv"] < INSTRUCTIONS_BELOW),
        ("write calls", str(calls["conv"].get("write", 0)), f"= {WRITES}",
         calls["conv"].get("write", 0) == WRITES),
        ("read, open, openat calls", ", ".join(str(n) for n in forbidden.values()), "= 0 each",
         not any(forbidden.values())),
        ("peak resident memory", f"{peak:,} KiB", f"<= {PEAK_KIB_MAX:,} KiB", peak <= PEAK_KIB_MAX),
    ]
    print("\ntargets for conv (peak memory: the larger of the two figures)")
    for what, measured, limit, met in targets:
        print(f"  {what:30}{measured:>14}   {limit:<14}{'met' if met else 'NOT MET'}")
    missed = sum(not met for *_, met in targets)
    print(f"\n{len(targets) - missed} of {len(targets)} targets met")
    return 1 if missed else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "alike":
        alike(argv[2])
        return 0
    if len(argv) == 6 and argv[1] == "report":
        return report(argv[2], dict(zip(PROGRAMS, argv[3:])))
    fail(__doc__.strip())


if __name__ == "__main__":
    sys.exit(main(sys.argv))
