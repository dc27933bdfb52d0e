#!/usr/bin/env bash
# Makes a demo sample with the openssl command line alone, independently of
# getmnem: key = the 32 ASCII characters of the lowercase MD5 hex digest of
# the pass phrase, AES-256-CFB128 under a new random IV, then URL-safe base64
# of IV || ciphertext. Writes three files into DIR: pass-phrase.txt,
# mnemonic.txt and mnemonic.enc.
#
#   bash examples/make-sample.sh DIR        a new sample in DIR
#   bash examples/make-sample.sh --replace  replace the committed sample
#
# The IV is random, so every run gives another mnemonic.enc: the committed
# one is left alone unless --replace asks for it.
set -euo pipefail

case "${1:-}" in
  --replace) out=$(cd "$(dirname "$0")" && pwd) ;;
  "" | -*) echo "usage: $0 DIR | --replace" >&2; exit 2 ;;
  *) out=$1; mkdir -p "$out" ;;
esac

pass='demo pass phrase, not a real one'
# A whole BIP-39 phrase, made by python3-mnemonic (Mnemonic('english').to_mnemonic)
# and checked by it, so that the demo takes the path a real record takes.
mnemonic='arm soccer shoulder grain cement issue trick ridge island glimpse fit chronic'

digest=$(printf %s "$pass" | openssl dgst -md5 -r | cut -c1-32)
key_hex=$(printf %s "$digest" | od -An -v -tx1 | tr -d ' \n')
iv_hex=$(openssl rand -hex 16)
hex_to_bytes() { printf %s "$1" | sed 's/../\\x&/g' | xargs -0 printf '%b'; }

printf %s "$pass" > "$out/pass-phrase.txt"
printf %s "$mnemonic" > "$out/mnemonic.txt"
{ hex_to_bytes "$iv_hex"
  printf %s "$mnemonic" | openssl enc -aes-256-cfb -K "$key_hex" -iv "$iv_hex" -nosalt
} | openssl base64 -A | tr '+/' '-_' > "$out/mnemonic.enc"
echo "wrote $out/pass-phrase.txt, $out/mnemonic.txt and $out/mnemonic.enc" >&2
