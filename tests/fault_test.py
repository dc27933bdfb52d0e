#!/usr/bin/env python3
"""A real fault inside the running binary, made by gdb: a jump to address 0
(SIGSEGV from the kernel) or into abort() (SIGABRT raised from inside),
while the mnemonic is shown and while the pass phrase prompt waits. The
handler must write the clearing sequence prepared before drawing, put the
terminal's mode back, and let the process die of that signal.

The command runs on a pseudo-terminal of its own (gdb's `tty`), so that
gdb, which keeps its own terminal's modes, never touches the one tested.

    fault_test.py GETMNEM_BINARY EXAMPLES_DIR
"""
import os
import subprocess
import sys
import tempfile
import termios
import time

from pty_dialogue import Terminal

WAIT = 30.0
BINARY, EXAMPLES = sys.argv[1], sys.argv[2]
TEXT = open(os.path.join(EXAMPLES, "mnemonic.enc")).read().strip()
PASS = open(os.path.join(EXAMPLES, "pass-phrase.txt"), "rb").read()
FIRST_WORD = open(os.path.join(EXAMPLES, "mnemonic.txt")).read().split()[0].encode()
LEAVE = b"\x1b[?1049l"

# At the first wait after `where` begins, the program counter goes to
# `target`: the fault happens in the program's own code path. It waits
# until the test has looked at the prompt's mode (the file `flag` then
# exists), which the fault would otherwise put back before a busy machine
# lets the test look.
SCRIPT = """set pagination off
set confirm off
handle SIGSEGV nostop noprint pass
handle SIGABRT nostop noprint pass
handle SIGWINCH nostop noprint pass
tty {tty}
break {where}
commands
  silent
  break ppoll
  commands
    silent
    shell for i in $(seq 600); do [ -e {flag} ] && break; sleep 0.05; done
    {before}
    set $pc = {target}
    continue
  end
  continue
end
run
"""

# {name, where, target, signal, shown, what gdb does first, window}
CASES = [
    ("SIGSEGV while shown", "getmnem::ShowAndClear", "0", "SIGSEGV", True, "", {}),
    ("abort() while shown", "getmnem::ShowAndClear", "(long)&abort", "SIGABRT", True, "", {}),
    ("SIGSEGV at the prompt", "getmnem::ReadTerminalLine", "0", "SIGSEGV", False, "", {}),
    # A stack that is spent: the stack pointer on a page no mapping holds,
    # where the kernel cannot put the handler's frame.
    ("SIGSEGV on a spent stack while shown", "getmnem::ShowAndClear", "0", "SIGSEGV", True, "set $sp = 4096", {}),
    # A window whose clearing outgrows the handler's room for it: the
    # handler's plain clear stands in, whole.
    ("SIGSEGV in a 140x250 window while shown", "getmnem::ShowAndClear", "0", "SIGSEGV", True, "",
     {"rows": 140, "columns": 250}),
]


def run(name, where, target, signal_name, shown, before, size):
    t = Terminal.open(**size)
    mode = t.mode()
    with tempfile.NamedTemporaryFile("w", suffix=".gdb", delete=False) as f:
        flag = f.name + ".seen"
        f.write(SCRIPT.format(tty=t.name, where=where, target=target, flag=flag, before=before))
        script = f.name
    gdb = subprocess.Popen(["gdb", "-nx", "-batch", "-x", script, "--args", BINARY, TEXT],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env={"TERM": "xterm", "TZ": "UTC0", "PATH": "/usr/bin:/bin"}, start_new_session=True)
    answered = False
    echo_off_seen = False
    deadline = time.monotonic() + WAIT
    while gdb.poll() is None and time.monotonic() < deadline:
        t.read(0.1)
        if b"Pass phrase: " in t.transcript and not answered:
            echo_off_seen = not t.mode()[3] & termios.ECHO
            open(flag, "w").close()
            if shown:
                t.send(PASS + b"\n")
            answered = True
    try:
        out, _ = gdb.communicate(timeout=WAIT)
    except subprocess.TimeoutExpired:
        gdb.kill()
        out, _ = gdb.communicate()
    t.drain(timeout=WAIT, quiet=0.2)  # what is left on the terminal
    seen = t.transcript
    after = t.mode()
    t.close()
    os.unlink(script)
    if os.path.exists(flag):
        os.unlink(flag)
    problems = []
    if f"signal {signal_name}".encode() not in out:
        problems.append(f"the process did not die of {signal_name}:\n{out.decode(errors='replace')}")
    if not echo_off_seen:
        problems.append("echo was not off at the prompt: nothing to put back")
    if after[3] & termios.ECHO != mode[3] & termios.ECHO:
        problems.append("the mode was not put back (echo)")
    if shown:
        drawn = seen.find(FIRST_WORD)
        if drawn < 0:
            problems.append("the mnemonic was never shown")
        elif seen.rfind(LEAVE) < drawn:
            problems.append("the alternate screen was not left after the mnemonic was drawn")
        elif b"\x1b[2K" not in seen[drawn:] and b"\x1b[2J" not in seen[drawn:]:
            problems.append("the rows were not erased")
    else:
        asked = seen.find(b"Pass phrase: ")
        if asked < 0 or b"\x1b[?2004l" not in seen[asked:]:
            problems.append("bracketed paste, on at the prompt, was not turned off")
    return [f"{name}: {p}" for p in problems]


def main():
    failures = []
    for case in CASES:
        failures += run(*case)
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print(f"a real fault clears the screen and puts the mode back ({len(CASES)} cases)")


if __name__ == "__main__":
    main()
