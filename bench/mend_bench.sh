#!/usr/bin/env bash
# What the two searches cost. The mend: the whole run of `getmnem --check
# --stdin` on a 24-word record that lost one character (every text one slip
# away is tried), against the same run on the whole record, and the cost a
# try against a python3 script that tries the same texts (bench/mend.py:
# python3 `cryptography`, a cipher object a try, python3-mnemonic). The
# pass phrase search: the run with a 30-character pass phrase two slips
# from the right one (every variant tried, none opens), against the whole
# record's, and a variant against bench/pass_slips.py. The records are
# made here with python3 `cryptography` and `mnemonic`.
# Prints a Markdown table; fails when either search costs more than 15
# whole-record checks, a mend's try is not at least 100 times the script's
# speed, or a variant 30 times.
#
#   bench/mend_bench.sh [GETMNEM_BINARY]      (default build/getmnem)
set -euo pipefail
cd "$(dirname "$0")/.."

getmnem=${1:-build/getmnem}
RUNS=${RUNS:-101}
# The packaged interpreter, which has the packages BENCH_PACKAGES installs.
python=${PYTHON3:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pass='a slip of the pen'
"$python" - "$pass" "$work" <<'PY'
import base64, hashlib, random, sys
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from mnemonic import Mnemonic
rng = random.Random(41)
pass_phrase, work = sys.argv[1], sys.argv[2]
phrase = Mnemonic("english").to_mnemonic(rng.randbytes(32))
iv = rng.randbytes(16)
key = hashlib.md5(pass_phrase.encode()).hexdigest().encode()
enc = Cipher(algorithms.AES(key), modes.CFB(iv)).encryptor()
text = base64.urlsafe_b64encode(iv + enc.update(phrase.encode()) + enc.finalize()).decode()
open(f"{work}/whole", "w").write(text)
open(f"{work}/lost", "w").write(text[:100] + text[101:])   # one character lost
open(f"{work}/phrase", "w").write(phrase)
PY

for record in whole lost; do
  printf '%s\n%s\n' "$pass" "$(cat "$work/$record")" > "$work/$record.in"
done
# 30 characters, two slips from the pass phrase: the whole search, no find.
wrong='a slip of the pen, twice over!'
printf '%s\n%s\n' "$wrong" "$(cat "$work/whole")" > "$work/wrong.in"
cp "$work/wrong.in" "$work/unsought.in"
status=0
"$getmnem" --check --stdin < "$work/lost.in" 2> "$work/said" || status=$?
[ "$status" = 4 ] || { echo "the lost character was not mended (status $status): $(cat "$work/said")" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: > "$work/wall.whole"
: > "$work/wall.lost"
: > "$work/wall.wrong"
: > "$work/wall.unsought"
for ((r = 0; r < RUNS; r++)); do
  for record in whole lost wrong unsought; do
    # The same wrong pass phrase with no search at all, to take the
    # searches' cost apart from the rest of the run.
    option=()
    [ "$record" = unsought ] && option=(--no-mend)
    t0=$EPOCHREALTIME
    "$getmnem" "${option[@]}" --check --stdin < "$work/$record.in" > /dev/null 2>&1 || true
    t1=$EPOCHREALTIME
    echo "$t0 $t1" | awk '{ printf "%.1f\n", ($2 - $1) * 1e6 }' >> "$work/wall.$record"
  done
done
whole=$(median < "$work/wall.whole")
lost=$(median < "$work/wall.lost")
wrong_wall=$(median < "$work/wall.wrong")
unsought=$(median < "$work/wall.unsought")

read -r _ found _ tried _ seconds < <("$python" -W ignore bench/mend.py "$pass" "$(cat "$work/lost")")
[ "$found" = 1 ] || { echo "the script found $found mends" >&2; exit 1; }
read -r _ _ _ variants _ variant_seconds < <("$python" -W ignore bench/pass_slips.py "$wrong" "$(cat "$work/whole")")

awk -v whole="$whole" -v lost="$lost" -v tried="$tried" -v seconds="$seconds" -v wrong="$wrong_wall" \
    -v variants="$variants" -v variant_seconds="$variant_seconds" -v unsought="$unsought" 'BEGIN {
  checks = lost / whole
  ours = (lost - whole) * 1000 / tried           # ns a try, beyond the whole-record run
  if (ours < 1) ours = 1
  theirs = seconds * 1e9 / tried
  printf "| what | figure |\n|---|---:|\n"
  printf "| whole-record check, median wall (µs) | %.1f |\n", whole
  printf "| mend of a lost character, median wall (µs) | %.1f |\n", lost
  printf "| the mend in whole-record checks (at most 15) | %.2f |\n", checks
  printf "| texts tried | %d |\n", tried
  printf "| getmnem, ns a try | %.1f |\n", ours
  printf "| python3 script, ns a try | %.1f |\n", theirs
  printf "| speed-up a try (at least 100) | %.0fx |\n", theirs / ours
  slips = wrong / whole
  # Both searches run on a wrong pass phrase: the one of the record (about
  # what the mend above cost) and the one of the pass phrase.
  mine = (wrong - unsought - (lost - whole)) * 1000 / variants
  if (mine < 1) mine = 1
  script = variant_seconds * 1e9 / variants
  printf "| pass phrase search, 30 characters, median wall (µs) | %.1f |\n", wrong
  printf "| the search in whole-record checks (at most 15) | %.2f |\n", slips
  printf "| pass phrases tried | %d |\n", variants
  printf "| getmnem, ns a pass phrase | %.1f |\n", mine
  printf "| python3 script, ns a pass phrase | %.1f |\n", script
  printf "| speed-up a pass phrase (at least 30) | %.0fx |\n", script / mine
  if (checks > 15 || theirs / ours < 100 || slips > 15 || script / mine < 30) exit 1
}'
echo
echo "$(nproc) cores, $(uname -m); RUNS=$RUNS; $(date -u +%Y-%m-%d)"
