#!/usr/bin/env python3
"""Every command line the Markdown documents (README.md, docs/) and the man
page's EXAMPLES show ("$ " lines) runs as written and shows what they say.

Each runs in bash on a pseudo-terminal, from a scratch copy of the
repository's examples/, with PASS and TEXT holding the sample's pass phrase
and text and the built getmnem first on PATH. Prompts are answered as a
person would: the sample's pass phrase at "Pass phrase:", Enter once the
mnemonic is shown. The lines shown after a command must appear on the
terminal, in order, and the command must exit with status 0.

    docs_examples_test.py GETMNEM_BINARY EXAMPLES_DIR DOCUMENT...

A document is Markdown (its ```sh blocks) or, ending in .1, a man page.
"""
import os
import re
import shutil
import sys
import tempfile

from pty_dialogue import Terminal

WAIT = 10.0


def markdown_examples(path):
    return examples(re.findall(r"```sh\n(.*?)```", open(path).read(), re.S))


def manpage_examples(path):
    text = open(path).read()
    section = text[text.index(".SH EXAMPLES"):]
    blocks = re.findall(r"\.EX\n(.*?)\.EE", section, re.S)
    return examples(b.replace("\\-", "-").replace("\\e", "\\") for b in blocks)


def examples(blocks):
    """(command, lines shown after it) for each "$ " line."""
    found = []
    for block in blocks:
        current = None  # lines shown belong to a "$ " line of their own block
        for line in block.splitlines():
            if line.startswith("$ "):
                current = (line[2:], [])
                found.append(current)
            elif current and line:
                current[1].append(line)
    return found


def run(command, env, cwd, answers):
    with Terminal.spawn(["/bin/bash", "--norc", "--noprofile", "-c", command + "\nexit $?"], env, cwd=cwd) as t:
        t.answer(answers, timeout=WAIT)
        return t.finish(timeout=0), t.text()


def main():
    binary, examples_dir = sys.argv[1:3]
    documents = sys.argv[3:]
    bindir = tempfile.mkdtemp()
    os.symlink(os.path.abspath(binary), os.path.join(bindir, "getmnem"))
    pass_phrase = open(os.path.join(examples_dir, "pass-phrase.txt")).read()
    text = open(os.path.join(examples_dir, "mnemonic.enc")).read()
    env = {"PATH": bindir + ":/usr/bin:/bin", "PASS": pass_phrase, "TEXT": text, "TERM": "xterm",
           "TZ": "UTC0", "LC_ALL": "C"}
    answers = [(b"Pass phrase: ", pass_phrase.encode() + b"\n"), (b"press Enter", b"\n")]
    failures = []
    cases = []
    for document in documents:
        found = manpage_examples(document) if document.endswith(".1") else markdown_examples(document)
        cases += [(os.path.basename(document), c) for c in found]
    # The README and the man page show how to run it: none of theirs may go
    # unseen because a heading moved.
    for document in documents:
        if document.endswith(("README.md", ".1")) and not any(s == os.path.basename(document) for s, _ in cases):
            failures.append(f"{document}: no example command found")
    for source, (command, shown) in cases:
        work = tempfile.mkdtemp()
        shutil.copytree(examples_dir, os.path.join(work, "examples"))
        status, transcript = run(command, env, work, answers)
        if status != 0:
            failures.append(f"{source}: `{command}` exited with {status}:\n{transcript}")
        at = 0
        for line in shown:
            found = transcript.find(line, at)
            if found < 0:
                failures.append(f"{source}: `{command}` did not show {line!r}:\n{transcript}")
                break
            at = found + len(line)
        shutil.rmtree(work)
    shutil.rmtree(bindir)
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print(f"{len(cases)} example commands ran as written")


if __name__ == "__main__":
    main()
