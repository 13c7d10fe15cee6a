#!/usr/bin/env bash
# Makes the release zip of a Windows build tree with CPack and checks it as a user would get it:
#   - exactly Hovlark.exe, README.txt and LICENSE.txt, at the top (no folder), all with one
#     fixed time;
#   - unpacked with unzip into an empty folder: the same three files, the program identical to
#     the one the build made;
#   - README.txt: UTF-8 with a byte order mark and CR LF line ends, the version on its first
#     line, the Chinese part before the English one, both explaining "设置失败！";
#   - LICENSE.txt: the licence at the root of the source tree, with CR LF line ends.
# Then it makes a fresh Wine prefix, with nothing installed or run in it, for the test that starts
# the unpacked program (package_tests.cmake): a copy of HOVLARK_WINE_TEMPLATE when that is set.
#
# Usage: check_zip.sh BUILD_TREE ZIP_NAME VERSION WORK_DIR
#   BUILD_TREE  the build tree (CPackConfig.cmake and Hovlark.exe)
#   ZIP_NAME    the package's file name, e.g. hovlark-1.0.0-windows-x86.zip
#   WORK_DIR    emptied first; gets packages/, unpacked/ and wineprefix/
# Environment: CPACK (the cpack to run, default cpack); HOVLARK_WINE_TEMPLATE (the prefix to copy;
# without it the prefix is made with wineboot).
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BUILD_TREE ZIP_NAME VERSION WORK_DIR" >&2
  exit 2
fi
tree=$(realpath -e -- "$1")
name=$2
version=$3
work=$(realpath -m -- "$4")
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

for tool in unzip python3 "${CPACK:-cpack}"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh)" >&2; exit 2; }
done

rm -rf -- "$work"
mkdir -p -- "$work/unpacked"

echo "--- cpack"
"${CPACK:-cpack}" --config "$tree/CPackConfig.cmake" -B "$work/packages"
zip="$work/packages/$name"
[ -f "$zip" ] || { echo "FAIL: cpack wrote no $name; it wrote: $(ls "$work/packages")" >&2; exit 1; }

echo "--- the archive"
python3 - "$zip" <<'PY'
import sys, zipfile

with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
names = sorted(i.filename for i in infos)
want = ["Hovlark.exe", "LICENSE.txt", "README.txt"]
if names != want:
    sys.exit(f"FAIL: members of the zip\n      expected: {want}\n      got:      {names}")
times = {i.date_time for i in infos}
if len(times) != 1:
    sys.exit(f"FAIL: the members carry different times: {sorted(times)}")
print(f"ok: {', '.join(names)}, all dated {times.pop()}")
PY

echo "--- unpacked into an empty folder"
unzip -q "$zip" -d "$work/unpacked"
got=$(cd "$work/unpacked" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
if [ "$got" != "Hovlark.exe LICENSE.txt README.txt " ]; then
  echo "FAIL: unpacked folder holds: $got" >&2
  exit 1
fi
if ! cmp -s "$work/unpacked/Hovlark.exe" "$tree/Hovlark.exe"; then
  echo "FAIL: the Hovlark.exe in the zip is not the one in $tree" >&2
  exit 1
fi
echo "ok: Hovlark.exe LICENSE.txt README.txt; the program is the build's own"

python3 - "$work/unpacked" "$version" "$source_dir/LICENSE" <<'PY'
import sys

folder, version, licence = sys.argv[1:]
bad = []

def text_file(name):
    data = open(f"{folder}/{name}", "rb").read()
    if b"\n" in data.replace(b"\r\n", b"") or b"\r" in data.replace(b"\r\n", b""):
        bad.append(f"{name}: line ends other than CR LF")
    return data

guide = text_file("README.txt")
if not guide.startswith(b"\xef\xbb\xbf"):
    bad.append("README.txt: no UTF-8 byte order mark")
try:
    text = guide.decode("utf-8-sig")
except UnicodeDecodeError as error:
    bad.append(f"README.txt: not UTF-8: {error}")
    text = ""
first = text.split("\r\n", 1)[0]
if first != f"Hovlark {version}":
    bad.append(f"README.txt: first line\n      expected: Hovlark {version}\n      got:      {first}")
chinese, english = text.find("【中文】"), text.find("[English]")
if not 0 <= chinese < english:
    bad.append("README.txt: expected the Chinese part (【中文】) first, then the English one ([English])")
else:
    for part, body in (("Chinese", text[chinese:english]), ("English", text[english:])):
        for needle in ("设置失败！", "热键" if part == "Chinese" else "hotkey",
                       "管理员" if part == "Chinese" else "administrator"):
            if needle not in body:
                bad.append(f"README.txt: the {part} part does not mention {needle}")

licence_text = text_file("LICENSE.txt")
want = open(licence, "rb").read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
if licence_text != want:
    bad.append(f"LICENSE.txt differs from {licence} (with CR LF line ends)")
elif not licence_text.startswith(b"MIT License"):
    bad.append("LICENSE.txt is not the MIT licence")

for line in bad:
    print("FAIL: " + line, file=sys.stderr)
if bad:
    sys.exit(1)
print("ok: README.txt (UTF-8 with BOM, CR LF, Chinese then English) and LICENSE.txt")
PY

echo "--- a fresh Wine prefix"
template=()
[[ -z "${HOVLARK_WINE_TEMPLATE:-}" ]] || template=(--template "$HOVLARK_WINE_TEMPLATE")
bash "$source_dir/scripts/wine-harness.sh" --prepare --prefix "$work/wineprefix" "${template[@]}"
