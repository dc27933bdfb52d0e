#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (run from the repository root).

The command's parts get texts of the kinds they meet: phrases whole and
damaged, Japanese (three bytes a character, so block edges fall inside
characters), a garbled block, terminal reports among keys, and the lines
of an export.

Decrypt seeds are: a key-length selector byte (low two bits 0, 1, 2 pick 16,
24, 32 bytes; 3 takes the length from the high six bits), the key, two
steering bytes, then the text. The texts are the NIST SP 800-38A CFB128
ciphertexts (IV 000102...0f) in URL-safe base64, and some malformed forms.
"""
import base64
import pathlib

IV = bytes(range(16))
CT128 = bytes.fromhex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b")
CT256 = bytes.fromhex("dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b")
K128 = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")
K256 = bytes.fromhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")


def text(data: bytes) -> bytes:
    return base64.urlsafe_b64encode(data)


seeds = {
    "nist-128": b"\x00" + K128 + b"\x05\x07" + text(IV + CT128),
    "nist-256": b"\x02" + K256 + b"\x09\x02" + text(IV + CT256),
    "nist-256-wrapped": b"\x02" + K256 + b"\x01\x01" + text(IV + CT256)[:20] + b"\r\n" + text(IV + CT256)[20:],
    "nist-256-padded-tail": b"\x02" + K256 + b"\x03\x04" + text(IV + CT256[:31]) + b"junk!",
    "standard-alphabet": b"\x02" + K256 + b"\x00\x00" + base64.b64encode(IV + CT256),
    "no-padding": b"\x01" + bytes(24) + b"\x11\x22" + text(IV + b"ab").rstrip(b"="),
    "sixteen": b"\x00" + K128 + b"\x00\x00" + text(IV),
    "short": b"\x00" + K128 + b"\x00\x00" + text(IV[:15]),
    "empty": b"\x02" + K256 + b"\x00\x00",
    "bad-key-7": bytes([7 << 2 | 3]) + bytes(7) + b"\x00\x00" + text(IV + CT128),
    "bad-key-0": b"\x03\x00\x00" + text(IV),
}
out = pathlib.Path("fuzz/corpus/decrypt")
out.mkdir(parents=True, exist_ok=True)
for name, data in seeds.items():
    (out / name).write_bytes(data)

hashes = {"empty": b"", "abc": b"abc", "binary": bytes(range(256)), "long": b"1234567890" * 8}
out = pathlib.Path("fuzz/corpus/hash")
out.mkdir(parents=True, exist_ok=True)
for name, data in hashes.items():
    (out / name).write_bytes(data)

TWELVE = b"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"
KANA = ("\u3042\u3000" * 20).encode()
GARBLED = bytearray(b"abandon ability able about " * 4)
GARBLED[16:32] = bytes(range(0xE0, 0xF0))
corpora = {
    "blocks": {"text": TWELVE, "kana": KANA, "kana-cut": KANA[1:-1], "garbled-block": bytes(GARBLED),
               "short": b"abc", "not-text": bytes(range(256)), "empty": b""},
    # One steering byte, then the text.
    "phrase": {"whole": b"\x00" + TWELVE, "marked": b"\x21" + TWELVE, "cut": b"\x00" + TWELVE[:40],
               "tabs": b"\x00" + TWELVE.replace(b" ", b"\t"), "nbsp": b"\x00" + TWELVE.replace(b" ", "\u00a0".encode()),
               "kana": b"\x00" + KANA, "empty": b"\x00"},
    # Rows, two bytes of columns, flags, then the text.
    "layout": {"phrase-80x24": bytes([24, 80, 0, 1]) + TWELVE, "phrase-small": bytes([5, 20, 0, 5]) + TWELVE,
               "garbled": bytes([24, 80, 0, 3]) + TWELVE, "text": bytes([10, 30, 0, 0]) + b"a line\nand another one",
               "wide": bytes([30, 200, 1, 0]) + KANA, "tabs": bytes([20, 40, 0, 4]) + b"x\ty\tz\n" * 5},
    "reports": {"cursor": b"\x1b[12;34R", "mode": b"\x1b[?1049;1$y", "both-and-enter": b"ab\x1b[?1049;2$y\x1b[3;4R\r",
                "cut": b"\x1b[12;", "plain": b"typed\n"},
    "export_line": {"id-text": b"user-1,QUJDRA==", "tab": b"a1\tQUJD", "quoted": b'"k,2","QUJD"', "space": b"r1 QUJD \r",
                    "comment": b"# a comment", "blank": b" \t\r", "text-only": b"QUJDRA==", "empty-text": b"id,"},
}
for target, files in corpora.items():
    out = pathlib.Path("fuzz/corpus") / target
    out.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (out / name).write_bytes(data)
