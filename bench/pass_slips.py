"""What a python3 script does to find a pass phrase one slip from a given
one, for the mend benchmark to measure against: every variant the tool
tries (without a byte-order mark, without blanks at its ends, caps lock,
NFC, NFD, then every deletion, insertion, replacement and neighbour swap
with a printable ASCII character), each hashed with MD5, the record
decrypted with a cipher object of its own, and the result read as UTF-8.

    python3 bench/pass_slips.py PASS_PHRASE TEXT

Prints "found N tried M seconds S", the seconds those tries took.
"""
import base64
import hashlib
import sys
import time
import unicodedata

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PRINTABLE = [chr(c) for c in range(0x20, 0x7F)]


def variants(p: str):
    seen = {p}

    def fresh(v):
        if v in seen:
            return False
        seen.add(v)
        return True

    for v in (p[1:] if p.startswith("\ufeff") else p, p.strip(" \t\r\n"), p.swapcase(),
              unicodedata.normalize("NFC", p), unicodedata.normalize("NFD", p)):
        if fresh(v):
            yield v
    n = len(p)
    for i in range(n):
        if fresh(v := p[:i] + p[i + 1:]):
            yield v
    for i in range(n + 1):
        for c in PRINTABLE:
            if fresh(v := p[:i] + c + p[i:]):
                yield v
    for i in range(n):
        for c in PRINTABLE:
            if fresh(v := p[:i] + c + p[i + 1:]):
                yield v
    for i in range(n - 1):
        if fresh(v := p[:i] + p[i + 1] + p[i] + p[i + 2:]):
            yield v


def main() -> None:
    pass_phrase, text = sys.argv[1], sys.argv[2]
    raw = base64.urlsafe_b64decode(text.strip() + "=" * (-len(text.strip()) % 4))
    found = tried = 0
    start = time.perf_counter()
    for v in variants(pass_phrase):
        tried += 1
        key = hashlib.md5(v.encode()).hexdigest().encode()
        decryptor = Cipher(algorithms.AES(key), modes.CFB(raw[:16])).decryptor()
        plain = decryptor.update(raw[16:]) + decryptor.finalize()
        try:
            plain.decode()
            found += 1
        except UnicodeDecodeError:
            pass
    seconds = time.perf_counter() - start
    print(f"found {found} tried {tried} seconds {seconds:.6f}")


main()
