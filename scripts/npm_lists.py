"""The Czech and Portuguese BIP-39 lists, which python3-mnemonic does not
ship, for the word list generator and the fixture generators: from the npm
package bip39, each checked against the same list of @scure/bip39. Both
packages (pinned) are fetched with npm pack, unless NPM_LISTS_DIR names a
directory that holds them unpacked, as bip39/ and scure-bip39/."""
import functools
import json
import os
import pathlib
import re
import subprocess
import tarfile
import tempfile
import unicodedata

PACKAGES = {"bip39": "bip39@3.1.2", "scure-bip39": "@scure/bip39@2.4.0"}


@functools.cache
def _unpacked(name: str) -> pathlib.Path:
    if os.environ.get("NPM_LISTS_DIR"):
        return pathlib.Path(os.environ["NPM_LISTS_DIR"]) / name / "package"
    where = pathlib.Path(tempfile.mkdtemp())
    tgz = subprocess.run(["npm", "pack", "--silent", PACKAGES[name]], cwd=where, check=True, capture_output=True,
                         text=True).stdout.strip().splitlines()[-1]
    with tarfile.open(where / tgz) as archive:
        names = archive.getnames()
        assert all(not n.startswith("/") and ".." not in n.split("/") for n in names), names
        archive.extractall(where / name)
    return where / name / "package"


@functools.cache
def words(stem: str) -> tuple:
    """The list `stem` of bip39, once @scure/bip39 is seen to hold the same."""
    theirs = json.loads((_unpacked("bip39") / "src/wordlists" / f"{stem}.json").read_text(encoding="utf-8"))
    module = (_unpacked("scure-bip39") / "wordlists" / f"{stem}.js").read_text(encoding="utf-8")
    scure = re.search(r"`([^`]*)`", module).group(1).split("\n")
    if [unicodedata.normalize("NFKD", w) for w in theirs] != [unicodedata.normalize("NFKD", w) for w in scure]:
        raise SystemExit(f"{stem}: bip39 and @scure/bip39 disagree")
    return tuple(theirs)


def mnemonic(stem: str):
    """python3-mnemonic's Mnemonic, working on the npm list `stem`."""
    from mnemonic import Mnemonic
    m = Mnemonic("english")
    m.wordlist = list(words(stem))
    # Its separator test looks the words up among the lists it ships.
    m.detect_language = lambda _: stem
    return m
