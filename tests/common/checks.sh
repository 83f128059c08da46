# Sourced by the tests written as shell scripts (SCRIPT SOURCE_DIR
# BUILD_DIR): `src`, `build`, a scratch folder `work` removed at the end,
# `fail WHAT` counting a failed check, and `finish` reporting the count
# as the exit status.
set -uo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
  fi
  echo "all passed"
}
