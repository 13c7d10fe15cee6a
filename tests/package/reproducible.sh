#!/usr/bin/env bash
# Builds every release package twice from this source tree, in two different directories and
# under two different umasks, and requires the same bytes: the programs themselves and every
# package (scripts/package.sh, which also writes SHA256SUMS). Prints each package's size and
# hash from both builds.
#
# Usage: reproducible.sh WORK_DIR     (emptied first; both builds go below it)
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 WORK_DIR" >&2
  exit 2
fi
work=$(realpath -m -- "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# Different lengths, so that a build path anywhere in the output would shift bytes too.
first=$work/one
second=$work/the-second-build
rm -rf -- "$first" "$second"

(umask 022 && "$source_dir/scripts/package.sh" --no-setup --build-root "$first/build" --dist "$first/dist")
(umask 002 && "$source_dir/scripts/package.sh" --no-setup --build-root "$second/build" --dist "$second/dist")

failures=0
echo "=== the programs"
for program in windows-x86/Hovlark.exe windows-x64/Hovlark.exe linux/hovlark; do
  [ -e "$first/build/$program" ] || [ -e "$second/build/$program" ] || continue
  a=$(sha256sum <"$first/build/$program" | cut -d' ' -f1)
  b=$(sha256sum <"$second/build/$program" | cut -d' ' -f1)
  printf '%-26s %s\n%-26s %s\n' "$program" "$a" "" "$b"
  if [ "$a" != "$b" ]; then
    echo "FAIL: $program differs between the two builds; first differing bytes:" >&2
    cmp -l "$first/build/$program" "$second/build/$program" | head -5 >&2 || true
    failures=$((failures + 1))
  fi
done

echo "=== the packages"
(cd "$first/dist" && for f in *; do printf '%10s bytes  %s\n' "$(stat -c %s "$f")" "$f"; done)
echo "--- first build";  cat "$first/dist/SHA256SUMS"
echo "--- second build"; cat "$second/dist/SHA256SUMS"
if [ ! -s "$first/dist/SHA256SUMS" ]; then
  echo "FAIL: no packages" >&2
  failures=$((failures + 1))
elif ! diff -u "$first/dist/SHA256SUMS" "$second/dist/SHA256SUMS"; then
  echo "FAIL: the packages differ between the two builds" >&2
  failures=$((failures + 1))
fi
# SHA256SUMS itself must describe what lies beside it.
(cd "$first/dist" && sha256sum --check --quiet SHA256SUMS) || failures=$((failures + 1))

[ "$failures" -eq 0 ] || exit 1
echo "both builds gave the same bytes"
