#!/usr/bin/env python3
"""Checks the layout rules that the build alone cannot see.

    check_layout.py SOURCE_DIR

Each library of src/ is declared by tesvora_subsystem(<name> ... DEPS ...
PUBLIC_HEADERS ...) in its folder's CMakeLists.txt. Two rules follow from it:

1. A file includes headers of its own library and of the libraries that
   library depends on (directly or through others), never of one above it.
   The linker catches a wrong direction only when a symbol is missing; an
   inline function or a template in a header would slip through.
2. Code outside a library (other libraries, the tools) includes only the
   headers listed as its PUBLIC_HEADERS; the rest are its own business.
   Tests and benchmarks may look inside.

Generated headers belong to the library of their folder (generated/query/
is the query layer's). Prints one line per breach and exits 1 if any.
Standard library only.
"""

import os
import re
import sys

SUBSYSTEM = re.compile(r"tesvora_subsystem\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
KEYWORDS = {"SEPARATE_UNITS", "DEPS", "SOURCES", "PUBLIC_HEADERS"}


def read_libraries(src):
    """name -> (folder relative to src, deps, public headers or None)."""
    libs = {}
    for folder, _, files in os.walk(src):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#.*", "", f.read())
        for match in SUBSYSTEM.finditer(text):
            words = match.group(1).split()
            name, section, deps, public = words[0], None, [], None
            for w in words[1:]:
                if w in KEYWORDS:
                    section = w
                    if w == "PUBLIC_HEADERS":
                        public = set()
                elif section == "DEPS" and w.startswith("tesvora::"):
                    deps.append(w[len("tesvora::"):])
                elif section == "PUBLIC_HEADERS":
                    public.add(w)
            rel = os.path.relpath(folder, src).replace(os.sep, "/")
            libs[name] = (rel, deps, public)
    return libs


def closure(libs, name, seen=None):
    seen = set() if seen is None else seen
    for dep in libs.get(name, ("", [], None))[1]:
        if dep not in seen:
            seen.add(dep)
            closure(libs, dep, seen)
    return seen


def owner(libs, path):
    """The library whose folder holds path (longest folder first)."""
    best = None
    for name, (folder, _, _) in libs.items():
        if path.startswith(folder + "/") and (best is None or len(folder) > len(libs[best][0])):
            best = name
    return best


def main(argv):
    root = argv[1] if len(argv) > 1 else "."
    src = os.path.join(root, "src")
    libs = read_libraries(src)
    problems = []
    for folder, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, file), src).replace(os.sep, "/")
            me = owner(libs, path)
            allowed = closure(libs, me) | {me} if me else None
            with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for include in INCLUDE.findall(text):
                lib = owner(libs, include)
                if lib is None or lib == me:
                    continue
                if allowed is not None and lib not in allowed:
                    problems.append(f"src/{path}: includes {include} of {lib}, "
                                    f"which {me} does not depend on")
                public = libs[lib][2]
                header = include[len(libs[lib][0]) + 1:]
                if public is not None and header not in public and not header.endswith("_gen.h"):
                    problems.append(f"src/{path}: includes {include}, which is not a public "
                                    f"header of {lib} (PUBLIC_HEADERS in src/{libs[lib][0]})")
    for p in problems:
        print(p)
    print(f"check_layout: {len(libs)} libraries, {len(problems)} breaches")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
