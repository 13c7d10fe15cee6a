#!/usr/bin/env bash
# Makes the Debian package of the native Linux build tree with CPack and checks it from the
# outside:
#   - dpkg-deb --contents: exactly the expected files and directories, owned by root, with the
#     usual modes, all with one fixed time;
#   - its fields: name, version, architecture, and dependencies that dpkg-shlibdeps computed
#     (the C library and GTK 3 among them);
#   - lintian reports no errors (its other findings are shown);
#   - the program, unpacked, loads its libraries: without a display it says so and fails.
#
# Usage: check_deb.sh BUILD_TREE DEB_NAME VERSION WORK_DIR
#   BUILD_TREE  the build tree of the native Linux preset (CPackConfig.cmake)
#   DEB_NAME    the package's file name, e.g. hovlark_1.0.0_amd64.deb
#   WORK_DIR    emptied first; gets packages/ and unpacked/
# Environment: CPACK (the cpack to run, default cpack).
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BUILD_TREE DEB_NAME VERSION WORK_DIR" >&2
  exit 2
fi
tree=$(realpath -e -- "$1")
name=$2
version=$3
work=$(realpath -m -- "$4")

for tool in dpkg-deb lintian appstreamcli "${CPACK:-cpack}"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh)" >&2; exit 2; }
done

rm -rf -- "$work"
mkdir -p -- "$work"
failures=0
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  shift
  for line in "$@"; do printf '      %s\n' "$line" >&2; done
  failures=$((failures + 1))
}

echo "--- cpack"
"${CPACK:-cpack}" --config "$tree/CPackConfig.cmake" -B "$work/packages"
deb="$work/packages/$name"
[ -f "$deb" ] || { echo "FAIL: cpack wrote no $name; it wrote: $(ls "$work/packages")" >&2; exit 1; }

echo "--- dpkg-deb --contents"
dpkg-deb --contents "$deb" | tee "$work/contents"
expected='drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/hovlark
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/hovlark.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/hovlark/
-rw-r--r-- root/root ./usr/share/doc/hovlark/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/hovlark/copyright
drwxr-xr-x root/root ./usr/share/gnome-shell/
drwxr-xr-x root/root ./usr/share/gnome-shell/extensions/
drwxr-xr-x root/root ./usr/share/gnome-shell/extensions/hovlark@hovlark.example/
-rw-r--r-- root/root ./usr/share/gnome-shell/extensions/hovlark@hovlark.example/extension.js
-rw-r--r-- root/root ./usr/share/gnome-shell/extensions/hovlark@hovlark.example/metadata.json
-rw-r--r-- root/root ./usr/share/gnome-shell/extensions/hovlark@hovlark.example/org.hovlark.Shell.xml
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/hovlark.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/hovlark.png
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/hovlark.1.gz
drwxr-xr-x root/root ./usr/share/metainfo/
-rw-r--r-- root/root ./usr/share/metainfo/example.hovlark.hovlark.metainfo.xml'
got=$(awk '{print $1, $2, $6}' "$work/contents" | LC_ALL=C sort -k3)
if [ "$got" = "$expected" ]; then
  echo "ok: exactly the expected files, owned by root, with the usual modes"
else
  fail "contents (mode, owner, path)" "$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") | sed -n 's/^[<>]/&/p' | sed 's/^</missing:   /; s/^>/unexpected:/' | tr '\n' ';')"
fi
times=$(awk '{print $4, $5}' "$work/contents" | sort -u)
if [ "$(printf '%s\n' "$times" | wc -l)" -eq 1 ]; then
  echo "ok: every entry dated $times"
else
  fail "entry times: expected one for all" "$(tr '\n' ';' <<<"$times")"
fi
for size in 16 32; do
  if dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/icons/hicolor/${size}x${size}/apps/hovlark.png" |
    python3 -c 'import struct,sys; d=sys.stdin.buffer.read(); sys.exit(0 if d[:8]==b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", d[16:24])==('"$size,$size"') else 1)'; then
    echo "ok: the ${size}x${size} icon is a ${size}x${size} PNG"
  else
    fail "the ${size}x${size} icon is not a ${size}x${size} PNG"
  fi
done

echo "--- fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = hovlark ] || fail "Package" "expected: hovlark" "got:      $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version" "expected: $version" "got:      $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture" "expected: amd64" "got:      $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libgtk-3-0 libx11-6; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends: no $library (dpkg-shlibdeps computes them)" "got: $depends"
done

echo "--- AppStream"
dpkg-deb -x "$deb" "$work/appstream"
if appstreamcli validate --no-net --pedantic \
    "$work/appstream/usr/share/metainfo/example.hovlark.hovlark.metainfo.xml" | tee "$work/appstream.log"; then
  echo "ok: appstreamcli validates the metainfo"
else
  fail "appstreamcli validate" "$(tr '\n' ';' <"$work/appstream.log")"
fi
# The extension the package ships is the form this Debian's GNOME loads, for this program.
metadata="$work/appstream/usr/share/gnome-shell/extensions/hovlark@hovlark.example/metadata.json"
grep -q '"uuid": "hovlark@hovlark.example"' "$metadata" && grep -q '"43"' "$metadata" ||
  fail "the extension's metadata" "$(tr '\n' ' ' <"$metadata")"

echo "--- lintian"
# Errors fail the check; warnings and notes are shown.
if lintian --fail-on error --display-info "$deb" | tee "$work/lintian"; then
  echo "ok: lintian reports no errors"
else
  fail "lintian reports errors" "$(grep '^E:' "$work/lintian" | tr '\n' ';')"
fi

echo "--- the program, unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$work/unpacked/usr/bin/hovlark" >"$work/run.out" 2>"$work/run.err" </dev/null || status=$?
if grep -q "error while loading shared libraries" "$work/run.err"; then
  fail "the program cannot load its libraries" "$(cat "$work/run.err")"
elif [ "$status" -eq 0 ] || [ ! -s "$work/run.err" ]; then
  fail "without a display the program should say so and fail" "exit code $status, stderr: $(cat "$work/run.err")"
else
  echo "ok: without a display it fails with exit code $status: $(head -1 "$work/run.err")"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed for $name" >&2; exit 1; }
echo "all checks passed for $name"
