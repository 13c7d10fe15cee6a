#!/usr/bin/env bash
# Checks the resources built into Hovlark.exe, reading them back from the executable:
#   - icon group 1 alone, with its three images (32x32 2 colours, 32x32 16 colours,
#     16x16 16 colours, in that order), each with a transparency mask, all language-neutral;
#   - the version block (language 0x0804): fixed part, the one string table "080404B0"
#     with its six strings in order, and the Translation value;
#   - the manifest: well-formed, Common Controls 6, Per-Monitor V2 DPI awareness, asInvoker,
#     the supported systems from Windows 7 to Windows 10/11;
#   - the imports: system DLLs only, no MinGW runtime DLL left to ship beside the program.
#
# Usage: check_resources.sh EXE [COMPANY_NAME]
#   COMPANY_NAME  the maker's name expected as CompanyName (CMake passes HOVLARK_MAKER_NAME);
#                 without it, CompanyName only has to be non-empty.
#   OBJDUMP       environment: the MinGW objdump to read the imports with (found on PATH if unset).
#   HOVLARK_VERSION_FIXED, HOVLARK_VERSION_TEXT
#                 environment: the version expected in the fixed part ("1,0,0,0") and in the
#                 FileVersion and ProductVersion strings ("1.00"); these two are the defaults.
# Needs wrestool and icotool (icoutils) and python3. Every failure says what was expected and
# what came; the exit status is 0 when all checks pass.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 EXE [COMPANY_NAME]" >&2
  exit 2
fi
exe=$1
company=${2-}
company_given=0
[ $# -eq 2 ] && company_given=1

if [ ! -f "$exe" ]; then
  echo "FAIL: no executable at '$exe'" >&2
  exit 1
fi

if [ -z "${OBJDUMP:-}" ]; then
  for candidate in x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump; do
    if command -v "$candidate" >/dev/null; then OBJDUMP=$candidate; break; fi
  done
fi
for tool in wrestool icotool python3 "${OBJDUMP:-x86_64-w64-mingw32-objdump}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: '$tool' is not installed (scripts/setup.sh installs it)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  shift
  for line in "$@"; do printf '      %s\n' "$line" >&2; done
  failures=$((failures + 1))
}
pass() { printf 'ok: %s\n' "$1"; }

# --- The resource directory ----------------------------------------------------------------

if ! wrestool --list "$exe" >"$work/list" 2>"$work/list.err"; then
  fail "wrestool cannot list the resources of $exe" "$(cat "$work/list.err")"
  exit 1
fi

# Lines look like: --type=14 --name=1 --language=0 [type=group_icon offset=0x... size=48]
resources() { # TYPE -> "name language" per resource of that type
  sed -n "s/^--type=$1 --name=\([^ ]*\) --language=\([^ ]*\) .*/\1 \2/p" "$work/list"
}

groups=$(resources 14)
if [ "$(printf '%s\n' "$groups" | cut -d' ' -f1 | tr '\n' ' ')" = "1 " ]; then
  pass "one icon group, named 1"
else
  fail "icon groups" "expected: exactly one, named 1" "got:      $(printf '%s' "$groups" | cut -d' ' -f1 | tr '\n' ' ')"
fi

for type in 3 14; do
  while read -r name lang; do
    [ -z "$name" ] && continue
    if [ "$lang" != 0 ]; then
      fail "language of icon resource type $type name $name" "expected: 0 (neutral)" "got:      $lang"
    fi
  done <<<"$(resources $type)"
done
icon_count=$(resources 3 | grep -c .)
if [ "$icon_count" -eq 3 ]; then
  pass "three icon images, all language-neutral"
else
  fail "number of icon images (RT_ICON)" "expected: 3" "got:      $icon_count"
fi

versions=$(resources 16)
if [ "$versions" = "1 2052" ]; then
  pass "one version block, language 0x0804"
else
  fail "version block" "expected: one, name 1, language 2052 (0x0804)" "got:      $(printf '%s' "$versions" | tr '\n' ';')"
fi

manifests=$(resources 24)
if [ "$(printf '%s\n' "$manifests" | cut -d' ' -f1 | tr '\n' ' ')" = "1 " ]; then
  pass "one manifest, id 1"
else
  fail "manifest (RT_MANIFEST)" "expected: exactly one, id 1" "got:      $(printf '%s' "$manifests" | tr '\n' ';')"
fi

# --- The icon ------------------------------------------------------------------------------

if wrestool --extract --type=14 --name=1 --output="$work/icon.ico" "$exe" 2>"$work/err" &&
  [ -s "$work/icon.ico" ]; then
  icotool --list "$work/icon.ico" >"$work/icon.list" 2>"$work/err" || fail "icotool cannot read icon group 1" "$(cat "$work/err")"
  expected_icons=$'--icon --index=1 --width=32 --height=32 --bit-depth=1 --palette-size=2
--icon --index=2 --width=32 --height=32 --bit-depth=4 --palette-size=16
--icon --index=3 --width=16 --height=16 --bit-depth=4 --palette-size=16'
  if [ "$(cat "$work/icon.list")" = "$expected_icons" ]; then
    pass "icon group 1: 32x32 1 bpp, 32x32 4 bpp, 16x16 4 bpp"
  else
    mapfile -t want_lines <<<"$expected_icons"
    mapfile -t got_lines <"$work/icon.list"
    fail "images of icon group 1 (icotool --list)" "expected:" "${want_lines[@]/#/  }" "got:" "${got_lines[@]/#/  }"
  fi
  mkdir "$work/png"
  if icotool --extract --output="$work/png" "$work/icon.ico" 2>"$work/err" &&
    [ "$(find "$work/png" -name '*.png' | wc -l)" -eq 3 ]; then
    pass "icotool decodes all three images"
  else
    fail "decoding icon group 1 (icotool --extract)" "expected: 3 images" "got:      $(find "$work/png" -name '*.png' | wc -l) $(cat "$work/err")"
  fi
  # The directory above is only what the group claims: check each image's own bitmap header
  # against it, and that each has a mask with both transparent and opaque pixels.
  python3 - "$work/icon.ico" <<'PY' || failures=$((failures + 1))
import struct, sys

data = open(sys.argv[1], "rb").read()
expected = [(32, 32, 1), (32, 32, 4), (16, 16, 4)]
bad = []
_, _, count = struct.unpack_from("<HHH", data, 0)
for i in range(min(count, len(expected))):
    w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
    header = struct.unpack_from("<IiiHHI", data, offset)
    hsize, dib_w, dib_h, dib_planes, dib_bits, compression = header
    want_w, want_h, want_bits = expected[i]
    got = (hsize, dib_w, dib_h, dib_planes, dib_bits, compression)
    want = (40, want_w, 2 * want_h, 1, want_bits, 0)
    if got != want:
        bad.append(f"image {i + 1} bitmap header (size, width, 2*height, planes, bpp, compression):"
                   f" expected {want}, got {got}")
        continue
    stride = lambda bpp: ((want_w * bpp + 31) // 32) * 4
    start = offset + hsize + 4 * (1 << want_bits)
    mask_start = start + stride(want_bits) * want_h
    mask_end = mask_start + stride(1) * want_h
    if mask_end > offset + size:
        bad.append(f"image {i + 1}: {size} bytes, too short for its mask (needs {mask_end - offset})")
        continue
    bits_set = 0
    for row in range(want_h):
        line = data[mask_start + row * stride(1): mask_start + row * stride(1) + stride(1)]
        value = int.from_bytes(line, "big") >> (stride(1) * 8 - want_w)
        bits_set += bin(value).count("1")
    if not 0 < bits_set < want_w * want_h:
        bad.append(f"image {i + 1} AND mask: expected some transparent and some opaque pixels,"
                   f" got {bits_set} transparent of {want_w * want_h}")
for line in bad:
    print("FAIL: " + line, file=sys.stderr)
if not bad:
    print("ok: icon images carry matching bitmap headers and transparency masks")
sys.exit(1 if bad else 0)
PY
else
  fail "extracting icon group 1 (wrestool --extract --type=14 --name=1)" "expected: an .ico" "got:      $(cat "$work/err")"
fi

# --- The version block ---------------------------------------------------------------------

if wrestool --extract --raw --type=16 --name=1 --output="$work/version.bin" "$exe" 2>"$work/err" &&
  [ -s "$work/version.bin" ]; then
  python3 - "$work/version.bin" "$company_given" "$company" \
    "${HOVLARK_VERSION_FIXED:-1,0,0,0}" "${HOVLARK_VERSION_TEXT:-1.00}" <<'PY' || failures=$((failures + 1))
import struct, sys

data = open(sys.argv[1], "rb").read()
company_given = sys.argv[2] == "1"
company = sys.argv[3]
version = [int(n) for n in sys.argv[4].split(",")]
version_ms = version[0] << 16 | version[1]
version_ls = version[2] << 16 | version[3]
version_text = sys.argv[5]
bad = []


def fail(what, expected, got):
    bad.append(f"{what}\n      expected: {expected}\n      got:      {got}")


def align4(n):
    return (n + 3) & ~3


def parse(off, end):
    """One VS_VERSIONINFO-style node: (key, type, value length field, value bytes, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, off)
    node_end = off + length
    if length < 6 or node_end > end:
        raise ValueError(f"node at 0x{off:x} claims {length} bytes, {end - off} left")
    pos = off + 6
    key_end = pos
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= node_end:
            raise ValueError(f"unterminated key at 0x{off:x}")
    key = data[pos:key_end].decode("utf-16-le")
    pos = align4(key_end + 2)
    # Text values count UTF-16 units, binary ones bytes.
    size = value_length * 2 if kind == 1 else value_length
    value = data[pos:pos + size]
    if pos + size > node_end:
        raise ValueError(f"value of '{key}' runs past its node")
    pos = align4(pos + size)
    children = []
    while pos < node_end:
        child = parse(pos, node_end)
        children.append(child)
        pos = align4(child[5])
    return key, kind, value_length, value, children, node_end


try:
    root = parse(0, len(data))
except (ValueError, struct.error, UnicodeDecodeError) as error:
    print(f"FAIL: the version block does not parse: {error}", file=sys.stderr)
    sys.exit(1)

key, kind, value_length, fixed, children, _ = root
if key != "VS_VERSION_INFO" or value_length != 52:
    fail("version block root", "VS_VERSION_INFO with a 52-byte fixed part", f"{key!r} with {value_length} bytes")
else:
    names = ["signature", "structure version", "file version MS", "file version LS",
             "product version MS", "product version LS", "file flags mask", "file flags",
             "file OS", "file type", "file subtype", "file date MS", "file date LS"]
    want = [0xFEEF04BD, 0x00010000, version_ms, version_ls, version_ms, version_ls,
            0x3F, 0, 0x4, 0x1, 0, 0, 0]
    got = struct.unpack("<13I", fixed)
    for name, w, g in zip(names, want, got):
        if w != g:
            fail(f"fixed part: {name}", f"0x{w:08X}", f"0x{g:08X}")

blocks = [c[0] for c in children]
if blocks != ["StringFileInfo", "VarFileInfo"]:
    fail("blocks of the version block", ["StringFileInfo", "VarFileInfo"], blocks)

expected_strings = [
    ("CompanyName", company if company_given else None),
    ("ProductName", "Hovlark"),
    ("FileVersion", version_text),
    ("ProductVersion", version_text),
    ("InternalName", "Hovlark"),
    ("OriginalFilename", "Hovlark.exe"),
]
for block in children:
    if block[0] == "StringFileInfo":
        tables = [t[0] for t in block[4]]
        if tables != ["080404B0"]:
            fail("string tables", ["080404B0"], tables)
            continue
        strings = block[4][0][4]
        keys = [s[0] for s in strings]
        if keys != [k for k, _ in expected_strings]:
            fail("string names, in order", [k for k, _ in expected_strings], keys)
        for (name, want), s in zip(expected_strings, strings):
            _, s_kind, s_len, s_value, _, _ = s
            if s_kind != 1:
                fail(f"{name}: type", "1 (text, UTF-16)", s_kind)
                continue
            text = s_value.decode("utf-16-le", errors="replace")
            if not text.endswith("\0") or "\0" in text[:-1]:
                fail(f"{name}: value length ({s_len} UTF-16 units)", "the text and one terminating NUL", repr(text))
            text = text.rstrip("\0")
            if name != s[0]:
                continue
            if want is None:
                if not text:
                    fail(name, "a non-empty maker's name", repr(text))
            elif text != want:
                fail(name, repr(want), repr(text))
    elif block[0] == "VarFileInfo":
        var = [(v[0], v[3]) for v in block[4]]
        want = [("Translation", struct.pack("<HH", 0x0804, 1200))]
        if var != want:
            fail("VarFileInfo", "Translation = 0x0804, 1200",
                 ", ".join(f"{k} = {v.hex(' ')}" for k, v in var) or "nothing")

for line in bad:
    print("FAIL: " + line, file=sys.stderr)
if not bad:
    print(f"ok: version block: fixed versions {'.'.join(map(str, version))}, "
          f"table 080404B0 with the six strings ({version_text}), Translation 0x0804/1200")
sys.exit(1 if bad else 0)
PY
else
  fail "extracting the version block (wrestool --extract --raw --type=16 --name=1)" "expected: its bytes" "got:      $(cat "$work/err")"
fi

# --- The manifest --------------------------------------------------------------------------

if wrestool --extract --raw --type=24 --name=1 --output="$work/manifest.xml" "$exe" 2>"$work/err" &&
  [ -s "$work/manifest.xml" ]; then
  python3 - "$work/manifest.xml" <<'PY' || failures=$((failures + 1))
import sys
import xml.etree.ElementTree as ET

ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WS2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WS2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
bad = []


def fail(what, expected, got):
    bad.append(f"{what}\n      expected: {expected}\n      got:      {got}")


try:
    # A manifest that does not parse stops the program from starting at all.
    root = ET.parse(sys.argv[1]).getroot()
except ET.ParseError as error:
    print(f"FAIL: the manifest is not well-formed XML: {error}", file=sys.stderr)
    sys.exit(1)

if root.tag != ASM1 + "assembly" or root.get("manifestVersion") != "1.0":
    fail("manifest root", "assembly (asm.v1), manifestVersion 1.0", f"{root.tag} {root.get('manifestVersion')}")

cc6 = {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
       "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df"}
deps = [e.attrib for e in root.findall(f"{ASM1}dependency/{ASM1}dependentAssembly/{ASM1}assemblyIdentity")]
if not any(all(d.get(k) == v for k, v in cc6.items()) for d in deps):
    fail("Common Controls 6 dependency", cc6, deps or "no dependency")

levels = [e.attrib for e in root.iter(ASM3 + "requestedExecutionLevel")]
if [l.get("level") for l in levels] != ["asInvoker"] or levels[0].get("uiAccess", "false") != "false":
    fail("requestedExecutionLevel", "one, level asInvoker, no uiAccess", levels or "none")

settings = root.findall(f"{ASM3}application/{ASM3}windowsSettings")
def setting(tag):
    return [(e.text or "").strip() for s in settings for e in s.findall(tag)]
if setting(WS2016 + "dpiAwareness") != ["PerMonitorV2, PerMonitor"]:
    fail("dpiAwareness (2016 namespace)", ["PerMonitorV2, PerMonitor"], setting(WS2016 + "dpiAwareness"))
if setting(WS2005 + "dpiAware") != ["true/pm"]:
    fail("dpiAware (2005 namespace)", ["true/pm"], setting(WS2005 + "dpiAware"))

oses = [e.get("Id", "").lower() for e in root.findall(f"{COMPAT}compatibility/{COMPAT}application/{COMPAT}supportedOS")]
want_oses = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
missing = [name for guid, name in want_oses.items() if guid not in oses]
if missing or len(oses) != len(want_oses):
    fail("supportedOS", ", ".join(want_oses.values()), f"{oses} (missing: {', '.join(missing) or 'none'})")

for line in bad:
    print("FAIL: " + line, file=sys.stderr)
if not bad:
    print("ok: manifest: Common Controls 6, PerMonitorV2 with fallback, asInvoker, Windows 7 to 10/11")
sys.exit(1 if bad else 0)
PY
else
  fail "extracting the manifest (wrestool --extract --raw --type=24 --name=1)" "expected: its XML" "got:      $(cat "$work/err")"
fi

# --- The imports ---------------------------------------------------------------------------

if "$OBJDUMP" -p "$exe" >"$work/headers" 2>"$work/err"; then
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/headers")
  if ! grep -qix 'kernel32.dll' <<<"$dlls"; then
    fail "imports ($OBJDUMP -p)" "expected: KERNEL32.dll among them" "got:      $(tr '\n' ' ' <<<"$dlls")"
  fi
  unexpected=()
  while read -r dll; do
    [ -z "$dll" ] && continue
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll) ;;
      *) unexpected+=("$dll") ;;
    esac
  done <<<"$dlls"
  if [ ${#unexpected[@]} -eq 0 ]; then
    pass "imports only system DLLs: $(tr '\n' ' ' <<<"$dlls")"
  else
    fail "imported DLLs" \
      "expected: system DLLs only (KERNEL32, USER32, GDI32, COMCTL32, msvcrt or the UCRT api-ms-win-*); the C/C++ runtime linked statically" \
      "got also: ${unexpected[*]}"
  fi
else
  fail "reading the imports ($OBJDUMP -p)" "expected: the PE headers" "got:      $(cat "$work/err")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $exe" >&2
  exit 1
fi
echo "all resource checks passed for $exe"
