#!/usr/bin/env python3
"""No secret survives in getmnem's memory at the end of a run.

Each run of the table goes under gdb to its final exit_group, where its
whole memory is dumped (gcore) and searched for every 8-byte piece of each
secret of that run: the pass phrases, the raw MD5 digest, the hex key, each
AES-256 round key, the mnemonic and each keystream block (ciphertext XOR
mnemonic). The runs that read the terminal are driven on a pseudo-terminal.

    memory_test.py GETMNEM_BINARY

Every run is made with malloc's tunables set so that large buffers stay in
the heap and its freed top is never handed back: a buffer that is not
wiped then stays where the dump sees it. The pass phrases of the runs that
test the wipe of a freed buffer are over 40 bytes: free overwrites the
first 32 bytes of a chunk with its own pointers, which would hide a shorter
one.

The texts are encrypted here with python3 `cryptography`; the key, the
round keys and the keystream are worked out with the standard library.
"""
import base64
import hashlib
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import time
import unicodedata

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms

from mnemonic import Mnemonic

from pty_dialogue import Terminal

try:  # where newer releases keep CFB
    from cryptography.hazmat.decrepit.ciphers.modes import CFB
except ImportError:
    from cryptography.hazmat.primitives.ciphers.modes import CFB

PIECE = 8
TUNABLES = "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824"
WAIT = 20.0


# --- AES-256 key expansion (FIPS 197, section 5.2), to know the round keys.

def _sbox():
    def mul(a, b):
        p = 0
        while b:
            if b & 1:
                p ^= a
            a = ((a << 1) ^ 0x11B) if a & 0x80 else a << 1
            b >>= 1
        return p
    box = []
    for x in range(256):
        inv = next((y for y in range(1, 256) if mul(x, y) == 1), 0)
        s = inv
        for shift in range(1, 5):
            s ^= ((inv << shift) | (inv >> (8 - shift))) & 0xFF
        box.append(s ^ 0x63)
    return box


SBOX = _sbox()


def round_keys(key):
    words = [list(key[i:i + 4]) for i in range(0, 32, 4)]
    rcon = 1
    for i in range(8, 60):
        t = list(words[i - 1])
        if i % 8 == 0:
            t = [SBOX[b] for b in t[1:] + t[:1]]
            t[0] ^= rcon
            rcon = ((rcon << 1) ^ 0x11B) & 0xFF if rcon & 0x80 else rcon << 1
        elif i % 8 == 4:
            t = [SBOX[b] for b in t]
        words.append([a ^ b for a, b in zip(words[i - 8], t)])
    flat = bytes(b for w in words for b in w)
    return [flat[i:i + 16] for i in range(0, len(flat), 16)]


# FIPS 197, appendix A.3: the last word of the expanded key.
assert round_keys(bytes.fromhex("603deb1015ca71be2b73aef0857d7781"
                                "1f352c073b6108d72d9810a30914dff4"))[-1][-4:] == bytes.fromhex("706c631e")


# --- The cases.

def encrypt(pass_phrase, mnemonic, iv):
    key = hashlib.md5(pass_phrase).hexdigest().encode()
    enc = Cipher(algorithms.AES(key), CFB(iv)).encryptor()
    return base64.urlsafe_b64encode(iv + enc.update(mnemonic) + enc.finalize()).decode()


def key_secrets(label, pass_phrase):
    hex_key = hashlib.md5(pass_phrase).hexdigest().encode()
    found = {f"{label} pass phrase": pass_phrase,
             f"{label} raw digest": hashlib.md5(pass_phrase).digest(),
             f"{label} hex key": hex_key}
    for i, rk in enumerate(round_keys(hex_key)[2:], start=2):  # 0 and 1 are the hex key itself
        found[f"{label} round key {i}"] = rk
    return found


def secrets(pass_phrase, mnemonic, text, wrong=()):
    found = key_secrets("the", pass_phrase)
    found["mnemonic"] = mnemonic
    if mnemonic in (PHRASE, JAPANESE):  # the phrase check rebuilds its entropy
        found["the phrase's entropy"] = PHRASE_ENTROPY
    if mnemonic == JAPANESE:
        # Unicode normalisation works on code points: the phrase in UCS-4,
        # as written and composed, may pass through the stack.
        for form in ("NFKD", "NFC"):
            words = unicodedata.normalize(form, mnemonic.decode())
            found[f"the mnemonic in {form}, UTF-8"] = words.encode()
            found[f"the mnemonic in {form}, UCS-4"] = words.encode("utf-32-le")
    ciphertext = base64.urlsafe_b64decode(text)[16:]
    stream = bytes(c ^ p for c, p in zip(ciphertext, mnemonic))
    for i in range(0, len(stream), 16):
        found[f"keystream block {i // 16}"] = stream[i:i + 16]
    for n, w in enumerate(wrong):
        found.update(key_secrets(f"mistyped #{n + 1}", w))
    return found


PASS = b"correct horse battery staple"
# Nothing the program itself says may match a piece of a secret.
LONG_PASS = b"Zq8#vL2!pW9@xK4$mN7%bR1^tY6&hJ3*cF5(gD0)sA+eU-iO"  # over 40 bytes
TWELVE = b"apple river stone candle orbit velvet maple thunder quiet lantern meadow copper"
# A whole BIP-39 phrase and its entropy, both from python3-mnemonic.
PHRASE = (b"harbor swap supply gym bleak rail weasel mandate crew team tag crash thank tip render avocado "
          b"vendor student midnight crash useless check identify fury")
PHRASE_ENTROPY = bytes.fromhex("691b6b6734017961fe2438335bd774993dfdc52d807ff23aee31993f004e1c22")
# The same entropy as a Japanese phrase, words joined by U+3000, composed
# (NFC) as a file may hold it, so that the phrase check decomposes it.
JAPANESE = unicodedata.normalize("NFC", Mnemonic("japanese").to_mnemonic(PHRASE_ENTROPY)).encode()
LONG_MNEMONIC = b" ".join(b"word%04d" % i for i in range(600))  # over 4 KiB of text
# A word short enough to be a list word (11 characters) whose NFKD (each
# U+FDFA is 18 characters, 33 bytes) outgrows the phrase check's own room,
# so that the normalisation hands back a buffer of its own.
LIGATURES = ("\ufdfa" * 11).encode()
LIGATURES_NFKD = unicodedata.normalize("NFKD", LIGATURES.decode()).encode()
# Two slips from PASS: no pass phrase a slip from it is tried for it.
MISTYPED = b"correct horse batery stapel"
# One slip from PASS: the search finds PASS, which opens the record.
SLIPPED = b"correct horse battery stapel"

TYPICAL = encrypt(PASS, TWELVE, b"\x11" * 16)
LONG_ARG = encrypt(LONG_PASS, TWELVE, b"\x22" * 16)
LARGE = encrypt(PASS, LONG_MNEMONIC, b"\x33" * 16)
PHRASED = encrypt(PASS, PHRASE, b"\x44" * 16)
# A whole phrase, one character of its record changed: mended. Under
# LONG_PASS, since the mend's message says "correct the stored record".
LONG_PHRASED_SLIP = encrypt(LONG_PASS, PHRASE, b"\x47" * 16)
SLIPPED_RECORD = LONG_PHRASED_SLIP[:100] + ("A" if LONG_PHRASED_SLIP[100] != "A" else "B") + LONG_PHRASED_SLIP[101:]
JAPANESE_PHRASED = encrypt(PASS, JAPANESE, b"\x45" * 16)
# Eleven list words and that one: the phrase check goes on to the twelfth.
LIGATURED = encrypt(PASS, b" ".join(PHRASE.split()[:11]) + b" " + LIGATURES, b"\x46" * 16)
LONG_PHRASED = encrypt(LONG_PASS, PHRASE, b"\x55" * 16)


# An export of records under LONG_PASS (the pass file's), each phrase of
# python3-mnemonic's making, one "id,text" line each.
BATCH_PHRASES = [PHRASE, TWELVE] + [b"%s %d" % (TWELVE, n) for n in range(6)]
BATCH = [encrypt(LONG_PASS, p, bytes([0x60 + n]) * 16) for n, p in enumerate(BATCH_PHRASES)]


def batch_secrets(with_key=True):
    found = key_secrets("the", LONG_PASS) if with_key else {}
    for n, (p, text) in enumerate(zip(BATCH_PHRASES, BATCH)):
        found[f"mnemonic of record {n + 1}"] = p
        ciphertext = base64.urlsafe_b64decode(text)[16:]
        stream = bytes(c ^ m for c, m in zip(ciphertext, p))
        for i in range(0, len(stream) - PIECE + 1, 16):  # a block shorter than a piece would match anywhere
            found[f"keystream block {i // 16} of record {n + 1}"] = stream[i:i + 16]
    found["the phrase's entropy"] = PHRASE_ENTROPY
    return found


def wrapped(text, width=76):
    return "\n".join(text[i:i + width] for i in range(0, len(text), width)) + "\n"


# Each run: arguments, standard input (bytes, or None for the terminal),
# whether stdout is the terminal, the dialogue on the terminal (what to
# wait for, then what to type), and the secrets to look for.
RUNS = [
    ("PASS TEXT, a pass phrase over 40 bytes", [LONG_PASS.decode(), LONG_ARG], b"", False, [],
     secrets(LONG_PASS, TWELVE, LONG_ARG)),
    ("--stdin, over 4 KiB", ["--stdin"], PASS + b"\n" + wrapped(LARGE).encode(), False, [],
     secrets(PASS, LONG_MNEMONIC, LARGE)),
    ("--stdin, over 1 MiB and refused", ["--stdin"],
     PASS + b"\n" + TYPICAL.encode() + b"\n" + b"x" * (1 << 20), False, [],
     {"the pass phrase": PASS}),
    ("--pass-file", ["--pass-file=PASS_FILE"], LONG_ARG.encode(), False, [],
     secrets(LONG_PASS, TWELVE, LONG_ARG)),
    ("--stdin, a whole phrase", ["--stdin"], PASS + b"\n" + PHRASED.encode(), False, [],
     secrets(PASS, PHRASE, PHRASED)),
    ("--stdin, a whole Japanese phrase", ["--stdin"], PASS + b"\n" + JAPANESE_PHRASED.encode(), False, [],
     secrets(PASS, JAPANESE, JAPANESE_PHRASED)),
    # Memory runs out while the input is read: the stack unwinds and every
    # secret goes with it. (The limit is set from the binary's own size.)
    ("--stdin, memory running out", ["--stdin"], LONG_PASS + b"\n" + b"A" * 900000 + b"\n", False, [],
     {"the pass phrase": LONG_PASS}, {"address space": "LOADED + 512 KiB"}),
    ("--check --pass-file, a whole phrase", ["--check", "--pass-file=PASS_FILE"], LONG_PHRASED.encode(), False, [],
     secrets(LONG_PASS, PHRASE, LONG_PHRASED)),
    # The search of the pass phrases a slip away tries the right one, and
    # decrypts the mnemonic with it: none of that may stay.
    ("--stdin, a pass phrase one slip from the right one", ["--stdin"], SLIPPED + b"\n" + TYPICAL.encode(), False, [],
     secrets(PASS, TWELVE, TYPICAL, wrong=[SLIPPED])),
    # The mend decrypts every text a slip from the record's.
    ("--stdin, a record one slip from whole", ["--stdin"], LONG_PASS + b"\n" + SLIPPED_RECORD.encode(), False, [],
     secrets(LONG_PASS, PHRASE, LONG_PHRASED_SLIP)),
    ("TEXT on a terminal: a mistyped attempt, ^Z at the second prompt", [TYPICAL], b"", False,
     [(b"Pass phrase: ", MISTYPED + b"\n"), (b"try again", b"\x1a"), (b"Pass phrase: ", PASS + b"\n")],
     secrets(PASS, TWELVE, TYPICAL, wrong=[MISTYPED])),
    ("- typed at the terminal", ["-"], None, False,
     [(b"empty line):", wrapped(TYPICAL, 64).encode() + b"\n"), (b"Pass phrase: ", PASS + b"\n")],
     secrets(PASS, TWELVE, TYPICAL)),
    ("TEXT on a terminal, the prompt ended mid-line by end of file", [TYPICAL], b"", False,
     [(b"Pass phrase: ", LONG_PASS + b"\x04\x04")],
     {"the pass phrase": LONG_PASS}),
    ("TEXT shown on the screen, ^Z and shown again", [TYPICAL], None, True,
     [(b"Pass phrase: ", PASS + b"\n"), (b"press Enter", b"\x1a"), (b"press Enter", b"\n")],
     secrets(PASS, TWELVE, TYPICAL)),
    ("a whole phrase shown on the screen", [PHRASED], None, True,
     [(b"Pass phrase: ", PASS + b"\n"), (b"press Enter", b"\n")],
     secrets(PASS, PHRASE, PHRASED)),
    ("a whole Japanese phrase shown on the screen", [JAPANESE_PHRASED], None, True,
     [(b"Pass phrase: ", PASS + b"\n"), (b"press Enter", b"\n")],
     secrets(PASS, JAPANESE, JAPANESE_PHRASED)),
    ("--check --each-line --pass-file, an export", ["--check", "--each-line", "--pass-file=PASS_FILE"],
     "".join(f"{n},{t}\n" for n, t in enumerate(BATCH)).encode(), False, [], batch_secrets()),
]


def gdb_command(binary, args, stdin_path, stdout_on_terminal, core, address_space=None):
    redirect = "" if stdin_path is None else f" < {stdin_path}"
    redirect += "" if stdout_on_terminal else " > /dev/null"
    wrapper = [] if address_space is None else ["-ex", f"set exec-wrapper /usr/bin/prlimit --as={address_space}"]
    return ["gdb", "-nx", "-batch",
            "-ex", "set use-coredump-filter off",
            # Secrets live in mappings kept out of core files: dump those too.
            "-ex", "set dump-excluded-mappings on",
            *wrapper,
            # The handler's signal frame is what is tested, not a real stop.
            "-ex", "handle SIGTSTP nostop noprint pass",
            "-ex", "catch syscall exit_group",
            # the arguments go with run, which would replace them otherwise
            "-ex", f"run {' '.join(shlex.quote(a) for a in args)}{redirect}",
            "-ex", f"gcore {core}",
            "-ex", "kill",
            binary]


def converse(command, env, dialogue):
    """Runs `command` on a new pseudo-terminal, answering `dialogue`; then
    to the end, as gdb dumps, kills and leaves. Returns what went wrong."""
    with Terminal.spawn(command, env, search_path=True) as t:
        problem = t.converse(dialogue, timeout=WAIT)
        if problem:
            return problem
        t.drain(timeout=600, quiet=WAIT)
        if not t.ended:
            return "gdb did not finish"
    return None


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


def loaded_address_space(binary):
    """The bytes of address space `binary` has once loaded, waiting for its
    standard input: a static and a shared build differ."""
    proc = subprocess.Popen([binary, "--stdin"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env={})
    try:
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and not open(f"/proc/{proc.pid}/syscall").read().startswith("0 "):
            time.sleep(0.01)
        for line in open(f"/proc/{proc.pid}/status"):
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
        raise RuntimeError("no VmSize")
    finally:
        proc.kill()
        proc.wait()


def dump(binary, run, workdir):
    name, args, stdin_data, stdout_on_terminal, dialogue, _, *options = run
    address_space = options[0].get("address space") if options else None
    if address_space is not None:
        address_space = loaded_address_space(binary) + 512 * 1024
    core = os.path.join(workdir, "core")
    if os.path.exists(core):
        os.unlink(core)
    pass_file = os.path.join(workdir, "pass-file")
    with open(pass_file, "wb") as f:
        f.write(LONG_PASS + b"\n")
    args = [a.replace("PASS_FILE", pass_file) for a in args]
    stdin_path = None
    if stdin_data is not None:
        stdin_path = os.path.join(workdir, "stdin")
        with open(stdin_path, "wb") as f:
            f.write(stdin_data)
    env = dict(os.environ, GLIBC_TUNABLES=TUNABLES, TERM="xterm")
    command = gdb_command(binary, args, stdin_path, stdout_on_terminal, core, address_space)
    if dialogue or stdin_data is None:
        problem = converse(command, env, dialogue)
        if problem:
            return None, problem
    else:
        run_ = subprocess.run(command, capture_output=True, timeout=120, check=False, env=env,
                              stdin=subprocess.DEVNULL, start_new_session=True)
        if not os.path.exists(core):
            return None, f"gdb made no dump:\n{run_.stdout.decode()}{run_.stderr.decode()}"
    if not os.path.exists(core):
        return None, "gdb made no dump"
    with open(core, "rb") as f:
        return loaded_memory(f.read()), None


def dump_mid_batch(binary, workdir, form):
    """Checks half the export, then dumps the memory while the command waits
    for the rest on its pipe: no mnemonic of the records checked may be left
    there, nor the pass phrase of --stdin's first line (the key may: it is
    still in use)."""
    pass_file = os.path.join(workdir, "pass-file")
    with open(pass_file, "wb") as f:
        f.write(LONG_PASS + b"\n")
    option = f"--pass-file={pass_file}" if form == "--pass-file" else form
    proc = subprocess.Popen([binary, "--check", "--each-line", option], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env={})
    core = os.path.join(workdir, "mid-core")
    if os.path.exists(core):
        os.unlink(core)
    try:
        first = LONG_PASS + b"\n" if form == "--stdin" else b""
        proc.stdin.write(first + "".join(f"{n},{t}\n" for n, t in enumerate(BATCH)).encode())
        proc.stdin.flush()
        deadline = time.monotonic() + WAIT
        while not open(f"/proc/{proc.pid}/syscall").read().startswith("0 "):  # waiting in read(2)
            if time.monotonic() > deadline:
                return None, "the batch never waited for more input"
            time.sleep(0.01)
        time.sleep(0.1)
        subprocess.run(["gdb", "-nx", "-batch", "-p", str(proc.pid), "-ex", "set use-coredump-filter off",
                        "-ex", "set dump-excluded-mappings on", "-ex", f"gcore {core}", "-ex", "detach"],
                       capture_output=True, timeout=120, check=False)
    finally:
        proc.stdin.close()
        proc.wait()
    if not os.path.exists(core):
        return None, "gdb made no dump"
    with open(core, "rb") as f:
        return loaded_memory(f.read()), None


def run_gdb_script(binary, workdir, name, lines):
    """Runs gdb on `binary` with the script `lines` (written to `name` in
    `workdir`), as a batch, away from the terminal."""
    path = os.path.join(workdir, name)
    with open(path, "w") as f:
        f.write("\n".join(["set pagination off", "set confirm off", *lines, ""]))
    return subprocess.run(["gdb", "-nx", "-batch", "-x", path, binary], capture_output=True, timeout=120,
                          check=False, stdin=subprocess.DEVNULL, start_new_session=True)


# What the last steps of a run leave below their frames (a register spilled
# by a callee, a signal frame) stands for itself here: a mark that gdb
# writes into the dead stack as the mnemonic is delivered, deeper than the
# calls of the end of a run reach and within what is zeroed. None of it may
# be left at the final exit_group.
MARK_DEPTH = 10240
MARK_BYTES = 2048
MARK = 0xA5A5A5A5A5A5A5A5


def dead_stack_marks(binary, workdir):
    """How many bytes of the mark are left at exit, or a problem."""
    out = os.path.join(workdir, "dead-stack")
    if os.path.exists(out):
        os.unlink(out)
    words = MARK_BYTES // 8
    run = run_gdb_script(binary, workdir, "dead-stack.gdb", [
        "break getmnem::Deliver", "commands", "  silent",
        f"  set $mark = (unsigned long)$sp - {MARK_DEPTH}", "  set $i = 0",
        f"  while $i < {words}", f"    set *(unsigned long*)($mark + 8 * $i) = {MARK:#x}",
        "    set $i = $i + 1", "  end", "  continue", "end",
        "catch syscall exit_group",
        f"run {shlex.quote(PASS.decode())} {shlex.quote(TYPICAL)} > /dev/null",
        f"dump binary memory {out} $mark $mark + {MARK_BYTES}", "kill"])
    if not os.path.exists(out) or os.path.getsize(out) != MARK_BYTES:
        return None, f"gdb read no dead stack:\n{run.stdout.decode()}{run.stderr.decode()}"
    with open(out, "rb") as f:
        left = f.read()
    return sum(1 for b in left if b == 0xA5), None


def freed_unwiped(binary, workdir):
    """How many buffers the run frees while they still begin with the NFKD
    of a mnemonic's word (the normalisation's own buffer, which the phrase
    check must wipe before it frees it), or a problem."""
    stdin_path = os.path.join(workdir, "ligatures")
    with open(stdin_path, "wb") as f:
        f.write(PASS + b"\n" + LIGATURED.encode())
    head = int.from_bytes(LIGATURES_NFKD[:8], "little")
    run = run_gdb_script(binary, workdir, "freed.gdb", [
        "set breakpoint pending on", "set $unwiped = 0",
        f"break free if $rdi != 0 && *(unsigned long long*)$rdi == {head:#x}",
        "commands", "  silent", "  set $unwiped = $unwiped + 1", "  continue", "end",
        "catch syscall exit_group",
        f"run --stdin < {shlex.quote(stdin_path)} > /dev/null",
        'printf "unwiped %d\\n", $unwiped', "kill"])
    out = run.stdout.decode()
    for line in out.splitlines():
        if line.startswith("unwiped "):
            return int(line.split()[1]), None
    return None, f"gdb gave no count:\n{out}{run.stderr.decode()}"


# Runs that gdb watches rather than dumps: what it counts, and what a
# count other than 0 means.
GDB_CHECKS = [
    ("--stdin, a word whose NFKD outgrows the phrase check's room", freed_unwiped,
     "{} buffer(s) freed with the word's NFKD still in them"),
    ("PASS TEXT, marks left below the frames that deliver the mnemonic", dead_stack_marks,
     "{} of %d bytes of the marks are on the stack at exit" % MARK_BYTES),
]


def slug(name):
    """A case's name as CTest names it: letters, digits and dashes."""
    out = "".join(c if c.isalnum() else "-" for c in name.lower())
    while "--" in out:
        out = out.replace("--", "-")
    return out.strip("-")


def found_in(memory, found, name):
    """A failure for each secret of `found` of which a piece is in `memory`."""
    failures = []
    for what, secret in found.items():
        for at in range(0, max(1, len(secret) - PIECE + 1)):
            if memory.find(secret[at:at + PIECE]) >= 0:
                failures.append(f"{name}: bytes {at}-{at + PIECE} of the {what} are in memory")
                break
    return failures


def mid_export(form):
    def case(binary, workdir):
        memory, problem = dump_mid_batch(binary, workdir, form)
        name = f"--check --each-line {form}, dumped while it waits for more records"
        if problem:
            return [f"{name}: {problem}"]
        found = batch_secrets(with_key=False)
        found["pass phrase"] = LONG_PASS
        return found_in(memory, found, name)
    return f"--check --each-line {form}, dumped while it waits for more records", case


def gdb_check(name, check, found):
    def case(binary, workdir):
        count, problem = check(binary, workdir)
        if problem:
            return [f"{name}: {problem}"]
        return [f"{name}: {found.format(count)}"] if count else []
    return name, case


def dumped_run(run):
    def case(binary, workdir):
        memory, problem = dump(binary, run, workdir)
        if problem:
            return [f"{run[0]}: {problem}"]
        return found_in(memory, run[5], run[0])
    return run[0], case


CASES = ([mid_export(form) for form in ("--pass-file", "--stdin")] +
         [gdb_check(*c) for c in GDB_CHECKS] + [dumped_run(run) for run in RUNS])


def main():
    """memory_test.py BINARY [CASE]: every case, or the one whose slug is
    CASE; memory_test.py --list: the slugs, one a line."""
    if sys.argv[1] == "--list":
        print("\n".join(slug(name) for name, _ in CASES))
        return
    binary = sys.argv[1]
    wanted = sys.argv[2] if len(sys.argv) > 2 else None
    cases = [(name, case) for name, case in CASES if wanted in (None, slug(name))]
    if not cases:
        sys.exit(f"no case {wanted}")
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        for _, case in cases:
            failures += case(binary, workdir)
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print(f"no secret left in memory in {len(cases)} case{'s' if len(cases) > 1 else ''}")


if __name__ == "__main__":
    main()
