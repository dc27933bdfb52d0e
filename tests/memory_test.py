#!/usr/bin/env python3
"""No secret survives in getmnem's memory at the end of a run.

Runs the binary under gdb to its final exit_group, dumps its whole memory
there (gcore) and looks for every 8-byte piece of the pass phrase, the key
(the MD5 hex digest), the mnemonic and the keystream (ciphertext XOR
mnemonic). Each form is tried whose pass phrase does not come from a
terminal.

    memory_test.py GETMNEM_BINARY

The case is the typical fixture of tests/fixtures/cases.h, made by
tests/fixtures/make_fixtures.py with python3 `cryptography`; the key and
the keystream are worked out here with the standard library alone.
"""
import base64
import hashlib
import os
import shlex
import struct
import subprocess
import sys
import tempfile

PASS = b"correct horse battery staple"
TEXT = ("m_rJjFtlefu0uNaSxgjQqq9iYyYEbUZhhBsPGK8rF3kPeYQoDfMAesNuCGO2WNThVNXjV_LPmF"
        "sCnce1ub3Jf8EnI-XvQSllgKTFSnTzNgKAOF5OC5hRJEaziW3Riyw=")
MNEMONIC = b"apple river stone candle orbit velvet maple thunder quiet lantern meadow copper"
PIECE = 8


def secrets():
    key = hashlib.md5(PASS).hexdigest().encode()
    ciphertext = base64.urlsafe_b64decode(TEXT)[16:]
    assert len(ciphertext) == len(MNEMONIC)
    keystream = bytes(c ^ p for c, p in zip(ciphertext, MNEMONIC))
    return {"pass phrase": PASS, "key": key, "mnemonic": MNEMONIC, "keystream": keystream}


def dump(binary, args, stdin_data, workdir):
    core = os.path.join(workdir, "core")
    stdin_path = os.path.join(workdir, "stdin")
    with open(stdin_path, "wb") as f:
        f.write(stdin_data)
    gdb = ["gdb", "-nx", "-batch",
           "-ex", "set use-coredump-filter off",
           "-ex", "catch syscall exit_group",
           # the arguments go with run, which would replace them otherwise
           "-ex", f"run {' '.join(shlex.quote(a) for a in args)} < {stdin_path} > /dev/null",
           "-ex", f"gcore {core}",
           "-ex", "kill",
           binary]
    run = subprocess.run(gdb, capture_output=True, timeout=120, check=False)
    if not os.path.exists(core):
        sys.exit(f"FAIL: gdb made no dump of {args}:\n{run.stdout.decode()}{run.stderr.decode()}")
    with open(core, "rb") as f:
        return loaded_memory(f.read())


def loaded_memory(core):
    """The process's memory in an ELF core file: its PT_LOAD segments. The
    notes are left out: they hold the registers and gdb's own copy of the
    arguments it was given, not the process's memory."""
    phoff, = struct.unpack_from("<Q", core, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", core, 0x36)
    segments = []
    for i in range(phnum):
        p_type, _, p_offset, _, _, p_filesz = struct.unpack_from("<IIQQQQ", core, phoff + i * phentsize)
        if p_type == 1:
            segments.append(core[p_offset:p_offset + p_filesz])
    return b"\0".join(segments)


def main():
    binary = sys.argv[1]
    forms = {
        "PASS TEXT": ([PASS.decode(), TEXT], b""),
        "--stdin": (["--stdin"], PASS + b"\n" + TEXT.encode() + b"\n"),
    }
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        for form, (args, stdin_data) in forms.items():
            memory = dump(binary, args, stdin_data, workdir)
            for name, secret in secrets().items():
                for at in range(0, max(1, len(secret) - PIECE + 1)):
                    piece = secret[at:at + PIECE]
                    if memory.find(piece) >= 0:
                        failures.append(f"{form}: bytes {at}-{at + PIECE} of the {name} are in memory")
                        break
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("no secret left in memory")


if __name__ == "__main__":
    main()
