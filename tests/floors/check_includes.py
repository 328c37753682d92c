#!/usr/bin/python3
"""Checks that the lowest floors of the engine include nothing from above.

    check_includes.py [--root DIR] FLOOR...

FLOOR is host, platform, support or skeletal. Every project header a file of the
floor includes must be one the floor may use; each include that is not is
printed as "path:line: includes X, ..." and the exit status is 1, as it is
when a floor holds no file at all (a wrong root checks nothing).
Headers that are not the project's (the C library, SDL, zlib) are free.

  host      Host/: Host/, Files/Platform/ and Base/Console.h.
  platform  Files/Platform/ and Support's leaf helpers (string hash,
            digests, file names, file access): Files/Platform/, Base/Console.h and
            those leaf helpers.
  support   Files/Support/: Files/Platform/, Files/Support/ and the value
            layer of Base (values, arrays, operators, script objects,
            consoles).
  skeletal  Files/Animation/Runtime/: its own headers only; it reaches the
            engine through the hooks the engine installs.

A quoted include is looked for beside the including file first, then in
the include folders of the build (the root and Files/); an angle-bracket
include only in the include folders. An include whose first component
names a project folder counts as the project's even when the file is
missing, so a stale include cannot slip through.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.MULTILINE)
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.DOTALL)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inl")
TOP_FOLDERS = ("Files", "Host", "Mac_Runner", "game", "tests", "tools", "bench", "fuzz")

# Support's leaf helpers: they include nothing above Platform, so Platform
# may use them.
SUPPORT_LEAVES = ("Files/Support/StringHash", "Files/Support/MD5", "Files/Support/SHA1",
                  "Files/Support/FileNames", "Files/Support/FileAccess")
# The value layer of Base that Support may use.
BASE_VALUE_LAYER = ("Files/Base/ScriptValue", "Files/Base/Array", "Files/Base/ValueOperators",
                    "Files/Base/ZQObjectBase", "Files/Base/Console")
CONSOLE = ("Files/Base/Console",)


def _stem(path):
    return os.path.splitext(path)[0]


def _leaf_sources(root):
    found = []
    for stem in SUPPORT_LEAVES:
        for suffix in (".h", ".cpp"):
            if os.path.isfile(os.path.join(root, stem + suffix)):
                found.append(stem + suffix)
    return found


# Each floor: the folders and files it holds (relative to the root), and
# whether a header (relative to the root) is one it may include.
FLOORS = {
    "skeletal": {
        "holds": lambda root: _files_under(root, "Files/Animation/Runtime"),
        "allows": lambda header: header.startswith("Files/Animation/Runtime/"),
    },
    "host": {
        "holds": lambda root: _files_under(root, "Host"),
        "allows": lambda header: header.startswith(("Host/", "Files/Platform/"))
        or _stem(header) in CONSOLE,
    },
    "platform": {
        "holds": lambda root: _files_under(root, "Files/Platform") + _leaf_sources(root),
        "allows": lambda header: header.startswith("Files/Platform/")
        or _stem(header) in CONSOLE + SUPPORT_LEAVES,
    },
    "support": {
        "holds": lambda root: _files_under(root, "Files/Support"),
        "allows": lambda header: header.startswith(("Files/Platform/", "Files/Support/"))
        or _stem(header) in BASE_VALUE_LAYER,
    },
}


def _files_under(root, folder):
    found = []
    for directory, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(directory, name), root))
    return sorted(found)


def resolve(root, including, quoted, name):
    """The included header relative to the root, or None when it is not
    the project's."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(including), name))
    candidates += [name, os.path.join("Files", name)]
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    first = os.path.normpath(name).split(os.sep)[0]
    if first in TOP_FOLDERS:
        return os.path.normpath(name)
    if os.path.isdir(os.path.join(root, "Files", first)):
        return os.path.normpath(os.path.join("Files", name))
    return None


def violations(root, floor):
    """(file, line, include text) for every include the floor may not make."""
    rule = FLOORS[floor]
    found = []
    for path in rule["holds"](root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        # Blank out block comments but keep their newlines, so that line
        # numbers stay true.
        text = BLOCK_COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
        for match in INCLUDE.finditer(text):
            header = resolve(root, path, match.group(1) == '"', match.group(2))
            if header is not None and not rule["allows"](header):
                line = text.count("\n", 0, match.start()) + 1
                found.append((path, line, match.group(2)))
    return found


def main(arguments):
    parser = argparse.ArgumentParser(description="Checks the includes of the lowest floors.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("floors", nargs="+", choices=sorted(FLOORS))
    options = parser.parse_args(arguments)
    root = os.path.abspath(options.root)
    failed = False
    for floor in options.floors:
        if not FLOORS[floor]["holds"](root):
            print(f"{floor}: no files found under {root}")
            failed = True
            continue
        for path, line, header in violations(root, floor):
            print(f"{path}:{line}: includes {header}, which the {floor} floor may not use")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
