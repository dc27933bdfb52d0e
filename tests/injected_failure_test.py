#!/usr/bin/env python3
"""Failures the system reports are never taken for success. Each case runs
the command under gdb on a pseudo-terminal, makes one call fail as the
kernel would (a breakpoint that returns -1, errno set), and checks what the
run then says and does. No test-only switch exists in the command: gdb
makes the call fail.

    injected_failure_test.py GETMNEM_BINARY EXAMPLES_DIR
"""
import os
import shlex
import sys
import tempfile

from pty_dialogue import Terminal

WAIT = 30.0
BINARY, EXAMPLES = sys.argv[1], sys.argv[2]
TEXT = open(os.path.join(EXAMPLES, "mnemonic.enc")).read().strip()
PASS = open(os.path.join(EXAMPLES, "pass-phrase.txt"), "rb").read()
MNEMONIC = open(os.path.join(EXAMPLES, "mnemonic.txt")).read()
EIO = 5


def failing(function, condition="", errno=EIO, ignore=0, after=None, once=True):
    """gdb lines that make `function` fail with `errno` (when `condition`
    holds, past the first `ignore` such calls; from the breakpoint `after`
    on, when given). With `once`, only the first such call fails: what
    runs at exit (a coverage build writing its data) is left alone."""
    lines = [f"break {function}{' if ' + condition if condition else ''}"]
    if ignore:
        lines.append(f"ignore $bpnum {ignore}")
    lines += ["commands", "  silent", *(["  disable"] if once else []),
              "  set *(int*)__errno_location() = %d" % errno, "  return (long)-1", "  continue", "end"]
    if after:
        lines = [f"break {after}", "commands", "  silent", *("  " + line for line in lines), "  continue", "end"]
    return lines


def out_of_memory(after, ignore=0):
    """gdb lines that make the first malloc from the `ignore`+1-th call of
    `after` on return no memory, as when the process has run out."""
    return [f"break {after}", *([f"ignore $bpnum {ignore}"] if ignore else []),
            "commands", "  silent", "  disable",
            "  break malloc", "  commands", "    silent", "    disable", "    return (void*)0", "    continue", "  end",
            "  continue", "end"]


# Each case: the gdb lines that make a call fail, the command's arguments
# and standard input, the dialogue (a prompt that may never come when
# `maybe`), what must be shown, and what must not.
CASES = [
    # Every tcgetattr from the display on fails: the mnemonic printed
    # plainly, with the warning that it stays, and status 0, as without
    # the display.
    dict(name="a terminal the display cannot set up", gdb=failing("tcgetattr", after="getmnem::ShowAndClear", once=False),
         args=[TEXT], dialogue=[(b"Pass phrase: ", PASS + b"\n")],
         shown=["the terminal could not be set up to clear the screen", MNEMONIC, "exited normally"],
         hidden=["\x1b[?1049h"]),
    # The prompt's mode cannot be set: the pass phrase is never read, so
    # never with echo on. (Should a prompt come all the same, the pass
    # phrase is typed at it.)
    dict(name="the prompt's mode cannot be set", gdb=failing("tcsetattr"), args=[TEXT],
         dialogue=[(b"Pass phrase: ", PASS + b"\n")], maybe=True,
         shown=["Error reading the pass phrase: the terminal could not be read: Input/output error", "exited with code 01"],
         hidden=[PASS.decode().strip()]),
    # Only close(1) reports the failure (NFS, FUSE, a quota): the mnemonic
    # was not stored.
    dict(name="standard output's close fails", gdb=failing("close", "$rdi == 1"),
         args=["--pass-file=" + os.path.join(EXAMPLES, "pass-phrase.txt")], stdin=os.path.join(EXAMPLES, "mnemonic.enc"),
         shown=["Error writing mnemonic: Input/output error", "exited with code 01"]),
    # A kernel without MLOCK_ONFAULT (mlock2 fails with EINVAL): the pool
    # locks its arenas with plain mlock instead, and says nothing.
    dict(name="a kernel without mlock2's MLOCK_ONFAULT", gdb=failing("mlock2", errno=22, once=False),
         args=["--pass-file=" + os.path.join(EXAMPLES, "pass-phrase.txt")], stdin=os.path.join(EXAMPLES, "mnemonic.enc"),
         shown=["exited normally"], hidden=["could not be locked"]),
    # The clearing's erase (the second write of a window's rows; the first
    # drew the screen) fails: the screen cannot be known to be clear.
    dict(name="the clearing cannot be written", gdb=failing("write", "$rdx > 2000", ignore=1), args=[TEXT],
         dialogue=[(b"Pass phrase: ", PASS + b"\n"), (b"press Enter", b"\n")],
         shown=["could not be cleared for certain", "exited with code 01"], hidden=["shown, and cleared"]),
    # Memory runs out as the mnemonic is drawn again for a new window size:
    # the screen is cleared and left as the stack unwinds, then the run
    # ends saying why.
    dict(name="memory running out while the mnemonic is redrawn", gdb=out_of_memory("getmnem::Lay", ignore=1),
         args=[TEXT], dialogue=[(b"Pass phrase: ", PASS + b"\n"), (b"press Enter", lambda t: t.resize(30, 90))],
         shown=["\x1b[?1049l", "Error: out of memory", "exited with code 01"]),
]


def run(name, gdb, args, stdin=None, dialogue=(), maybe=False, shown=(), hidden=()):
    redirect = f" < {shlex.quote(stdin)} > /dev/null" if stdin else ""
    script = "\n".join(["set pagination off", "set confirm off", *gdb,
                        f"run {' '.join(shlex.quote(a) for a in args)}{redirect}", ""])
    with tempfile.NamedTemporaryFile("w", suffix=".gdb", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        with Terminal.spawn(["/usr/bin/gdb", "-nx", "-batch", "-x", path, BINARY],
                            {"TERM": "xterm", "TZ": "UTC0", "PATH": "/usr/bin:/bin"}) as t:
            problem = t.converse(dialogue, timeout=5 if maybe else WAIT)
            t.drain(timeout=WAIT)
            transcript = t.text()
    finally:
        os.unlink(path)
    problems = [problem] if problem and not maybe else []
    problems += [f"does not show {s!r}" for s in shown if s not in transcript]
    problems += [f"shows {s!r}" for s in hidden if s in transcript]
    return [f"{name}: {p}\n{transcript}" for p in problems]


def main():
    failures = []
    for case in CASES:
        failures += run(**case)
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print(f"every injected failure was reported ({len(CASES)} cases)")


if __name__ == "__main__":
    main()
