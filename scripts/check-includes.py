#!/usr/bin/env python3
"""Fails on an include that breaks the layering of src/.

Three rules, all read off the quoted and angled includes of src/:
- a library includes only its own headers and those of the libraries below it;
- only the Windows-facing folders include Windows headers;
- a library's *_internal.h headers are included from that library alone.
The build enforces the first rule as well (each library's include root holds
only its own folder); this script says which line broke it, in every build.
"""
import pathlib
import re
import sys

# Library of a source folder: the longest matching prefix wins.
FOLDERS = {
    "plat": "plat",
    "env": "env",
    "cipher": "cipher",
    "pubkey": "pubkey",
    "foundation/text": "text",
    "foundation/asn1": "asn1",
    "foundation/x509": "x509",
    "foundation/facade": "facade",
    "storage": "toolkit",
    "services": "toolkit",
    "ui": "ui",
    "control": "control",
    "setup": "setup",
    "tray": "tray",
}

# What each library may see besides itself (already closed over the order).
BELOW = {
    "plat": set(),
    "env": {"plat"},
    "cipher": {"env", "plat"},
    "pubkey": {"cipher", "env", "plat"},
    "text": {"env", "plat"},
    "asn1": {"text", "env", "plat"},
    "x509": {"asn1", "text", "pubkey", "cipher", "env", "plat"},
    "facade": {"x509", "asn1", "text", "pubkey", "cipher", "env", "plat"},
    "toolkit": {"facade", "x509", "asn1", "text", "pubkey", "cipher", "env", "plat"},
    "ui": {"env", "plat"},
    "control": {"toolkit", "ui", "facade", "x509", "asn1", "text", "pubkey", "cipher", "env", "plat"},
    "setup": {"ui", "cipher", "env", "plat"},
    "tray": {"ui", "env", "plat"},
}

WINDOWS_FOLDERS = ("plat", "control/com", "control/dialogs", "setup", "tray")
WINDOWS_HEADERS = re.compile(
    r"^(windows|winsock2|ws2tcpip|wincrypt|winscard|winhttp|bcrypt|shlobj|shellapi|"
    r"commctrl|ole2|oleauto|objbase|unknwn|ocidl|winreg|winbase|winuser|wtsapi32|"
    r"aclapi|sddl|io|direct|winldap|tlhelp32|userenv|knownfolders|propvarutil)\.h$",
    re.IGNORECASE,
)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def library_of(rel: str):
    best = None
    for folder, lib in FOLDERS.items():
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, lib)
    return best[1] if best else None


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc", ".c", ".rc", ".idl"):
            continue
        rel = path.relative_to(src).as_posix()
        lib = library_of(rel)
        if lib is None:
            faults.append(f"{rel}: not in a known library folder")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"src/{rel}:{number}"
            if kind == "<":
                if WINDOWS_HEADERS.match(name) and not rel.startswith(WINDOWS_FOLDERS):
                    faults.append(f"{where}: Windows header <{name}> outside the Windows-facing folders")
                continue
            target = library_of(name)
            if target is None:
                continue  # a header beside the file, or generated
            if target != lib and target not in BELOW[lib]:
                faults.append(f"{where}: {lib} includes \"{name}\" of {target}, which is not below it")
            if name.endswith("_internal.h") and target != lib:
                faults.append(f"{where}: \"{name}\" is internal to {target}")
    return faults


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    print(f"include check: {len(faults)} fault(s)" if faults else "include check: layering holds")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
