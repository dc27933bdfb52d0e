#!/usr/bin/env python3
"""A terminal the display cannot set up (its tcgetattr fails, injected
with gdb once the display begins): the mnemonic is printed plainly with the
warning that it stays on the screen, and the run ends with status 0, as it
would without the display. No test-only switch exists in the command: gdb
makes the call fail.

    display_setup_test.py GETMNEM_BINARY EXAMPLES_DIR
"""
import os
import sys
import tempfile

from pty_dialogue import Terminal

WAIT = 30.0
BINARY, EXAMPLES = sys.argv[1], sys.argv[2]
TEXT = open(os.path.join(EXAMPLES, "mnemonic.enc")).read().strip()
PASS = open(os.path.join(EXAMPLES, "pass-phrase.txt"), "rb").read()
MNEMONIC = open(os.path.join(EXAMPLES, "mnemonic.txt")).read()

# Every tcgetattr from the display on fails.
SCRIPT = """set pagination off
set confirm off
break getmnem::ShowAndClear
commands
  silent
  break tcgetattr
  commands
    silent
    return (int)-1
    continue
  end
  continue
end
run
"""


def main():
    with tempfile.NamedTemporaryFile("w", suffix=".gdb", delete=False) as f:
        f.write(SCRIPT)
        script = f.name
    with Terminal.spawn(["/usr/bin/gdb", "-nx", "-batch", "-x", script, "--args", BINARY, TEXT],
                        {"TERM": "xterm", "TZ": "UTC0", "PATH": "/usr/bin:/bin"}) as t:
        t.answer([(b"Pass phrase: ", PASS + b"\n")], timeout=WAIT)
        shown = t.text()
    os.unlink(script)
    failures = []
    if "the terminal could not be set up to clear the screen" not in shown:
        failures.append("no warning that the mnemonic stays on the screen")
    if MNEMONIC not in shown:
        failures.append("the mnemonic was not printed")
    if "\x1b[?1049h" in shown:
        failures.append("the alternate screen was entered")
    if "exited normally" not in shown:
        failures.append("the run did not end with status 0")
    for f in failures:
        print("FAIL:", f)
    if failures:
        print(shown)
        sys.exit(1)
    print("a terminal that cannot be set up gets the mnemonic plainly, with the warning")


if __name__ == "__main__":
    main()
