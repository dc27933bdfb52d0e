"""What a python3 script does to mend one slip of a record, for the mend
benchmark to measure against: every text one slip away (a change to any
other of the 64 characters, an insertion of any, a deletion, a neighbour
swap; each distinct text once), decoded, decrypted with a cipher object of
its own, and judged as a BIP-39 phrase by python3-mnemonic.

    python3 bench/mend.py PASS_PHRASE TEXT

Prints "found N tried M seconds S", the seconds those tries took.
"""
import base64
import hashlib
import sys
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from mnemonic import Mnemonic

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def edits(chars: str):
    n = len(chars)
    for at in range(n):
        for c in ALPHABET:
            if c != chars[at]:
                yield chars[:at] + c + chars[at + 1:]
    for at in range(n + 1):
        for c in ALPHABET:
            if at == 0 or chars[at - 1] != c:
                yield chars[:at] + c + chars[at:]
    for at in range(n):
        if at == 0 or chars[at - 1] != chars[at]:
            yield chars[:at] + chars[at + 1:]
    for at in range(n - 1):
        if chars[at] != chars[at + 1]:
            yield chars[:at] + chars[at + 1] + chars[at] + chars[at + 2:]


def main() -> None:
    pass_phrase, text = sys.argv[1], sys.argv[2]
    key = hashlib.md5(pass_phrase.encode()).hexdigest().encode()
    english = Mnemonic("english")
    chars = text.strip().replace("\n", "").split("=")[0]
    found = set()
    tried = 0
    start = time.perf_counter()
    for candidate in edits(chars):
        tried += 1
        if len(candidate) % 4 == 1:
            continue
        raw = base64.urlsafe_b64decode(candidate + "=" * (-len(candidate) % 4))
        if len(raw) <= 16:
            continue
        decryptor = Cipher(algorithms.AES(key), modes.CFB(raw[:16])).decryptor()
        plain = decryptor.update(raw[16:]) + decryptor.finalize()
        try:
            words = plain.decode()
        except UnicodeDecodeError:
            continue
        if english.check(words):
            found.add(plain)
    seconds = time.perf_counter() - start
    print(f"found {len(found)} tried {tried} seconds {seconds:.6f}")


main()
