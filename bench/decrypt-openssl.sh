#!/bin/sh
# What a user would otherwise run: coreutils base64 and the openssl command
# line.  decrypt-openssl.sh PASS_PHRASE ENCRYPTED_MNEMONIC
set -eu
digest=$(printf %s "$1" | openssl dgst -md5 -r | cut -c1-32)
key=$(printf %s "$digest" | od -An -v -tx1 | tr -d ' \n')
iv=$(printf %s "$2" | tr -- '-_' '+/' | base64 -d | head -c 16 | od -An -v -tx1 | tr -d ' \n')
printf %s "$2" | tr -- '-_' '+/' | base64 -d | tail -c +17 |
  openssl enc -d -aes-256-cfb -K "$key" -iv "$iv" -nosalt
echo
