#!/usr/bin/env bash
# The man page renders cleanly, and the usage text, the README and the man
# page give the same synopsis.
#   docs_test.sh GETMNEM_BINARY README.md getmnem.1
set -euo pipefail
binary=$1 readme=$2 manpage=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in groff sed grep; do
  command -v "$tool" >/dev/null || fail "$tool is missing (make test installs it as root: package groff-base)"
done

warnings=$(groff -t -ww -man -z "$manpage" 2>&1)
[ -z "$warnings" ] || fail "groff warnings: $warnings"

squeeze() { sed -E 's/^[[:space:]]+//; s/[[:space:]]+/ /g; s/[[:space:]]+$//' | grep -v '^$'; }

# The synopsis lines of the usage text, without the "usage:" label.
usage=$("$binary" --help | sed -n '/^usage:/,/^$/p' | sed 's/^usage://' | squeeze)
[ "$(printf '%s\n' "$usage" | wc -l)" -ge 2 ] || fail "usage text too short: $usage"

# The man page's SYNOPSIS section as rendered.
man_synopsis=$(groff -t -man -Tascii -P-cbou "$manpage" 2>/dev/null |
  sed -n '/^SYNOPSIS/,/^[A-Z]/p' | sed '1d;$d' | squeeze)
[ "$usage" = "$man_synopsis" ] || fail "man page synopsis differs:
$man_synopsis
--- usage text:
$usage"

while IFS= read -r line; do
  grep -qxF "$line" <(squeeze < "$readme") || fail "README lacks synopsis line: $line"
done <<< "$usage"
echo "docs agree"
