#!/usr/bin/env python3
"""Checks the resources built into Hovlark.exe, reading them back from the executable.

- icon group 1 alone, with its three images (32x32 2 colours, 32x32 16 colours, 16x16
  16 colours, in that order), each with a transparency mask, all language-neutral;
- the version block (language 0x0804): fixed part, the one string table "080404B0" with its
  six strings in order, and the Translation value;
- the manifest: well-formed, Common Controls 6, Per-Monitor V2 DPI awareness, asInvoker, the
  supported systems from Windows 7 to Windows 10/11;
- the imports: system DLLs only, no MinGW runtime DLL left to ship beside the program.

Usage: check_resources.py EXE [COMPANY_NAME]
  COMPANY_NAME  the maker's name expected as CompanyName (CMake passes HOVLARK_MAKER_NAME);
                without it, CompanyName only has to be non-empty.
  OBJDUMP       environment: the MinGW objdump to read the imports with (found on PATH if unset).
  HOVLARK_VERSION_FIXED, HOVLARK_VERSION_TEXT
                environment: the version expected in the fixed part ("1,0,0,0") and in the
                FileVersion and ProductVersion strings ("1.00"); these two are the defaults.
Needs wrestool and icotool (icoutils). Every failure says what was expected and what came; the
exit status is 0 when all checks pass.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

failures = []


def fail(what, expected, got):
    failures.append(what)
    print(f"FAIL: {what}\n      expected: {expected}\n      got:      {got}", file=sys.stderr)


def ok(what):
    print(f"ok: {what}")


def run(*command):
    """The command's output as bytes; raises RuntimeError with its error output when it fails."""
    done = subprocess.run(command, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.decode(errors="replace").strip() or f"exit {done.returncode}")
    return done.stdout


def extract(exe, kind, name):
    """The raw bytes of resource type `kind`, name `name`."""
    return run("wrestool", "--extract", "--raw", f"--type={kind}", f"--name={name}", exe)


# --- The resource directory -----------------------------------------------------------------

def check_directory(exe):
    # Lines look like: --type=14 --name=1 --language=0 [type=group_icon offset=0x... size=48]
    listing = run("wrestool", "--list", exe).decode()
    found = re.findall(r"^--type=(\S+) --name=(\S+) --language=(\S+) ", listing, re.M)

    def of(kind):
        return [(name, language) for k, name, language in found if k == kind]

    groups = [name for name, _ in of("14")]
    if groups == ["1"]:
        ok("one icon group, named 1")
    else:
        fail("icon groups", "exactly one, named 1", groups)
    for kind in ("3", "14"):
        for name, language in of(kind):
            if language != "0":
                fail(f"language of icon resource type {kind} name {name}", "0 (neutral)", language)
    if len(of("3")) == 3:
        ok("three icon images, all language-neutral")
    else:
        fail("number of icon images (RT_ICON)", 3, len(of("3")))
    if of("16") == [("1", "2052")]:
        ok("one version block, language 0x0804")
    else:
        fail("version block", "one, name 1, language 2052 (0x0804)", of("16"))
    if [name for name, _ in of("24")] == ["1"]:
        ok("one manifest, id 1")
    else:
        fail("manifest (RT_MANIFEST)", "exactly one, id 1", of("24"))


# --- The icon --------------------------------------------------------------------------------

EXPECTED_ICONS = [(32, 32, 1), (32, 32, 4), (16, 16, 4)]


def check_icon(exe, work):
    ico = os.path.join(work, "icon.ico")
    try:
        with open(ico, "wb") as out:
            out.write(run("wrestool", "--extract", "--type=14", "--name=1", exe))
        listed = run("icotool", "--list", ico).decode().split("\n")
    except RuntimeError as error:
        fail("extracting and listing icon group 1", "an .ico that icotool reads", error)
        return
    want = [f"--icon --index={i + 1} --width={w} --height={h} --bit-depth={b} "
            f"--palette-size={1 << b}" for i, (w, h, b) in enumerate(EXPECTED_ICONS)]
    if [line for line in listed if line] == want:
        ok("icon group 1: 32x32 1 bpp, 32x32 4 bpp, 16x16 4 bpp")
    else:
        fail("images of icon group 1 (icotool --list)", want, listed)
    png = os.path.join(work, "png")
    os.mkdir(png)
    try:
        run("icotool", "--extract", f"--output={png}", ico)
    except RuntimeError as error:
        fail("decoding icon group 1 (icotool --extract)", "3 images", error)
    else:
        count = len([f for f in os.listdir(png) if f.endswith(".png")])
        if count == 3:
            ok("icotool decodes all three images")
        else:
            fail("decoding icon group 1 (icotool --extract)", "3 images", count)

    # The directory is only what the group claims: check each image's own bitmap header against
    # it, and that each has a mask with both transparent and opaque pixels.
    data = open(ico, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    bad = False
    for i in range(min(count, len(EXPECTED_ICONS))):
        _, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        got = struct.unpack_from("<IiiHHI", data, offset)
        want_w, want_h, want_bits = EXPECTED_ICONS[i]
        want = (40, want_w, 2 * want_h, 1, want_bits, 0)
        if got != want:
            fail(f"image {i + 1} bitmap header (size, width, 2*height, planes, bpp, compression)",
                 want, got)
            bad = True
            continue

        def stride(bpp):
            return ((want_w * bpp + 31) // 32) * 4

        start = offset + got[0] + 4 * (1 << want_bits)
        mask_start = start + stride(want_bits) * want_h
        mask_end = mask_start + stride(1) * want_h
        if mask_end > offset + size:
            fail(f"image {i + 1} size", f"room for its mask ({mask_end - offset} bytes)", size)
            bad = True
            continue
        transparent = 0
        for row in range(want_h):
            line = data[mask_start + row * stride(1):mask_start + (row + 1) * stride(1)]
            transparent += bin(int.from_bytes(line, "big") >> (stride(1) * 8 - want_w)).count("1")
        if not 0 < transparent < want_w * want_h:
            fail(f"image {i + 1} AND mask", "some transparent and some opaque pixels",
                 f"{transparent} transparent of {want_w * want_h}")
            bad = True
    if not bad:
        ok("icon images carry matching bitmap headers and transparency masks")


# --- The version block -----------------------------------------------------------------------

def align4(n):
    return (n + 3) & ~3


def parse_node(data, off, end):
    """One VS_VERSIONINFO-style node: (key, type, value length field, value, children, end)."""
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
    if pos + size > node_end:
        raise ValueError(f"value of '{key}' runs past its node")
    value = data[pos:pos + size]
    pos = align4(pos + size)
    children = []
    while pos < node_end:
        child = parse_node(data, pos, node_end)
        children.append(child)
        pos = align4(child[5])
    return key, kind, value_length, value, children, node_end


def check_version(exe, company):
    version = [int(n) for n in os.environ.get("HOVLARK_VERSION_FIXED", "1,0,0,0").split(",")]
    version_ms = version[0] << 16 | version[1]
    version_ls = version[2] << 16 | version[3]
    version_text = os.environ.get("HOVLARK_VERSION_TEXT", "1.00")
    try:
        data = extract(exe, 16, 1)
        root = parse_node(data, 0, len(data))
    except (RuntimeError, ValueError, struct.error, UnicodeDecodeError) as error:
        fail("the version block", "a block that parses", error)
        return
    before = len(failures)
    key, _, value_length, fixed, children, _ = root
    if key != "VS_VERSION_INFO" or value_length != 52:
        fail("version block root", "VS_VERSION_INFO with a 52-byte fixed part",
             f"{key!r} with {value_length} bytes")
    else:
        names = ["signature", "structure version", "file version MS", "file version LS",
                 "product version MS", "product version LS", "file flags mask", "file flags",
                 "file OS", "file type", "file subtype", "file date MS", "file date LS"]
        want = [0xFEEF04BD, 0x00010000, version_ms, version_ls, version_ms, version_ls,
                0x3F, 0, 0x4, 0x1, 0, 0, 0]
        for name, w, g in zip(names, want, struct.unpack("<13I", fixed)):
            if w != g:
                fail(f"fixed part: {name}", f"0x{w:08X}", f"0x{g:08X}")

    blocks = [c[0] for c in children]
    if blocks != ["StringFileInfo", "VarFileInfo"]:
        fail("blocks of the version block", ["StringFileInfo", "VarFileInfo"], blocks)
    expected_strings = [
        ("CompanyName", company),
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
                    fail(f"{name}: value length ({s_len} UTF-16 units)",
                         "the text and one terminating NUL", repr(text))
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
            if var != [("Translation", struct.pack("<HH", 0x0804, 1200))]:
                fail("VarFileInfo", "Translation = 0x0804, 1200",
                     ", ".join(f"{k} = {v.hex(' ')}" for k, v in var) or "nothing")
    if len(failures) == before:
        ok(f"version block: fixed versions {'.'.join(map(str, version))}, table 080404B0 with "
           f"the six strings ({version_text}), Translation 0x0804/1200")


# --- The manifest ----------------------------------------------------------------------------

ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WS2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WS2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def check_manifest(exe):
    try:
        # A manifest that does not parse stops the program from starting at all.
        root = ET.fromstring(extract(exe, 24, 1))
    except RuntimeError as error:
        fail("extracting the manifest", "its XML", error)
        return
    except ET.ParseError as error:
        fail("the manifest", "well-formed XML", error)
        return
    before = len(failures)
    if root.tag != ASM1 + "assembly" or root.get("manifestVersion") != "1.0":
        fail("manifest root", "assembly (asm.v1), manifestVersion 1.0",
             f"{root.tag} {root.get('manifestVersion')}")
    cc6 = {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
           "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df"}
    deps = [e.attrib for e in root.findall(
        f"{ASM1}dependency/{ASM1}dependentAssembly/{ASM1}assemblyIdentity")]
    if not any(all(d.get(k) == v for k, v in cc6.items()) for d in deps):
        fail("Common Controls 6 dependency", cc6, deps or "no dependency")
    levels = [e.attrib for e in root.iter(ASM3 + "requestedExecutionLevel")]
    if [lv.get("level") for lv in levels] != ["asInvoker"] or \
            levels[0].get("uiAccess", "false") != "false":
        fail("requestedExecutionLevel", "one, level asInvoker, no uiAccess", levels or "none")
    settings = root.findall(f"{ASM3}application/{ASM3}windowsSettings")

    def setting(tag):
        return [(e.text or "").strip() for s in settings for e in s.findall(tag)]

    if setting(WS2016 + "dpiAwareness") != ["PerMonitorV2, PerMonitor"]:
        fail("dpiAwareness (2016 namespace)", ["PerMonitorV2, PerMonitor"],
             setting(WS2016 + "dpiAwareness"))
    if setting(WS2005 + "dpiAware") != ["true/pm"]:
        fail("dpiAware (2005 namespace)", ["true/pm"], setting(WS2005 + "dpiAware"))
    oses = [e.get("Id", "").lower() for e in root.findall(
        f"{COMPAT}compatibility/{COMPAT}application/{COMPAT}supportedOS")]
    missing = [name for guid, name in SUPPORTED_OS.items() if guid not in oses]
    if missing or len(oses) != len(SUPPORTED_OS):
        fail("supportedOS", ", ".join(SUPPORTED_OS.values()),
             f"{oses} (missing: {', '.join(missing) or 'none'})")
    if len(failures) == before:
        ok("manifest: Common Controls 6, PerMonitorV2 with fallback, asInvoker, "
           "Windows 7 to 10/11")


# --- The imports -----------------------------------------------------------------------------

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll",
               "ucrtbase.dll"}


def check_imports(exe, objdump):
    try:
        headers = run(objdump, "-p", exe).decode(errors="replace")
    except (RuntimeError, OSError) as error:
        fail(f"reading the imports ({objdump} -p)", "the PE headers", error)
        return
    dlls = re.findall(r"^\s*DLL Name: (\S+)", headers, re.M)
    if "kernel32.dll" not in [d.lower() for d in dlls]:
        fail(f"imports ({objdump} -p)", "KERNEL32.dll among them", dlls)
    unexpected = [d for d in dlls
                  if d.lower() not in SYSTEM_DLLS and not d.lower().startswith("api-ms-win-")]
    if unexpected:
        fail("imported DLLs",
             "system DLLs only (KERNEL32, USER32, GDI32, COMCTL32, msvcrt or the UCRT "
             "api-ms-win-*); the C/C++ runtime linked statically", f"also {unexpected}")
    else:
        ok(f"imports only system DLLs: {' '.join(dlls)}")


def main(argv):
    if not 2 <= len(argv) <= 3:
        print(f"usage: {argv[0]} EXE [COMPANY_NAME]", file=sys.stderr)
        return 2
    exe = argv[1]
    company = argv[2] if len(argv) == 3 else None
    if not os.path.isfile(exe):
        print(f"FAIL: no executable at '{exe}'", file=sys.stderr)
        return 1
    objdump = os.environ.get("OBJDUMP") or next(
        (c for c in ("x86_64-w64-mingw32-objdump", "i686-w64-mingw32-objdump") if shutil.which(c)),
        "x86_64-w64-mingw32-objdump")
    for tool in ("wrestool", "icotool", objdump):
        if not shutil.which(tool):
            print(f"FAIL: '{tool}' is not installed (scripts/setup.sh installs it)", file=sys.stderr)
            return 2
    with tempfile.TemporaryDirectory() as work:
        try:
            check_directory(exe)
        except RuntimeError as error:
            print(f"FAIL: wrestool cannot list the resources of {exe}: {error}", file=sys.stderr)
            return 1
        check_icon(exe, work)
        check_version(exe, company)
        check_manifest(exe)
        check_imports(exe, objdump)
    if failures:
        print(f"{len(failures)} check(s) failed for {exe}", file=sys.stderr)
        return 1
    print(f"all resource checks passed for {exe}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
