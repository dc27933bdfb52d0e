#!/usr/bin/env bash
# Makes the demo sample with the openssl command line alone, independently
# of getmnem: key = the 32 ASCII characters of the lowercase MD5 hex digest
# of the pass phrase, AES-256-CFB128 under a random IV, then URL-safe base64
# of IV || ciphertext. Writes pass-phrase.txt and mnemonic.enc beside itself.
#
#   bash examples/make-sample.sh
set -euo pipefail
cd "$(dirname "$0")"

pass='demo pass phrase, not a real one'
mnemonic='apple river stone candle orbit velvet maple thunder quiet lantern meadow copper'

digest=$(printf %s "$pass" | openssl dgst -md5 -r | cut -c1-32)
key_hex=$(printf %s "$digest" | od -An -v -tx1 | tr -d ' \n')
iv_hex=$(openssl rand -hex 16)
hex_to_bytes() { printf %s "$1" | sed 's/../\\x&/g' | xargs -0 printf '%b'; }

printf %s "$pass" > pass-phrase.txt
{ hex_to_bytes "$iv_hex"
  printf %s "$mnemonic" | openssl enc -aes-256-cfb -K "$key_hex" -iv "$iv_hex" -nosalt
} | openssl base64 -A | tr '+/' '-_' > mnemonic.enc
printf %s "$mnemonic" > mnemonic.txt
