#!/usr/bin/env python3
"""Holds the shipped Win32 binaries against what Windows 95 and NT 4.0 can load.

Reads the PE headers and import tables of setup.exe (and CXSHLSTB.DLL when it is there) and
fails on any import that the allowlist does not name, on a machine other than i386, an image
other than PE32, a subsystem version other than 4.0, a setup.exe that is not a GUI program, and
a stub DLL that imports from anything but KERNEL32, USER32 and ADVAPI32.

Exit status: 0 all good, 1 a finding, 77 setup.exe has not been built (ctest reports a skip).
"""
import argparse
import os
import struct
import sys

SKIP = 77
STUB_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll"}


class PeError(Exception):
    pass


def read_pe(path):
    """Returns (header facts, [(dll, function-or-#ordinal)]) of a PE32 image."""
    with open(path, "rb") as f:
        data = f.read()

    def u16(at):
        return struct.unpack_from("<H", data, at)[0]

    def u32(at):
        return struct.unpack_from("<I", data, at)[0]

    if len(data) < 0x40 or data[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = u32(0x3C)
    if pe + 24 > len(data) or data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    coff = pe + 4
    sections = u16(coff + 2)
    optional_size = u16(coff + 16)
    optional = coff + 20
    facts = {
        "machine": u16(coff),
        "characteristics": u16(coff + 18),
        "magic": u16(optional),
    }
    if facts["magic"] != 0x10B:
        return facts, []
    facts["subsystem"] = u16(optional + 68)
    facts["subsystem_version"] = (u16(optional + 48), u16(optional + 50))
    directories = u32(optional + 92)
    section_table = optional + optional_size
    spans = []
    for i in range(sections):
        s = section_table + 40 * i
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", data, s + 8)
        spans.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def offset(rva):
        for address, size, raw in spans:
            if address <= rva < address + size:
                return raw + rva - address
        raise PeError("RVA %#x outside the sections" % rva)

    def text(rva):
        at = offset(rva)
        end = data.index(b"\0", at)
        return data[at:end].decode("ascii", "replace")

    imports = []
    if directories > 1 and u32(optional + 104) != 0:
        descriptor = offset(u32(optional + 104))
        while True:
            lookup, _, _, name, thunk = struct.unpack_from("<IIIII", data, descriptor)
            if name == 0:
                break
            dll = text(name)
            at = offset(lookup or thunk)
            while True:
                entry = u32(at)
                if entry == 0:
                    break
                if entry & 0x80000000:
                    imports.append((dll, "#%d" % (entry & 0xFFFF)))
                else:
                    imports.append((dll, text(entry + 2)))
                at += 4
            descriptor += 20
    return facts, imports


def read_allowlist(path):
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            dll, _, function = line.partition("!")
            allowed.add((dll.lower(), function))
    return allowed


def check(path, allowed, gui, only_dlls=None):
    findings = []
    facts, imports = read_pe(path)
    name = os.path.basename(path)
    if facts["machine"] != 0x14C:
        findings.append("%s: machine %#x, not i386" % (name, facts["machine"]))
    if facts["magic"] != 0x10B:
        findings.append("%s: optional header magic %#x, not PE32" % (name, facts["magic"]))
        return findings
    if facts["subsystem_version"] != (4, 0):
        findings.append("%s: subsystem version %d.%d, not 4.0" % ((name,) + facts["subsystem_version"]))
    if gui and facts["subsystem"] != 2:
        findings.append("%s: subsystem %d, not Windows GUI (2)" % (name, facts["subsystem"]))
    for dll, function in imports:
        if only_dlls is not None and dll.lower() not in only_dlls:
            findings.append("%s: imports from %s (%s), only %s allowed"
                            % (name, dll, function, ", ".join(sorted(only_dlls))))
        elif (dll.lower(), function) not in allowed:
            findings.append("%s: imports %s!%s, which is not in the Windows 95 / NT 4.0 list"
                            % (name, dll, function))
    return findings


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--allowlist", required=True)
    parser.add_argument("--bin", required=True, help="folder with setup.exe and CXSHLSTB.DLL")
    args = parser.parse_args()

    setup = os.path.join(args.bin, "setup.exe")
    stub = os.path.join(args.bin, "CXSHLSTB.DLL")
    if not os.path.isfile(setup):
        print("SKIP: %s is missing; build it first (make win32)" % setup)
        return SKIP
    allowed = read_allowlist(args.allowlist)
    try:
        findings = check(setup, allowed, gui=True)
        if os.path.isfile(stub):
            findings += check(stub, allowed, gui=False, only_dlls=STUB_DLLS)
        else:
            print("note: %s is missing; only setup.exe was checked" % stub)
    except (PeError, OSError, struct.error, ValueError) as error:
        print("cannot read the image: %s" % error)
        return 1
    for finding in findings:
        print(finding)
    if not findings:
        print("imports of %s are all available on Windows 95 and NT 4.0" % args.bin)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
