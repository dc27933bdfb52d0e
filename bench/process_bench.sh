#!/usr/bin/env bash
# Whole-process cost of one typical getmnem run (a 24-word phrase, judged;
# the sample, a whole 12-word phrase; a whole 24-word one),
# against a floor (a static-pie C program that only writes a line feed) and
# against what a user would otherwise run (python3 + cryptography, and a
# coreutils base64 + openssl enc pipeline). Prints a Markdown table, each
# figure also as a ratio to the floor:
#  - user-space instructions, from valgrind --tool=callgrind (repeatable
#    whatever else the machine is doing; children of a pipeline summed),
#    also without utils::ZeroDeadStack (the deliberate zeroing of the dead
#    stack, a fixed cost), and those of the phrase check (JudgePhrase);
#  - the median wall time over RUNS interleaved runs;
#  - the median peak RSS over RSS_RUNS runs, from /usr/bin/time.
#
#   bench/process_bench.sh [GETMNEM_BINARY]      (default build/getmnem)
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything runs in one small, fixed environment (glibc scans it at each
# start, so its size shows in the counts).
if [ -z "${PROCESS_BENCH_CLEAN:-}" ]; then
  exec env -i PATH="$PATH" LC_ALL=C PROCESS_BENCH_CLEAN=1 \
    RUNS="${RUNS:-200}" RSS_RUNS="${RSS_RUNS:-31}" bash "$0" "$@"
fi

getmnem=${1:-build/getmnem}
RUNS=${RUNS:-200}
RSS_RUNS=${RSS_RUNS:-31}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 24 English words that no other list holds (as most are), whose checksum is
# wrong, so that the whole phrase check runs; and a whole Japanese phrase,
# measured for getmnem alone. Encrypted by python3 cryptography
# (tests/fixtures/make_fixtures.py).
pass='correct horse battery staple'
text='GzLCjLOMBUgOzMG9YP-XAgeWpG45vR5TihVDBl2o6T9YSddSatM6atgkStt9lkZAkFK9SulFTO696UzZcCGT8P4FaWmfyIcK0rpZx5lnHf_-alKhRahETjR1p4GHePMG2LZfX08eAbgFhlYESIgcnfjotXhkdFZHobXHIwkskMLdLozzXqkidQuYzcBbTIql8-C0bKivepYeuNth1A=='
mnemonic='forward zero pull found color wink merge rib cake render bag orient ring more weather maple nose puppy fork album version leopard plug method'
japanese_pass='日本語の合言葉'
japanese_text='t03I2S26xM8OYsscLR0OnAUMXYbV9ATftTSHrohrUVbUbodX8l6pDk9a6HYKQymcYnwkylFaD4X_89D2jqoYtzgxAuFwdUsGFFar3A29bLPKtvf3gIWaBq-EwdO0eaXKV_2cVl24JwDt2D6iNGHOpB0lqWVbw0T_lVeazqyheU0qWpDD0hFjRKlXMRCAKg8zFL5g-c36gZnsCjPbQsAWBjBJiP4WKD8hUnuA_QYe9XN8e4umqvnhjS0IU7s20g=='

printf '#include <unistd.h>\nint main(void) { return write(1, "\\n", 1) == 1 ? 0 : 1; }\n' > "$work/floor.c"
cc -O2 -static-pie -o "$work/floor" "$work/floor.c"

# The interpreter itself, not a version manager's wrapper script in front.
python=$(python3 -c 'import sys; print(sys.executable)')
"$python" -c 'import cryptography' 2>/dev/null ||
  { echo "python3 has no cryptography package (apt-get install python3-cryptography)" >&2; exit 1; }

# A whole 24-word English phrase (tests/fixtures/cases.h, "twenty-four").
whole_pass='twenty four words'
whole_text='G8vOeA3dInP4EiohmFzm4tiIwx-77EUGvGZm7av5yR5DwstFlA1r5kz8NaGPE6D0Up6bVXkDWoX6nYOLM1F_2JuQrRezu-JoWz6qyFiGcK5j8C-3AvDBnLTq4P1m7yuzq_prIikX832tMtuUbXdkn5KqhnDBNbRMc2rwCJ7RldH5JVOyFW26iGUEGY3u8tJgZqevbmzzTiyOJQI9IozigCQ0lQE9ksU='

names=(floor getmnem python3-cryptography base64+openssl "getmnem, a Japanese phrase"
       "getmnem, the sample (12 whole words)" "getmnem, 24 whole English words")
commands=(
  "$work/floor"
  "$getmnem"
  "$python -W ignore bench/decrypt.py"
  "sh bench/decrypt-openssl.sh"
  "$getmnem"
  "$getmnem"
  "$getmnem"
)
passes=("$pass" "$pass" "$pass" "$pass" "$japanese_pass" "$(cat examples/pass-phrase.txt)" "$whole_pass")
texts=("$text" "$text" "$text" "$text" "$japanese_text" "$(cat examples/mnemonic.enc)" "$whole_text")

# Every candidate must print the mnemonic before it is measured.
for i in 1 2 3; do
  out=$(${commands[$i]} "${passes[$i]}" "${texts[$i]}" 2>/dev/null)
  [ "$out" = "$mnemonic" ] || { echo "${names[$i]} printed the wrong text" >&2; exit 1; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Instructions of every process of command `i`: all of them, without
# ZeroDeadStack, and the phrase check's, as "total lean phrase".
instructions() {
  local i=$1
  shift
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/out.%p" \
    --log-file="$work/cg.%p" "$@" "${passes[$i]}" "${texts[$i]}" > /dev/null 2>&1
  local total zeroing phrase
  total=$(cat "$work"/cg.* | awk '/Collected :/ { sum += $NF } END { print sum }')
  inclusive() {
    for out in "$work"/out.*; do callgrind_annotate --inclusive=yes "$out" 2>/dev/null; done |
      awk -v f="$1" 'index($0, f) { gsub(",", "", $1); sum += $1 } END { print sum + 0 }'
  }
  zeroing=$(inclusive 'utils::ZeroDeadStack()')
  phrase=$(inclusive 'getmnem::JudgePhrase(std::basic_string_view<char, std::char_traits<char> >, std::basic_string_view<char, std::char_traits<char> >) [')
  echo "$total $((total - zeroing)) $phrase"
  rm -f "$work"/cg.* "$work"/out.*
}

declare -A ir lean phrase wall rss
for i in "${!names[@]}"; do
  read -r ir[$i] lean[$i] phrase[$i] < <(instructions "$i" ${commands[$i]})
  : > "$work/wall.$i"
done

# Interleaved, so that a busy moment falls on all candidates alike.
for ((r = 0; r < RUNS; r++)); do
  for i in "${!names[@]}"; do
    t0=$EPOCHREALTIME
    ${commands[$i]} "${passes[$i]}" "${texts[$i]}" > /dev/null 2>&1
    t1=$EPOCHREALTIME
    echo "$t0 $t1" | awk '{ printf "%.1f\n", ($2 - $1) * 1e6 }' >> "$work/wall.$i"
  done
done

for i in "${!names[@]}"; do
  wall[$i]=$(median < "$work/wall.$i")
  rss[$i]=$(for ((r = 0; r < RSS_RUNS; r++)); do
    /usr/bin/time -f %M ${commands[$i]} "${passes[$i]}" "${texts[$i]}" 2>&1 > /dev/null | tail -n 1
  done | median)
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
echo "| command | instructions | vs floor | without stack zeroing | vs floor | phrase check | wall median (µs) | vs floor | peak RSS (KiB) | vs floor |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for i in "${!names[@]}"; do
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "${names[$i]}" \
    "${ir[$i]}" "$(ratio "${ir[$i]}" "${ir[0]}")" \
    "${lean[$i]}" "$(ratio "${lean[$i]}" "${lean[0]}")" "${phrase[$i]}" \
    "${wall[$i]}" "$(ratio "${wall[$i]}" "${wall[0]}")" \
    "${rss[$i]}" "$(ratio "${rss[$i]}" "${rss[0]}")"
done
echo
echo "$(nproc) cores, $(uname -m), $(uname -r); RUNS=$RUNS RSS_RUNS=$RSS_RUNS; $(date -u +%Y-%m-%d)"
