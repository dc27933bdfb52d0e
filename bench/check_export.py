#!/usr/bin/env python3
"""What a user would otherwise write to check an export in one process:
decrypt each record with python3 `cryptography`, then Mnemonic.check.
check_export.py PASS_PHRASE < export.csv"""
import base64
import binascii
import hashlib
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms
from mnemonic import Mnemonic

try:
    from cryptography.hazmat.decrepit.ciphers.modes import CFB
except ImportError:
    from cryptography.hazmat.primitives.ciphers.modes import CFB

key = hashlib.md5(sys.argv[1].encode()).hexdigest().encode()
english = Mnemonic("english")
whole = failed = 0
for line in sys.stdin:
    ident, _, text = line.strip().rpartition(",")
    try:
        raw = base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))
        dec = Cipher(algorithms.AES(key), CFB(raw[:16])).decryptor()
        ok = english.check((dec.update(raw[16:]) + dec.finalize()).decode())
    except (ValueError, binascii.Error, UnicodeDecodeError):
        ok = False
    whole, failed = whole + ok, failed + (not ok)
print(f"{whole} whole, {failed} failed", file=sys.stderr)
