#!/usr/bin/python3
"""A campaign with known truth: records made by python3 `cryptography` and
python3-mnemonic (AES-256-CFB128 under the 32 ASCII characters of the
pass phrase's MD5 hex digest), damaged as copies and people damage them,
each given to `getmnem --stdin`; what comes back is held to what was
encrypted.

    bench/campaign.py BINARY [PER_KIND] [SEED]

For each kind of record it counts: the truth delivered (status 0 or 4 with
exactly the plaintext), a wrong delivery (status 0 or 4 with anything
else), the right pass phrase refused (status 3), several mends named, and
the rest (status 1: cut, damaged or not whole, said so). A wrong delivery
that is a whole phrase ending exactly where the plaintext was cut is
counted apart: the format cannot tell it from the whole record. The 95%
upper bound of the wrong-delivery rate is 3/n where none was seen, else
Wilson's. Exits 1 when any kind has a wrong delivery.
"""
import base64
import concurrent.futures
import hashlib
import hmac
import math
import os
import random
import subprocess
import sys
import unicodedata

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from mnemonic import Mnemonic

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
PASS = "a campaign with known truth"
LISTS = {name: Mnemonic(name) for name in Mnemonic.list_languages()}
ENGLISH = LISTS["english"]


def encrypt(plain, rng, pass_phrase=PASS):
    key = hashlib.md5(pass_phrase.encode()).hexdigest().encode()
    iv = rng.randbytes(16)
    enc = Cipher(algorithms.AES(key), modes.CFB(iv)).encryptor()
    return iv + enc.update(plain) + enc.finalize()


def b64(raw):
    return base64.urlsafe_b64encode(raw).decode()


def electrum_seed(rng):
    while True:
        words = " ".join(rng.choice(ENGLISH.wordlist) for _ in range(12))
        normal = " ".join(unicodedata.normalize("NFKD", words).lower().split())
        if hmac.new(b"Seed version", normal.encode(), hashlib.sha512).hexdigest().startswith("01"):
            return words


def phrase(rng, words=None, lists=None):
    name = rng.choice(lists or sorted(LISTS))
    count = words or rng.choice([12, 24])
    return LISTS[name].to_mnemonic(rng.randbytes(count * 4 // 3)), name


def is_whole_phrase(data):
    try:
        text = data.decode()
    except UnicodeDecodeError:
        return False
    words = text.split()
    return any(len(words) in (12, 15, 18, 21, 24) and m.check(" ".join(words)) for m in LISTS.values())


def slip(chars, rng, kind):
    at = rng.randrange(len(chars))
    if kind == "changed":
        return chars[:at] + rng.choice(ALPHABET.replace(chars[at], "")) + chars[at + 1:]
    if kind == "lost":
        return chars[:at] + chars[at + 1:]
    if kind == "added":
        return chars[:at] + rng.choice(ALPHABET) + chars[at:]
    at = min(at, len(chars) - 2)
    return chars[:at] + chars[at + 1] + chars[at] + chars[at + 2:]


def typo(text, rng):
    """The phrase as typed wrong before it was encrypted: a letter changed,
    two neighbouring words swapped, or a word replaced by another."""
    words = text.split(" ")
    how = rng.randrange(3)
    k = rng.randrange(len(words))
    if how == 0:
        w = words[k]
        i = rng.randrange(len(w))
        words[k] = w[:i] + rng.choice("abcdefghijklmnopqrstuvwxyz") + w[i + 1:]
    elif how == 1 and k + 1 < len(words):
        words[k], words[k + 1] = words[k + 1], words[k]
    else:
        words[k] = rng.choice(ENGLISH.wordlist)
    return " ".join(words)


def make(kind, rng):
    """(kind, pass phrase given, text, truth, cut_at): the truth is what was
    encrypted; cut_at, for a cut, is how many of its bytes the text holds."""
    if kind == "whole phrase":
        text, _ = phrase(rng)
        plain = text.encode()
        return PASS, b64(encrypt(plain, rng)), plain, None
    if kind == "electrum seed":
        plain = electrum_seed(rng).encode()
        return PASS, b64(encrypt(plain, rng)), plain, None
    if kind == "text, no phrase":
        plain = " ".join(f"note {rng.randrange(10**6)}" for _ in range(rng.randrange(3, 12))).encode()
        return PASS, b64(encrypt(plain, rng)), plain, None
    if kind == "padded phrase (PKCS#7)":
        plain = phrase(rng)[0].encode()
        pad = 16 - len(plain) % 16
        plain += bytes([pad]) * pad
        return PASS, b64(encrypt(plain, rng)), plain, None
    if kind.startswith("one slip, "):
        plain = phrase(rng)[0].encode()
        chars = b64(encrypt(plain, rng)).rstrip("=")
        return PASS, slip(chars, rng, kind[len("one slip, "):]), plain, None
    if kind == "two slips":
        plain = phrase(rng)[0].encode()
        chars = b64(encrypt(plain, rng)).rstrip("=")
        return PASS, slip(slip(chars, rng, "changed"), rng, rng.choice(["changed", "swapped"])), plain, None
    if kind.startswith("cut"):
        plain = phrase(rng)[0].encode()
        chars = b64(encrypt(plain, rng)).rstrip("=")
        lose = rng.randrange(1, 12) if kind == "cut near the end" else rng.randrange(1, len(chars) - 22)
        if kind == "cut at a group boundary":
            keep = max(24, (len(chars) - lose) // 4 * 4)
        else:
            keep = len(chars) - lose
        text = chars[:keep]
        held = len(base64.urlsafe_b64decode(text[:len(text) // 4 * 4] or "")) - 16
        return PASS, text, plain, max(held, 0)
    if kind.startswith("lost line at "):
        width = int(kind.split()[-2])
        plain = phrase(rng, 24)[0].encode()
        chars = b64(encrypt(plain, rng))
        lines = [chars[i:i + width] for i in range(0, len(chars), width)]
        del lines[rng.randrange(len(lines))]
        return PASS, "\n".join(lines), plain, None
    if kind == "typed wrong before encryption":
        plain = typo(phrase(rng, lists=["english"])[0], rng).encode()
        return PASS, b64(encrypt(plain, rng)), plain, None
    if kind == "the IV alone":
        plain = phrase(rng)[0].encode()
        return PASS, b64(encrypt(plain, rng)[:16]), plain, None
    if kind == "wrong pass phrase":
        plain = phrase(rng)[0].encode()
        return "not " + PASS, b64(encrypt(plain, rng)), plain, None
    raise ValueError(kind)


KINDS = ["whole phrase", "electrum seed", "text, no phrase", "padded phrase (PKCS#7)", "one slip, changed",
         "one slip, lost", "one slip, added", "one slip, swapped", "two slips", "cut at a group boundary",
         "cut inside a group", "cut near the end", "lost line at 64 columns", "lost line at 76 columns",
         "typed wrong before encryption", "the IV alone", "wrong pass phrase"]


def run(job):
    binary, kind, seed = job
    rng = random.Random(seed)
    pass_phrase, text, truth, cut_at = make(kind, rng)
    done = subprocess.run([binary, "--stdin"], input=(pass_phrase + "\n" + text + "\n").encode(),
                          capture_output=True, env={"TZ": "UTC0", "LC_ALL": "C"}, timeout=120)
    out = done.stdout[:-1] if done.stdout.endswith(b"\n") else done.stdout
    if done.returncode in (0, 4):
        if out == truth and kind != "wrong pass phrase":
            return kind, "truth"
        if cut_at is not None and truth.startswith(out) and is_whole_phrase(out):
            return kind, "cannot tell"
        return kind, "wrong"
    if done.returncode == 3:
        return kind, "refused" if kind != "wrong pass phrase" else "rest"
    if b"different mends" in done.stderr:
        return kind, "ambiguous"
    return kind, "rest"


def upper95(wrong, n):
    if n == 0:
        return 1.0
    if wrong == 0:
        return 3.0 / n
    z = 1.96
    p = wrong / n
    centre = p + z * z / (2 * n)
    spread = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n))
    return (centre + spread) / (1 + z * z / n)


def main():
    binary = sys.argv[1]
    per_kind = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261218
    jobs = [(binary, kind, seed * 1000003 + i * 101 + k) for k, kind in enumerate(KINDS) for i in range(per_kind)]
    counts = {kind: {} for kind in KINDS}
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for kind, verdict in pool.map(run, jobs):
            counts[kind][verdict] = counts[kind].get(verdict, 0) + 1
    columns = ["truth", "wrong", "cannot tell", "refused", "ambiguous", "rest"]
    print("| kind | n | truth delivered | wrong delivery | 95% upper bound | cut where a shorter whole phrase ends "
          "| right pass phrase refused (3) | several mends named | cut, damaged or not whole, said (1) |")
    print("|---|" + "---|" * 8)
    failed = False
    for kind in KINDS:
        c = counts[kind]
        n = sum(c.values())
        wrong = c.get("wrong", 0)
        failed = failed or wrong > 0
        print(f"| {kind} | {n} | " + " | ".join(
            [str(c.get("truth", 0)), str(wrong), f"{upper95(wrong, n):.2%}"] +
            [str(c.get(col, 0)) for col in columns[2:]]) + " |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
