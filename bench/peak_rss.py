#!/usr/bin/env python3
"""Prints the peak resident memory, in KiB, of one run of a command.

The figure is the kernel's VmHWM for the program's own address space, read
while the process stops on its way out, with its standard output sent to
/dev/null. It is a cross-check of /usr/bin/time's "maximum resident set
size": that one is the rusage figure, which also takes in the image of the
forked launcher before its exec, and which the kernel works out at exit from
counters it keeps per CPU and does not add up exactly.

Usage: peak_rss.py PROGRAM [ARGUMENT...]
"""

import ctypes
import os
import signal
import sys

PTRACE_TRACEME = 0
PTRACE_CONT = 7
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACEEXIT = 0x40
PTRACE_EVENT_EXIT = 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def ptrace(request, pid, data=0):
    if libc.ptrace(request, pid, None, ctypes.c_void_p(data)) == -1:
        err = ctypes.get_errno()
        raise OSError(err, f"ptrace({request}): {os.strerror(err)}")


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name == field:
                return int(value.split()[0])
    raise LookupError(f"no {field} in /proc/{pid}/status")


def peak_kib(argv):
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            ptrace(PTRACE_TRACEME, 0)
            os.execv(argv[0], argv)
        except OSError as error:
            print(f"peak_rss.py: {argv[0]}: {error}", file=sys.stderr)
        os._exit(127)

    # The child stops once its exec has replaced it: from here on the
    # address space is the program's own.
    _, status = os.waitpid(pid, 0)
    if not os.WIFSTOPPED(status):
        raise RuntimeError(f"{argv[0]} did not start")
    ptrace(PTRACE_SETOPTIONS, pid, PTRACE_O_TRACEEXIT)
    ptrace(PTRACE_CONT, pid)

    peak = None
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
        deliver = 0
        if status >> 8 == signal.SIGTRAP | (PTRACE_EVENT_EXIT << 8):
            # Stopped in exit, before its memory is released.
            peak = status_kib(pid, "VmHWM")
        else:
            deliver = os.WSTOPSIG(status)
        ptrace(PTRACE_CONT, pid, deliver)

    if peak is None:
        raise RuntimeError(f"{argv[0]} ended without an exit stop")
    return peak


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    try:
        print(peak_kib(sys.argv[1:]))
    except (OSError, RuntimeError, LookupError) as error:
        sys.exit(f"peak_rss.py: {error}")
