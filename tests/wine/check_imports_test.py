#!/usr/bin/env python3
"""The import-table check catches what would keep Windows 95 or NT 4.0 from loading a program.

Builds tiny images with the shipped toolchain (i686-w64-mingw32-gcc-win32) and runs
check_imports.py on each; skips (77) when that compiler is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_imports.py")
ALLOWLIST = os.path.join(HERE, "win95_nt4_imports.txt")
CC = "i686-w64-mingw32-gcc-win32"
OLD = ["-Wl,--major-subsystem-version,4", "-Wl,--minor-subsystem-version,0"]

GUI_MAIN = "#include <windows.h>\nint WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d)"
CASES = [
    # name, source of setup.exe, link flags, expected exit status, text the output must hold
    ("allowed imports pass", GUI_MAIN + "{ return MessageBoxA(0, c, 0, 0); }",
     ["-mwindows"] + OLD, 0, "all available"),
    ("GetTickCount64 is refused", GUI_MAIN + "{ return (int)GetTickCount64(); }",
     ["-mwindows"] + OLD, 1, "KERNEL32.dll!GetTickCount64"),
    ("a console program is refused", "int main(void) { return 0; }", OLD, 1, "not Windows GUI"),
    ("subsystem version 6.0 is refused", GUI_MAIN + "{ return 0; }",
     ["-mwindows", "-Wl,--major-subsystem-version,6"], 1, "subsystem version 6.0"),
]
STUB_SOURCE = ("#include <windows.h>\n#include <string.h>\n"
               "BOOL WINAPI DllMain(HINSTANCE h, DWORD r, LPVOID p) { return strlen((char*)p) > 0; }")


def build(folder, name, source, flags):
    c_file = os.path.join(folder, name + ".c")
    with open(c_file, "w") as f:
        f.write(source + "\n")
    subprocess.run([CC, "-o", os.path.join(folder, name), c_file] + flags, check=True)


def run_check(folder):
    result = subprocess.run([sys.executable, CHECK, "--allowlist", ALLOWLIST, "--bin", folder],
                            capture_output=True, text=True)
    return result.returncode, result.stdout


def main():
    if shutil.which(CC) is None:
        print("SKIP: %s is not installed" % CC)
        return 77
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for number, (name, source, flags, status, needle) in enumerate(CASES):
            folder = os.path.join(root, str(number))
            os.mkdir(folder)
            build(folder, "setup.exe", source, flags)
            code, output = run_check(folder)
            if code != status or needle not in output:
                print("FAIL %s: status %d, output:\n%s" % (name, code, output))
                failures += 1
        # A stub DLL that pulls in the C run-time is refused even though strlen is allowed.
        folder = os.path.join(root, "stub")
        os.mkdir(folder)
        build(folder, "setup.exe", CASES[0][1], CASES[0][2])
        build(folder, "CXSHLSTB.DLL", STUB_SOURCE, ["-shared"] + OLD)
        code, output = run_check(folder)
        if code != 1 or "imports from msvcrt.dll" not in output:
            print("FAIL stub DLL with msvcrt: status %d, output:\n%s" % (code, output))
            failures += 1
        # No setup.exe: a skip, never a pass.
        code, output = run_check(os.path.join(root, "missing"))
        if code != 77:
            print("FAIL missing setup.exe: status %d, output:\n%s" % (code, output))
            failures += 1
    print("%d failure(s)" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
