#!/usr/bin/python3
"""Checks that the lowest floors of the engine include nothing from above.

    check_includes.py [--root DIR] [--matrix] FLOOR...

FLOOR is host, platform, support, skeletal or modules. Every project header a file of the
floor includes must be one the floor may use; each include that is not is
printed as "path:line: includes X, ..." and the exit status is 1, as it is
when a floor holds no file at all (a wrong root checks nothing).
Headers that are not the project's (the C library, SDL, zlib) are free.

  host      Host/: Host/ and Files/Platform/.
  platform  Files/Platform/ (with the consoles and the leaf helpers: string
            hash, digests, file names, file access): Files/Platform/ only.
  support   Files/Support/: Files/Platform/, Files/Support/ and the value
            layer of Base (values, arrays, operators, script objects).
  skeletal  Files/Animation/Runtime/: its own headers only; it reaches the
            engine through the hooks the engine installs.

  modules   every file of Files/, Host/, Mac_Runner/ and game/ against
            the module floors (MODULE_FLOORS): an include of a higher
            floor, or of a later module of the same floor outside a
            group, is printed, as is a file no floor holds and each
            cycle of folders other than a group's; any of them makes the
            status 1. --matrix prints the include lines of every pair of
            modules instead.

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

# The value layer of Base that Support may use.
BASE_VALUE_LAYER = ("Files/Base/ScriptValue", "Files/Base/Array", "Files/Base/ValueOperators",
                    "Files/Base/ZQObjectBase")


def _stem(path):
    return os.path.splitext(path)[0]


# Each floor: the folders and files it holds (relative to the root), and
# whether a header (relative to the root) is one it may include.
FLOORS = {
    "skeletal": {
        "holds": lambda root: _files_under(root, "Files/Animation/Runtime"),
        "allows": lambda header: header.startswith("Files/Animation/Runtime/"),
    },
    "host": {
        "holds": lambda root: _files_under(root, "Host"),
        "allows": lambda header: header.startswith(("Host/", "Files/Platform/")),
    },
    "platform": {
        "holds": lambda root: _files_under(root, "Files/Platform"),
        "allows": lambda header: header.startswith("Files/Platform/"),
    },
    "support": {
        "holds": lambda root: _files_under(root, "Files/Support"),
        "allows": lambda header: header.startswith(("Files/Platform/", "Files/Support/"))
        or _stem(header) in BASE_VALUE_LAYER,
    },
}


# The module floors of the whole engine, bottom to top. Each floor lists its
# modules in order; a module is a list of patterns. A pattern ending in "/"
# is a folder, one with a suffix is one file, any other is a file stem
# prefix ("Files/Base/NamedTable" holds NamedTable.h and
# NamedTableQueries.h). A file belongs to the module of its longest matching
# pattern. A file may include its own module, any module of a lower floor,
# and a module listed earlier on its own floor; the modules of one group
# (GROUPS) may include each other. Patterns naming files outside the
# module's folder place pieces that belong with that module although they
# still sit elsewhere.
MODULE_FLOORS = (
    ("Platform", (
        ("Platform", ("Files/Platform/",)),
    )),
    ("Host", (("Host", ("Host/",)),)),
    ("Values", (
        ("Values", ("Files/Base/ScriptValue", "Files/Base/Array", "Files/Base/ValueOperators",
                    "Files/Base/ZQObjectBase", "Files/Base/NamedTable", "Files/Base/WholeMapLayouts",
                    "Files/Base/PropertyCellsAside", "Files/Base/Errors", "Files/Base/GC_Mutator")),
    )),
    ("Support", (
        ("Support", ("Files/Support/",)),
    )),
    ("Game data", (("Option", ("Files/Option/",)), ("Language", ("Files/Language/",)))),
    ("Script runtime", (
        ("Instance types", ("Files/Base/Instance.h", "Files/Base/InstanceHusk.h")),
        ("Variable", ("Files/Variable/",)),
        ("Code", ("Files/Code/",)),
        ("Javascript", ("Files/Javascript/",)),
        ("Extension", ("Files/Extension/",)),
        ("Buffer", ("Files/Buffer/",)),
        ("Async", ("Files/Async/",)),
    )),
    ("Objects", (("Object", ("Files/Object/",)), ("TimeLine", ("Files/TimeLine/",)))),
    ("Render back end", (
        ("Graphics_API", ("Files/Graphics_API/",)),
    )),
    ("Graphics and assets", (
        ("Graphics", ("Files/Graphics/",)),
        ("Sprite", ("Files/Sprite/",)),
        ("Background", ("Files/Background/",)),
        ("Font", ("Files/Font/",)),
        ("Path", ("Files/Path/",)),
        ("Animation/Runtime", ("Files/Animation/Runtime/",)),
        ("Animation", ("Files/Animation/",)),
        ("Sound/ZQOpenAL", ("Files/Sound/ZQOpenAL/",)),
        ("Sound", ("Files/Sound/",)),
    )),
    ("World", (
        ("Room", ("Files/Room/",)),
        ("Motion", ("Files/Motion/",)),
        ("Physics", ("Files/Physics/",)),
        ("Particle", ("Files/Particle/",)),
    )),
    ("Services", (
        ("IO", ("Files/IO/",)), ("Networking", ("Files/Networking/",)),
        ("Steam", ("Files/Steam/",)), ("Debug", ("Files/Debug/",)),
    )),
    ("Frame loop", (("Run", ("Files/Run/",)),)),
    ("Built-ins", (
        ("Function", ("Files/Function/",)),
    )),
    ("Start-up", (("Runner", ("Files/Runner/",)),)),
    ("Shell", (("Mac_Runner", ("Mac_Runner/",)),)),
    ("Game", (("game", ("game/",)),)),
    ("Entry", (("Entry", ("Mac_Runner/main.cpp",)),)),
)
# Modules that may include each other: the interpreter and its object
# semantics.
GROUPS = (("Code", "Javascript"),)
MODULE_SCOPE = ("Files", "Host", "Mac_Runner", "game")


def _module_rank():
    """module name -> (floor index, position on the floor, group index)."""
    rank = {}
    for floor, (_, modules) in enumerate(MODULE_FLOORS):
        for position, (name, _) in enumerate(modules):
            group = next((g for g, members in enumerate(GROUPS) if name in members), None)
            rank[name] = (floor, position, group)
    return rank


def _pattern_matches(pattern, path):
    if pattern.endswith("/"):
        return path.startswith(pattern)
    if os.path.splitext(pattern)[1]:
        return path == pattern
    return _stem(path).startswith(pattern)


def module_of(path):
    """The module a project file belongs to, or None when it is unplaced."""
    best, length = None, -1
    for _, modules in MODULE_FLOORS:
        for name, patterns in modules:
            for pattern in patterns:
                if len(pattern) > length and _pattern_matches(pattern, path):
                    best, length = name, len(pattern)
    return best


def module_allows(source, target):
    """Whether a file of module source may include one of module target."""
    rank = _module_rank()
    (floor_s, place_s, group_s), (floor_t, place_t, group_t) = rank[source], rank[target]
    if floor_t != floor_s:
        return floor_t < floor_s
    return place_t <= place_s or (group_s is not None and group_s == group_t)


def module_includes(root):
    """(file, line, include text, header) for every project include made by
    a file of the modules' scope."""
    found = []
    for top in MODULE_SCOPE:
        for path in _files_under(root, top):
            for line, written, header in _includes(root, path):
                found.append((path, line, written, header))
    return found


def module_report(root):
    """(upward includes, unplaced files): each upward include as
    (file, line, include text, from module, to module, across floors)."""
    rank = _module_rank()
    upward, unplaced = [], set()
    for top in MODULE_SCOPE:
        for path in _files_under(root, top):
            if module_of(path) is None:
                unplaced.add(path)
    for path, line, written, header in module_includes(root):
        source, target = module_of(path), module_of(header)
        if source is None or target is None:
            continue
        if not module_allows(source, target):
            upward.append((path, line, written, source, target, rank[source][0] != rank[target][0]))
    return upward, sorted(unplaced)


def folder_of(path):
    """The folder module of a file: its top folder, with Files/ split by its
    first level (and the skeletal runtime, ZQOpenAL and IO/Mac apart)."""
    parts = path.split("/")
    if parts[0] != "Files" or len(parts) < 3:
        return parts[0]
    if len(parts) > 3 and "/".join(parts[1:3]) in ("Animation/Runtime", "Sound/ZQOpenAL", "IO/Mac"):
        return "/".join(parts[1:3])
    return parts[1]


def cycles(edges):
    """The strongly connected components of more than one node."""
    nodes = sorted({n for edge in edges for n in edge})
    successors = {n: sorted({b for a, b in edges if a == n and b != n}) for n in nodes}
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for after in successors[node]:
            if after not in index:
                visit(after)
                low[node] = min(low[node], low[after])
            elif after in on_stack:
                low[node] = min(low[node], index[after])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in nodes:
        if node not in index:
            visit(node)
    return found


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


def _includes(root, path):
    """(line, include text, header) for every project header a file includes."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        text = source.read()
    # Blank out block comments but keep their newlines, so that line
    # numbers stay true.
    text = BLOCK_COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    found = []
    for match in INCLUDE.finditer(text):
        header = resolve(root, path, match.group(1) == '"', match.group(2))
        if header is not None:
            found.append((text.count("\n", 0, match.start()) + 1, match.group(2), header))
    return found


def violations(root, floor):
    """(file, line, include text) for every include the floor may not make."""
    rule = FLOORS[floor]
    found = []
    for path in rule["holds"](root):
        for line, written, header in _includes(root, path):
            if not rule["allows"](header):
                found.append((path, line, written))
    return found


def print_module_report(root, matrix):
    """Prints the upward includes (or, with matrix, every cross-module pair
    with its count and files) and the unplaced files; returns whether the
    modules stand in their floors."""
    upward, unplaced = module_report(root)
    for path in unplaced:
        print(f"{path}: placed on no floor; give its module a floor in MODULE_FLOORS")
    if matrix:
        pairs = {}
        for path, _, _, header in module_includes(root):
            source, target = module_of(path), module_of(header)
            if source and target and source != target:
                pairs.setdefault((source, target), []).append(path)
        for (source, target), paths in sorted(pairs.items(), key=lambda item: (-len(item[1]), item[0])):
            mark = "" if module_allows(source, target) else " UPWARD"
            names = " ".join(sorted({os.path.basename(_stem(p)) for p in paths}))
            print(f"{source} -> {target} {len(paths)}{mark}: {names}")
    else:
        for path, line, written, source, target, across in upward:
            where = "a higher floor" if across else "a later module of its floor"
            print(f"{path}:{line}: includes {written}: {source} may not include {target} ({where})")
    folders = {(folder_of(path), folder_of(header)) for path, _, _, header in module_includes(root)}
    allowed = [sorted(group) for group in GROUPS]
    loops = [loop for loop in cycles(folders) if loop not in allowed]
    for loop in loops:
        print(f"folders in one include cycle: {' '.join(loop)}")
    across = sum(1 for entry in upward if entry[5])
    print(f"modules: {len(upward)} upward include lines, {across} across floors, "
          f"{len(upward) - across} within a floor; {len(unplaced)} unplaced files; "
          f"{len(loops)} folder cycles outside the groups")
    return not upward and not unplaced and not loops


def main(arguments):
    parser = argparse.ArgumentParser(description="Checks the includes of the lowest floors, or of every module.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--matrix", action="store_true",
                        help="with modules: print every cross-module pair with its count and files")
    parser.add_argument("floors", nargs="+", choices=sorted(FLOORS) + ["modules"])
    options = parser.parse_args(arguments)
    root = os.path.abspath(options.root)
    failed = False
    for floor in options.floors:
        if floor == "modules":
            if not any(_files_under(root, top) for top in MODULE_SCOPE):
                print(f"modules: no files found under {root}")
                failed = True
                continue
            failed = not print_module_report(root, options.matrix) or failed
            continue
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
