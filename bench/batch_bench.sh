#!/usr/bin/env bash
# getmnem --check --each-line against a python3 script that checks the same
# export in one process (bench/check_export.py): records per second of
# both, getmnem's user instructions per record (callgrind: the difference
# between 1,000 and 100 records, over 900), and its peak RSS at 1,000 and at
# 100,000 records (/usr/bin/time).
#
#   bench/batch_bench.sh [GETMNEM_BINARY]      (default build/getmnem)
set -euo pipefail
cd "$(dirname "$0")/.."
getmnem=${1:-build/getmnem}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's python3, which has the packages the Makefile installs.
python=/usr/bin/python3
[ -x "$python" ] || python=$(python3 -c 'import sys; print(sys.executable)')
"$python" -c 'import cryptography, mnemonic' 2>/dev/null ||
  { echo "python3 needs cryptography and mnemonic (apt-get install python3-cryptography python3-mnemonic)" >&2; exit 1; }

pass='one key for the export'
printf '%s\n' "$pass" > "$work/pass"
for n in 100 1000 100000; do "$python" -W ignore bench/make_export.py "$pass" "$n" > "$work/export.$n"; done

seconds() { local t0=$EPOCHREALTIME; "$@" > /dev/null 2>&1 || true; echo "$t0 $EPOCHREALTIME" | awk '{ print $2 - $1 }'; }
ours=$(seconds "$getmnem" --check --each-line --pass-file="$work/pass" < "$work/export.100000")
theirs=$(seconds "$python" -W ignore bench/check_export.py "$pass" < "$work/export.100000")

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/cg" \
    "$getmnem" --check --each-line --pass-file="$work/pass" < "$work/export.$1" > /dev/null 2>&1 || true
  awk '/Collected :/ { print $NF }' "$work/cg"
}
per_record=$(( ($(instructions 1000) - $(instructions 100)) / 900 ))

rss() { /usr/bin/time -f %M "$getmnem" --check --each-line --pass-file="$work/pass" < "$work/export.$1" 2>&1 >/dev/null | tail -n 1; }

echo "| | records per second | vs python3 |"
echo "|---|---:|---:|"
awk -v a="$ours" -v b="$theirs" 'BEGIN {
  printf "| getmnem --check --each-line | %.0f | %.1fx |\n", 100000 / a, b / a
  printf "| python3 cryptography + mnemonic | %.0f | 1.0x |\n", 100000 / b }'
echo
echo "user instructions per record: $per_record; peak RSS: $(rss 1000) KiB at 1,000 records, $(rss 100000) KiB at 100,000"
