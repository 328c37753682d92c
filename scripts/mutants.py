#!/usr/bin/env python3
"""The mutant generator and file helpers of scripts/mutation.sh.

  mutants.py list --seed S FILE...      every mutant of the files, one JSON
                                        object a line, in the seed's order
  mutants.py apply SRC DST MUTANT_JSON  writes SRC with the mutant to DST
  mutants.py diff MUTANT_JSON           the mutant as a unified diff
  mutants.py describe MUTANT_JSON       file:line, operator and change
  mutants.py file MUTANT_JSON           the file the mutant changes
  mutants.py sync SRC_ROOT DST_ROOT     makes DST_ROOT's copy of the tracked
                                        and untracked (not ignored) files of
                                        SRC_ROOT equal, touching only files
                                        whose bytes differ
  mutants.py group ROOT FILE            the test executable that covers FILE,
                                        from the group table of
                                        tests/CMakeLists.txt

A mutant changes one line of one file. The operators are the usual small
faults: a comparison made strict or loose, == and != swapped, && and ||
swapped, + and - (and += and -=, ++ and --) swapped, * and / swapped, an
integer constant moved by one, a returned value replaced by true/false or
a value-initialised one, a statement line deleted and a condition negated.
Comments, string and character literals and preprocessor lines are never
mutated. Binary operators are matched only with a space on each side, the
project's format for them, which leaves template brackets, pointers and
stream operators alone.
"""
import difflib
import json
import os
import random
import re
import subprocess
import sys


# ------------------------------------------------------------ the lexer

def code_masks(lines):
    """For each line, a string of the same length with every character that
    is code kept and every character inside a comment or a literal replaced
    by a space; preprocessor lines (and their continuations) are all spaces."""
    masks = []
    in_block = False
    continued_directive = False
    for line in lines:
        out = []
        stripped = line.lstrip()
        if continued_directive or (not in_block and stripped.startswith("#")):
            continued_directive = line.rstrip("\n").endswith("\\")
            masks.append(" " * len(line))
            continue
        i = 0
        n = len(line)
        while i < n:
            c = line[i]
            if in_block:
                if line.startswith("*/", i):
                    in_block = False
                    out.append("  ")
                    i += 2
                else:
                    out.append(" ")
                    i += 1
                continue
            if line.startswith("//", i):
                out.append(" " * (n - i))
                break
            if line.startswith("/*", i):
                in_block = True
                out.append("  ")
                i += 2
                continue
            raw = re.match(r'R"([^(\s]*)\(', line[i:])
            if raw and (i == 0 or not (line[i - 1].isalnum() or line[i - 1] == "_")):
                # A raw string on one line; one that goes on is left as code
                # up to its end, which is rare enough to accept.
                end = line.find(")" + raw.group(1) + '"', i)
                stop = end + len(raw.group(1)) + 2 if end >= 0 else n
                out.append(" " * (stop - i))
                i = stop
                continue
            if c == '"' or (c == "'" and not (i > 0 and line[i - 1].isalnum())):
                j = i + 1
                while j < n and line[j] != c:
                    j += 2 if line[j] == "\\" else 1
                stop = min(j + 1, n)
                out.append(" " * (stop - i))
                i = stop
                continue
            out.append(c)
            i += 1
        masks.append("".join(out))
    return masks


# ------------------------------------------------------------ operators

SWAPS = [
    ("relational", re.compile(r"(?<= )(<=|>=|<|>)(?= )"), {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}),
    ("equality", re.compile(r"(?<= )(==|!=)(?= )"), {"==": "!=", "!=": "=="}),
    ("logical", re.compile(r"(?<= )(&&|\|\|)(?= )"), {"&&": "||", "||": "&&"}),
    ("arithmetic", re.compile(r"(?<= )(\+|-|\*|/)(?= )"), {"+": "-", "-": "+", "*": "/", "/": "*"}),
    ("compound", re.compile(r"(?<= )(\+=|-=)(?= )"), {"+=": "-=", "-=": "+="}),
    ("increment", re.compile(r"(\+\+|--)"), {"++": "--", "--": "++"}),
]
INTEGER = re.compile(r"(?<![\w.])(\d+)([uUlL]*)(?![\w.])")
RETURN = re.compile(r"^(\s*)return (.+);\s*$")
CONDITION = re.compile(r"\b(if|while) \(")
# A line that declares a name: deleting it only fails the build.
DECLARATION = re.compile(r"^\s*(?:const |static |constexpr |using |typedef )|^\s*[\w:<>,]+[\s*&]+\w+\s*(?:=|;|\{|\(|\[)")


def balanced_end(text, start):
    """The index just past the parenthesis closing the one at text[start]."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i + 1
    return -1


def last_code(masks, index):
    """The last code character before line `index`, skipping blank lines."""
    for k in range(index - 1, -1, -1):
        text = masks[k].strip()
        if text:
            return text[-1]
    return "{"


def line_mutants(lines, masks, index):
    line = lines[index].rstrip("\n")
    mask = masks[index].rstrip("\n")
    if not mask.strip():
        return
    for name, pattern, table in SWAPS:
        for m in pattern.finditer(mask):
            if name == "increment" and not re.search(r"\w\+\+|\+\+\w|\w--|--\w", mask[max(0, m.start() - 1):m.end() + 1]):
                continue
            new = line[:m.start()] + table[m.group(1)] + line[m.end():]
            yield name, f"{m.group(1)} -> {table[m.group(1)]}", new
    for m in INTEGER.finditer(mask):
        value = int(m.group(1))
        for delta in (1, -1):
            if value + delta < 0:
                continue
            new = line[:m.start(1)] + str(value + delta) + line[m.end(1):]
            yield "constant", f"{value} -> {value + delta}", new
    r = RETURN.match(mask)
    if r and mask.count("(") == mask.count(")"):
        value = r.group(2).strip()
        if value in ("true", "false"):
            swapped = "false" if value == "true" else "true"
            yield "return", f"return {value} -> return {swapped}", f"{r.group(1)}return {swapped};"
        elif value not in ("nullptr", "{}") and not INTEGER.fullmatch(value):
            yield "return", f"return {value} -> return {{}}", f"{r.group(1)}return {{}};"
    for m in CONDITION.finditer(mask):
        open_at = m.end() - 1
        close_at = balanced_end(mask, open_at)
        if close_at < 0:
            continue
        inner = line[open_at + 1:close_at - 1]
        new = line[:open_at + 1] + "!(" + inner + ")" + line[close_at - 1:]
        yield "negate", f"{m.group(1)} (...) -> {m.group(1)} (!(...))", new
    code = mask.strip()
    if (code.endswith(";") and not code.startswith(("return", "case ", "default", "}", "for ", "for("))
            and mask.count("(") == mask.count(")") and mask.count("{") == mask.count("}")
            and not DECLARATION.match(mask)
            and last_code(masks, index) in ";{}:"):
        yield "delete", "statement deleted", ""


def file_mutants(path):
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    masks = code_masks(lines)
    for index in range(len(lines)):
        for number, (operator, description, new) in enumerate(line_mutants(lines, masks, index)):
            if new == lines[index].rstrip("\n"):
                continue
            yield {"file": path, "line": index + 1, "operator": operator, "description": description,
                   "original": lines[index].rstrip("\n"), "mutated": new, "key": f"{path}:{index + 1}:{number}"}


# ------------------------------------------------------------ commands

def command_list(arguments):
    seed = 1
    files = []
    i = 0
    while i < len(arguments):
        if arguments[i] == "--seed":
            seed = int(arguments[i + 1])
            i += 2
        else:
            files.append(arguments[i])
            i += 1
    mutants = [m for path in files for m in file_mutants(path)]
    random.Random(seed).shuffle(mutants)
    for m in mutants:
        print(json.dumps(m))


def command_apply(source, destination, mutant_json):
    mutant = json.loads(mutant_json)
    with open(source, encoding="utf-8") as f:
        lines = f.readlines()
    index = mutant["line"] - 1
    if lines[index].rstrip("\n") != mutant["original"]:
        sys.exit(f"{source}:{mutant['line']} is not the line the mutant was made from")
    lines[index] = mutant["mutated"] + "\n"
    with open(destination, "w", encoding="utf-8") as f:
        f.writelines(lines)


def command_diff(mutant_json):
    m = json.loads(mutant_json)
    sys.stdout.writelines(difflib.unified_diff([m["original"] + "\n"], [m["mutated"] + "\n"],
                                               f"a/{m['file']}:{m['line']}", f"b/{m['file']}:{m['line']}", n=0))


def command_sync(source_root, destination_root):
    listed = subprocess.run(["git", "-C", source_root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            check=True, capture_output=True).stdout.split(b"\0")
    wanted = set()
    copied = 0
    for raw in listed:
        if not raw:
            continue
        relative = raw.decode()
        source = os.path.join(source_root, relative)
        if not os.path.isfile(source) or os.path.islink(source):
            continue
        wanted.add(relative)
        destination = os.path.join(destination_root, relative)
        with open(source, "rb") as f:
            data = f.read()
        try:
            with open(destination, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            os.makedirs(os.path.dirname(destination), exist_ok=True)
            with open(destination, "wb") as f:
                f.write(data)
            os.chmod(destination, os.stat(source).st_mode & 0o777)
            copied += 1
    removed = 0
    for directory, subdirectories, names in os.walk(destination_root):
        relative_directory = os.path.relpath(directory, destination_root)
        if relative_directory == ".":
            subdirectories[:] = [d for d in subdirectories if not d.startswith("build") and d != ".git"]
        for name in names:
            relative = os.path.normpath(os.path.join(relative_directory, name))
            if relative not in wanted:
                os.remove(os.path.join(directory, name))
                removed += 1
    print(f"{copied} copied, {removed} removed")


def command_group(root, path):
    """Files/<Dir>/... and the other source folders map onto the test folder
    of the same name; the data-file builder's modules onto the executables
    that compile them."""
    relative = os.path.relpath(os.path.abspath(path), os.path.abspath(root))
    parts = relative.split(os.sep)
    name = os.path.basename(relative)
    if parts[0] == "tools" and len(parts) > 2 and parts[1] == "gamedata":
        if name.startswith("Code"):
            return "test_game_logic"
        if name.startswith("Audio"):
            return "test_gamedata_audio"
        return "test_gamedata"
    if parts[0] == "tests" and len(parts) > 2:
        folder = parts[1]
    elif parts[0] == "Files" and len(parts) > 2:
        folder = parts[1]
    else:
        folder = parts[0]
    with open(os.path.join(root, "tests", "CMakeLists.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*engine_test_group\((\w+)\s+([^)]*)\)", line)
            if m and folder in m.group(2).split():
                return "test_" + m.group(1)
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "list":
        command_list(arguments)
    elif command == "apply" and len(arguments) == 3:
        command_apply(*arguments)
    elif command == "diff" and len(arguments) == 1:
        command_diff(arguments[0])
    elif command == "describe" and len(arguments) == 1:
        m = json.loads(arguments[0])
        print(f"{m['file']}:{m['line']} {m['operator']}: {m['description']}")
    elif command == "file" and len(arguments) == 1:
        print(json.loads(arguments[0])["file"])
    elif command == "sync" and len(arguments) == 2:
        command_sync(*arguments)
    elif command == "group" and len(arguments) == 2:
        group = command_group(*arguments)
        if group is None:
            sys.exit(f"no test group covers {arguments[1]}; name one with --tests")
        print(group)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
