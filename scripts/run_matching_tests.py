#!/usr/bin/env python3
"""Runs the single tests whose names match a regular expression.

Every test executable runs whole as one CTest entry (labelled "whole"), so
`ctest -R` alone would only match those entries' group names. This script
asks each whole entry's executable for its test names, runs the ones that
match through the executable's own filter, with the entry's environment
and after the set-up entries it needs, and then the other CTest entries
(fuzz replays, stress and pooled runs) whose names match, through ctest.

    run_matching_tests.py BUILD_DIR REGEX [ctest options...]

Exit status 0 when everything that matched passed, 1 when something
failed, 2 when nothing matched.
"""
import json
import os
import re
import subprocess
import sys


def ctest_entries(build_dir):
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build_dir,
                           check=True, capture_output=True, text=True).stdout
    return json.loads(shown).get("tests", [])


def properties(entry):
    return {p["name"]: p["value"] for p in entry.get("properties", [])}


def gtest_names(executable):
    listed = subprocess.run([executable, "--gtest_list_tests"], check=True,
                            capture_output=True, text=True).stdout
    names, suite = [], ""
    for line in listed.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            names.append(suite + line.split("#")[0].strip())
    return names


def run_setups(build_dir, needed, entries, done, ctest_args):
    for entry in entries:
        setup = properties(entry).get("FIXTURES_SETUP", [])
        if entry["name"] in done or not set(setup) & set(needed):
            continue
        done.add(entry["name"])
        subprocess.run(["ctest", "--output-on-failure", "-R", "^%s$" % re.escape(entry["name"])]
                       + ctest_args, cwd=build_dir, check=True)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir, pattern, ctest_args = sys.argv[1], re.compile(sys.argv[2]), sys.argv[3:]
    entries = ctest_entries(build_dir)
    matched, failed, setups_done, seen = 0, [], set(), set()
    for entry in entries:
        props = properties(entry)
        command = entry["command"]
        # An executable's single tests run once, whichever entries share it.
        if "whole" not in props.get("LABELS", []) or command[0] in seen:
            continue
        seen.add(command[0])
        names = [n for n in gtest_names(command[0]) if pattern.search(n) and ".DISABLED_" not in n]
        if not names:
            continue
        matched += len(names)
        run_setups(build_dir, props.get("FIXTURES_REQUIRED", []), entries, setups_done, ctest_args)
        env = dict(os.environ)
        for assignment in props.get("ENVIRONMENT", []):
            key, _, value = assignment.partition("=")
            env[key] = value
        print("%s: %d matching test(s)" % (os.path.basename(command[0]), len(names)), flush=True)
        run = subprocess.run([command[0], "--gtest_filter=" + ":".join(names)],
                             cwd=props.get("WORKING_DIRECTORY", build_dir), env=env)
        if run.returncode != 0:
            failed.append(os.path.basename(command[0]))
    others = [e["name"] for e in entries
              if "whole" not in properties(e).get("LABELS", []) and pattern.search(e["name"])]
    if others:
        matched += len(others)
        run = subprocess.run(["ctest", "--output-on-failure", "-LE", "^whole$", "-R", sys.argv[2]]
                             + ctest_args, cwd=build_dir)
        if run.returncode != 0:
            failed.append("ctest -R " + sys.argv[2])
    if matched == 0:
        print("no test matches %s" % sys.argv[2], file=sys.stderr)
        return 2
    if failed:
        print("failed: " + ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
