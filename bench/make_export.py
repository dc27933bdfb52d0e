#!/usr/bin/env python3
"""An export of N records of 24-word English phrases, a tenth of them cut
short, encrypted with python3 `cryptography` under PASS_PHRASE, one
"id,text" line each.  make_export.py PASS_PHRASE N > export.csv"""
import base64
import hashlib
import random
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms
from mnemonic import Mnemonic

try:
    from cryptography.hazmat.decrepit.ciphers.modes import CFB
except ImportError:
    from cryptography.hazmat.primitives.ciphers.modes import CFB

key = hashlib.md5(sys.argv[1].encode()).hexdigest().encode()
english = Mnemonic("english")
rng = random.Random(int(sys.argv[2]))
out = sys.stdout
for n in range(int(sys.argv[2])):
    plain = english.to_mnemonic(rng.randbytes(32)).encode()
    iv = rng.randbytes(16)
    enc = Cipher(algorithms.AES(key), CFB(iv)).encryptor()
    text = base64.urlsafe_b64encode(iv + enc.update(plain) + enc.finalize()).decode()
    if n % 10 == 9:
        text = text[:len(text) // 2]
    out.write(f"{n},{text}\n")
