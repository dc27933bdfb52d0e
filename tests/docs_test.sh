#!/usr/bin/env bash
# The man page renders cleanly; the usage text, the README and the man
# page give the same synopsis; and the binary and the man page give the
# project's version.
#   docs_test.sh GETMNEM_BINARY README.md getmnem.1 VERSION
set -euo pipefail
binary=$1 readme=$2 manpage=$3 expected_version=$4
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

# One version: the binary's and the man page's are the project's.
version=$("$binary" --version)
th=$(sed -n 's/^\.TH GETMNEM 1 [0-9-]* "\(getmnem [^"]*\)".*/\1/p' "$manpage")
[ "$version" = "getmnem $expected_version" ] || fail "--version says '$version', the project 'getmnem $expected_version'"
[ "$th" = "$version" ] || fail "the man page says '$th', --version '$version'"
grep -q '@' <(sed -n 2p "$manpage") && fail "the man page's title line was not filled in: $(sed -n 2p "$manpage")"
echo "docs agree"
