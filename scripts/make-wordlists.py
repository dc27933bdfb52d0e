#!/usr/bin/python3
"""Writes cmd/getmnem/examine/wordlists.cpp from the BIP-39 wordlists that Debian's
python3-mnemonic package ships, so that building the command needs neither
python nor that package:

    /usr/bin/python3 scripts/make-wordlists.py [WORDLIST_DIR]

Each list is kept in NFKD, as phrases are compared, with its words in byte
order for a binary search: the words' bytes one after another, where each
word starts, its place in the list (left out where byte order is the
list's order), and where the words of each first byte begin (so that a word
of another script costs one look at that table). A Bloom filter over the
words of every list but the first lets a look-up skip a list that cannot
hold the word without reading that list at all; the first list, which
every look-up tries, is also a hash table of its words read as numbers.

Czech and Portuguese, which python3-mnemonic does not ship, come from the
npm package bip39 and must equal those of the npm package @scure/bip39
(scripts/npm_lists.py fetches both), unless a directory holding the two
unpacked packages, bip39/ and scure-bip39/, is given second.
"""
import os
import pathlib
import sys
import unicodedata

import npm_lists

LISTS = [  # file, name in messages
    ("english", "English"),
    ("japanese", "Japanese"),
    ("korean", "Korean"),
    ("spanish", "Spanish"),
    ("chinese_simplified", "simplified Chinese"),
    ("chinese_traditional", "traditional Chinese"),
    ("french", "French"),
    ("italian", "Italian"),
    ("czech", "Czech"),
    ("portuguese", "Portuguese"),
]
# The lists taken from npm (scripts/npm_lists.py).
NPM_LISTS = {"czech", "portuguese"}

source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                      "/usr/lib/python3/dist-packages/mnemonic/wordlist")
out = pathlib.Path(__file__).resolve().parent.parent / "cmd/getmnem/examine/wordlists.cpp"
if len(sys.argv) > 2:
    os.environ["NPM_LISTS_DIR"] = sys.argv[2]




def c_string(data: bytes) -> str:
    parts, line = [], ""
    for b in data:
        line += chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\?' else f"\\{b:03o}"
        if len(line) > 100:
            parts.append(f'    "{line}"')
            line = ""
    if line:
        parts.append(f'    "{line}"')
    return "\n".join(parts)


def numbers(values, per_row: int = 16) -> str:
    values = list(values)
    rows = [", ".join(str(v) for v in values[i:i + per_row]) for i in range(0, len(values), per_row)]
    return "    " + ",\n    ".join(rows)


BLOOM_BITS = 16384 * 8
BLOOM_PROBES = 6
ENGLISH_SLOT_BITS = 12
ENGLISH_SLOTS = 1 << ENGLISH_SLOT_BITS
ENGLISH_LONGEST = 8
ENGLISH_MULTIPLIER = 0x9E3779B97F4A7C15


def fnv1a(data: bytes) -> int:
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def probes(list_index: int, word: bytes):
    h = fnv1a(word + bytes([list_index]))
    h1, h2 = h & 0xFFFFFFFF, (h >> 32) | 1
    return [(h1 + i * h2) % BLOOM_BITS for i in range(BLOOM_PROBES)]


bloom = bytearray(BLOOM_BITS // 8)
lists, longest = [], 0
for index, (stem, name) in enumerate(LISTS):
    # A source file may begin with a byte-order mark (french.txt does): it is
    # no part of the first word.
    if stem in NPM_LISTS:
        raw = npm_lists.words(stem)
    else:
        raw = (source / f"{stem}.txt").read_text(encoding="utf-8").splitlines()
    words = [unicodedata.normalize("NFKD", w.replace("\ufeff", "").strip()) for w in raw if w.strip()]
    assert len(words) == 2048 and len(set(words)) == 2048, stem
    for w in words:
        assert w and unicodedata.normalize("NFKD", w) == w, (stem, w)
        assert not any(c.isspace() or unicodedata.category(c) in ("Cc", "Cf") for c in w), (stem, w)
    longest = max(longest, max(len(w) for w in words))
    order = sorted(range(2048), key=lambda i: words[i].encode())
    blob, starts = b"", []
    for i in order:
        starts.append(len(blob))
        blob += words[i].encode()
    starts.append(len(blob))
    assert len(blob) < 65536
    first = [0] * 257
    for i in order:
        first[words[i].encode()[0] + 1] += 1
    for b in range(256):
        first[b + 1] += first[b]
    if index > 0:  # the first list is always searched; the others after the filter
        for w in words:
            for bit in probes(index, w.encode()):
                bloom[bit // 8] |= 1 << (bit % 8)
    ident = stem.title().replace("_", "")
    lists.append((stem, name, ident, blob, starts, order if order != list(range(2048)) else None, first))

# One object, so that what every look-up reads (the first-byte tables, the
# filter) and the first list lie together, after the other lists and next
# to the data a run reads anyway: a phrase of one list leaves the pages of
# the others untouched, and the kernel, which maps the pages around each
# one touched, finds little of the lists to map beside them.
members, values = [], []
# The lists but the first come first; what every look-up reads comes last.
for stem, name, ident, blob, starts, order, first in lists[1:] + lists[:1]:
    members.append(f"  char {stem}_bytes[{len(blob) + 1}];")
    values.append(f"    // {name}: {stem}.txt\n{c_string(blob)},")
    members.append(f"  std::uint16_t {stem}_starts[2049];")
    values.append("    {" + numbers(starts).strip() + "},")
    if order is not None:
        members.append(f"  std::uint16_t {stem}_places[2048];")
        values.append("    {" + numbers(order).strip() + "},")

members.append(f"  std::uint16_t by_first_byte[kLists][257];")
values.append("    {" + ",\n     ".join("{" + ", ".join(map(str, l[6])) + "}" for l in lists) + "},")
members.append(f"  std::uint8_t maybe[{len(bloom)}];")
values.append("    {" + numbers(bloom).strip() + "},")

# The first list, which every look-up tries, also by key: an English word
# has at most ENGLISH_LONGEST bytes, and its key is those bytes read as a
# little-endian number, zeros past the word. The key times ENGLISH_MULTIPLIER
# picks, in its top bits, a slot of ENGLISH_SLOTS, probed onwards until an
# empty one; each slot holds 1 + the word's index in byte order, and
# english_keys that index's key.
english = lists[0]
assert english[5] is None  # in byte order: a word's index is its place
english_words = [english[3][english[4][k]:english[4][k + 1]] for k in range(2048)]
assert max(len(w) for w in english_words) == ENGLISH_LONGEST
assert all(w.isascii() and w.isalpha() for w in english_words)
keys = [int.from_bytes(w.ljust(ENGLISH_LONGEST, b"\0"), "little") for w in english_words]
slots = [0] * ENGLISH_SLOTS
for k, key in enumerate(keys):
    at = ((key * ENGLISH_MULTIPLIER) & 0xFFFFFFFFFFFFFFFF) >> (64 - ENGLISH_SLOT_BITS)
    while slots[at]:
        at = (at + 1) % ENGLISH_SLOTS
    slots[at] = k + 1
members.append(f"  std::uint16_t english_slots[{ENGLISH_SLOTS}];")
values.append("    {" + numbers(slots).strip() + "},")
members.append(f"  std::uint64_t english_keys[2048];")
values.append("    {" + numbers((f"0x{key:016x}" for key in keys), 6).strip() + "},")

entries = []
for index, (stem, name, ident, blob, starts, order, first) in enumerate(lists):
    places = f"kTables.{stem}_places" if order is not None else "nullptr"
    entries.append(f'    {{"{name}", kTables.{stem}_bytes, kTables.{stem}_starts, {places}, '
                   f'kTables.by_first_byte[{index}]}}')

out.write_text(f"""// Generated by scripts/make-wordlists.py from the BIP-39 wordlists that
// Debian's python3-mnemonic ships, and Czech and Portuguese from the npm
// package bip39, checked against @scure/bip39 (MIT licences, see NOTICES).
// Do not edit.
#include <cstdint>

#include "cmd/getmnem/examine/wordlists.h"

namespace getmnem::wordlists {{
namespace {{

struct Tables {{
{chr(10).join(members)}
}};

constexpr Tables kTables = {{
{chr(10).join(values)}
}};

}}  // namespace

const std::array<List, kLists> kAll = {{{{
{",{}".format(chr(10)).join(entries)}}}}};

const std::uint8_t* const kMaybe = kTables.maybe;
const std::uint16_t* const kEnglishSlots = kTables.english_slots;
const std::uint64_t* const kEnglishKeys = kTables.english_keys;

static_assert(kLongestWord == {longest}, "the longest word of any list, in characters");
static_assert(kMaybeBits == {BLOOM_BITS} && kMaybeProbes == {BLOOM_PROBES}, "the filter's shape");
static_assert(kEnglishSlotBits == {ENGLISH_SLOT_BITS} && kEnglishLongest == {ENGLISH_LONGEST} &&
              kEnglishMultiplier == 0x{ENGLISH_MULTIPLIER:X}U, "the English table's shape");

}}  // namespace getmnem::wordlists
""", encoding="utf-8")
print(f"wrote {out}", file=sys.stderr)
