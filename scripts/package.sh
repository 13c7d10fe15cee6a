#!/usr/bin/env bash
# Builds the release packages with CPack and writes them, with SHA256SUMS, to dist/:
#   hovlark-<version>-windows-x86.zip, hovlark-<version>-windows-x64.zip
#   hovlark_<version>_amd64.deb            (the native Linux program)
# The packages are reproducible: the same commit gives the same bytes, wherever it is built.
#
#   scripts/package.sh [--build-root DIR] [--dist DIR] [--no-setup]
#     --build-root DIR  where the release presets are built, one tree each (default build/package)
#     --dist DIR        where the packages and SHA256SUMS go (default dist)
#     --no-setup        do not run scripts/setup.sh first
# SOURCE_DATE_EPOCH, the time stored in the packages, is taken from the last commit unless set.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build_root=$source_dir/build/package
dist=$source_dir/dist
setup=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-root) build_root=$(realpath -m -- "${2:?--build-root needs a directory}"); shift 2 ;;
    --dist) dist=$(realpath -m -- "${2:?--dist needs a directory}"); shift 2 ;;
    --no-setup) setup=""; shift ;;
    -h | --help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "$0: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

[ -z "$setup" ] || ./scripts/setup.sh

# Only the packaging step gets SOURCE_DATE_EPOCH: the programs must come out the same without it.
epoch=${SOURCE_DATE_EPOCH:-}
unset SOURCE_DATE_EPOCH
if [ -z "$epoch" ]; then
  epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) || {
    echo "$0: no git history to take the packages' time from; set SOURCE_DATE_EPOCH" >&2
    exit 2
  }
fi

presets=(windows-x86 windows-x64 linux)

mkdir -p -- "$dist"
rm -f -- "$dist"/hovlark-*.zip "$dist"/hovlark_*.deb "$dist/SHA256SUMS"

for preset in "${presets[@]}"; do
  tree=$build_root/$preset
  echo "=== $preset ($tree)"
  # No test programs: only what goes into the package.
  cmake --preset "$preset" -B "$tree" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$tree" -j2
  rm -rf -- "$tree/packages"
  SOURCE_DATE_EPOCH=$epoch cpack --config "$tree/CPackConfig.cmake" -B "$tree/packages" >/dev/null
  found=0
  for package in "$tree"/packages/hovlark[-_]*.zip "$tree"/packages/hovlark[-_]*.deb; do
    [ -f "$package" ] || continue
    cp -- "$package" "$dist/"
    found=1
  done
  [ "$found" = 1 ] || { echo "$0: CPack made no package in $tree/packages" >&2; exit 1; }
done

cd "$dist"
LC_ALL=C sha256sum -- hovlark* >SHA256SUMS
echo "=== $dist (SOURCE_DATE_EPOCH=$epoch)"
for package in hovlark*; do
  printf '%10s bytes  %s\n' "$(stat -c %s -- "$package")" "$package"
done
cat SHA256SUMS
