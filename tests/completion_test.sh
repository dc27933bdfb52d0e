#!/usr/bin/env bash
# The bash completion, sourced as bash-completion sources it, offers the
# options, --each-line only after --check, file names after --pass-file=,
# and nothing for a pass phrase.
#   completion_test.sh COMPLETION_FILE SOURCE_DIR
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -r /usr/share/bash-completion/bash_completion ] ||
  fail "bash-completion is missing: apt-get install bash-completion (make test installs it)"
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$1"
cd "$2" || fail "no folder $2"

# What a Tab after WORDS... offers, as bash splits them (COMP_WORDBREAKS
# makes "--pass-file=ex" three words).
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_LINE=${COMP_LINE// = /=}  # as typed: no blank around the =
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _getmnem getmnem "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@")
  [ "$got" = "$want" ] || fail "getmnem ${*:2}<Tab> offers '$got', not '$want'"
}

expect "--check --help --no-mend --pass-file= --stdin --version" getmnem --
expect "--check --pass-file= --stdin" getmnem --no-mend --
expect "--each-line --pass-file= --stdin" getmnem --no-mend --check --
expect "--each-line --pass-file= --stdin" getmnem --check --
expect "--pass-file= --stdin" getmnem --check --each-line --
expect "examples" getmnem --pass-file = ex
expect "" getmnem --e
expect "" getmnem "a pass phrase" ""
expect "" getmnem "a pass phrase" --
echo "completion offers what it must"
