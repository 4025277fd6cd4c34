#!/usr/bin/env python3
"""no_leftovers.py COMMAND ARGS...: runs a test, and fails it when it leaves processes behind.

Every test stops what it started, by PID. This holds it to that: the test runs as a child of
this process, made a child subreaper (prctl PR_SET_CHILD_SUBREAPER), so that every process
the test started and then left (a daemon that forked away, a service its session bus
started, the children of a wrapper it killed) comes here when its parent ends, instead of
going to init unseen. Once the test has ended, what is still here gets a few seconds
(CAPSMITH_LEFTOVER_GRACE, 10) to end by itself, as a bus's services do once the bus is gone;
what remains then is named on standard error, stopped by PID (TERM, then KILL), and the test
fails (status 1) unless it failed already. Its own status is passed on otherwise, a skip
(77) included. Only this test's own processes can come here: nothing else is ever signalled.
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def children():
    """The live processes whose parent is this one (zombies are reaped instead)."""
    reap()
    me = os.getpid()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # After the command name, which may hold blanks and parentheses: state, parent, ...
        fields = stat[stat.rfind(b")") + 2 :].split()
        if len(fields) > 1 and int(fields[1]) == me and fields[0] != b"Z":
            found.append(int(entry))
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def describe(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        uid = os.stat(f"/proc/{pid}").st_uid
    except OSError:
        return f"{pid} (gone)"
    return f"{pid} (uid {uid}): {command or '?'}"


def stop(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline and set(pids) & set(children()):
        time.sleep(0.05)
    for pid in set(pids) & set(children()):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def main(argv):
    if not argv:
        print("usage: no_leftovers.py COMMAND ARGS...", file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"no_leftovers.py: cannot become a subreaper ({os.strerror(ctypes.get_errno())})", file=sys.stderr)
        return 1
    test = os.fork()
    if test == 0:
        try:
            os.execvp(argv[0], argv)
        except OSError as e:
            print(f"no_leftovers.py: cannot run {argv[0]}: {e.strerror}", file=sys.stderr)
        os._exit(127)
    # Asked to stop (ctest, a Ctrl-C), the test is told, so that its own cleanup runs.
    def forward(sig, _):
        try:
            os.kill(test, sig)
        except ProcessLookupError:
            pass

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, forward)
    while True:
        pid, status = os.wait()
        if pid == test:
            break
    code = os.waitstatus_to_exitcode(status)
    code = 128 - code if code < 0 else code

    grace = float(os.environ.get("CAPSMITH_LEFTOVER_GRACE", "10"))
    deadline = time.monotonic() + grace
    while children() and time.monotonic() < deadline:
        time.sleep(0.1)
    left = []
    # A leftover stopped may hand its own children over in turn.
    for _ in range(10):
        pids = children()
        if not pids:
            break
        left += [describe(pid) for pid in pids]
        stop(pids)
    if not left:
        return code
    print(f"no_leftovers.py: the test left {len(left)} process(es) running {grace:g} s after it ended,"
          " stopped now:", file=sys.stderr)
    for line in left:
        print(f"  {line}", file=sys.stderr)
    return code if code not in (0, 77) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
