#!/usr/bin/env python3
"""What a user would otherwise run: the same decryption in python3 with the
`cryptography` package.  decrypt.py PASS_PHRASE ENCRYPTED_MNEMONIC"""
import base64
import hashlib
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms

try:
    from cryptography.hazmat.decrepit.ciphers.modes import CFB
except ImportError:
    from cryptography.hazmat.primitives.ciphers.modes import CFB

key = hashlib.md5(sys.argv[1].encode()).hexdigest().encode()
raw = base64.urlsafe_b64decode(sys.argv[2])
dec = Cipher(algorithms.AES(key), CFB(raw[:16])).decryptor()
sys.stdout.buffer.write(dec.update(raw[16:]) + dec.finalize() + b"\n")
