#!/usr/bin/env python3
"""Secrets stay out of swap: while the mnemonic is on the screen, and while
--pass-file= waits for its text with the key made, every copy of the
mnemonic and of the key in the process's memory lies in a locked mapping
(VmFlags "lo" in /proc/PID/smaps). The memory is read through
/proc/PID/mem, which needs root for a process that is not dumpable.

    locked_memory_test.py GETMNEM_BINARY EXAMPLES_DIR
"""
import hashlib
import os
import re
import subprocess
import sys
import time

from pty_dialogue import Terminal

SKIP = 77
WAIT = 10.0
BINARY, EXAMPLES = sys.argv[1], sys.argv[2]
PASS = open(os.path.join(EXAMPLES, "pass-phrase.txt"), "rb").read()
TEXT = open(os.path.join(EXAMPLES, "mnemonic.enc")).read().strip()
MNEMONIC = open(os.path.join(EXAMPLES, "mnemonic.txt"), "rb").read()
KEY = hashlib.md5(PASS).hexdigest().encode()

failures = []


def mappings(pid):
    """(start, end, name, flags) of each mapping, from smaps."""
    found = []
    current = None
    for line in open(f"/proc/{pid}/smaps"):
        m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$", line)
        if m:
            current = [int(m.group(1), 16), int(m.group(2), 16), m.group(4), m.group(3), ""]
            found.append(current)
        elif line.startswith("VmFlags:") and current is not None:
            current[4] = line.split(":", 1)[1].split()
    return found


def copies(pid, secret):
    """The mappings that hold `secret`, each with whether it is locked."""
    held = []
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for start, end, name, perms, flags in mappings(pid):
            if "r" not in perms or name in ("[vvar]", "[vsyscall]", "[vvar_vclock]"):
                continue
            try:
                mem.seek(start)
                data = mem.read(end - start)
            except OSError:
                continue
            if secret in data:
                held.append((f"{start:x}-{end:x} {name}", "lo" in flags))
    return held


def check_locked(what, pid, secret, label):
    held = copies(pid, secret)
    if not held:
        failures.append(f"{what}: no copy of the {label} found at all: the test sees nothing")
    for where, locked in held:
        if not locked:
            failures.append(f"{what}: the {label} lies in {where}, which is not locked")


def wait_until(condition):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return False


def pass_file_waiting():
    what = "--pass-file= waiting for its text"
    read_end, write_end = os.pipe()
    pass_file = "/tmp/getmnem-locked-pass-%d" % os.getpid()
    with open(pass_file, "wb") as f:
        f.write(PASS)
    proc = subprocess.Popen([BINARY, f"--pass-file={pass_file}"], stdin=read_end, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env={"TZ": "UTC0"})
    os.close(read_end)
    try:
        # read(2), system call 0, on its standard input: the key is made.
        if not wait_until(lambda: open(f"/proc/{proc.pid}/syscall").read().startswith("0 0x0 ")):
            failures.append(f"{what}: it never waited on standard input")
            return
        check_locked(what, proc.pid, KEY, "key")
    finally:
        os.write(write_end, TEXT.encode())
        os.close(write_end)
        out, _ = proc.communicate(timeout=WAIT)
        os.unlink(pass_file)
    if out != MNEMONIC + b"\n":
        failures.append(f"{what}: printed {out!r}")


def display_showing():
    what = "the mnemonic on the screen"
    with Terminal.spawn([BINARY, TEXT], {"TZ": "UTC0", "TERM": "xterm"}) as t:
        if not t.wait_for(b"Pass phrase: ", WAIT):
            failures.append(f"{what}: no prompt")
            return
        t.send(PASS + b"\n")
        if not t.wait_for(b"press Enter", WAIT):
            failures.append(f"{what}: never shown")
            return
        check_locked(what, t.pid, MNEMONIC, "mnemonic")
        # The key is made and the pass phrase is of no more use: it is gone.
        for where, _ in copies(t.pid, PASS.rstrip(b"\n")):
            failures.append(f"{what}: the pass phrase is still in {where}")
        t.send(b"\n")
        t.wait_for(b"cleared from the screen", WAIT)


def main():
    if os.geteuid() != 0:
        print("needs root, to read the memory of a process that is not dumpable")
        sys.exit(SKIP)
    pass_file_waiting()
    display_showing()
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("every copy of the key and the mnemonic lay in locked memory")


if __name__ == "__main__":
    main()
