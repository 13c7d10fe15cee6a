# What the harness self-checks share, sourced with their arguments: HARNESS, the harness to
# check, and WORKDIR, a directory of their own, made empty here; fail() counts a failed check,
# and end_selftest ends with the verdict.
set -uo pipefail
harness="$1"
work="$2"
rm -rf -- "$work" && mkdir -p -- "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

end_selftest() {
  ((failures == 0)) && echo "all harness checks passed"
  exit $((failures > 0))
}
