#!/usr/bin/env python3
"""Reads ctest's JUnit report and tells whether every failed test failed only
because the sanitizer's exit-time leak check crashed in its own thread after
all of the test's cases had passed ("Tracer caught signal"). Those runs found
nothing wrong with the engine and are worth one more try; any other failure
(a failed case, a leak that was found, a sanitizer report) is not.

Exit 0 and print the names when every failure is such a crash, 1 otherwise.
"""
import sys
import xml.etree.ElementTree as ET


def only_checker_crashes(report_path):
    try:
        root = ET.parse(report_path).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"cannot read the test report {report_path}: {error}", file=sys.stderr)
        return None
    crashed = []
    for case in root.iter("testcase"):
        if case.get("status") != "fail":
            continue
        out = case.findtext("system-out") or ""
        if ("Tracer caught signal" in out
                and "LeakSanitizer has encountered a fatal error" in out
                and "[  PASSED  ]" in out
                and "[  FAILED  ]" not in out
                and "detected memory leaks" not in out
                and "ERROR: AddressSanitizer" not in out
                and "runtime error:" not in out):
            crashed.append(case.get("name"))
        else:
            return None
    return crashed


def main():
    if len(sys.argv) != 2:
        print("usage: leak_check_crashes.py REPORT.xml", file=sys.stderr)
        return 2
    crashed = only_checker_crashes(sys.argv[1])
    if not crashed:
        return 1
    for name in crashed:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
