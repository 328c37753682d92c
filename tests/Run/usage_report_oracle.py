#!/usr/bin/python3
"""Checks a usage report as the test server received it.

    usage_report_oracle.py INPUT.json

INPUT: {"request": the server's "METHOD PATH" line, "salts": [head, tail],
and the facts the report should carry: deviceId, reportKey and gameKey
(hex), project, version words (four numbers as the chunk holds them),
language, region, win, dpi, micN, aud, slots ([connected, buttons, axes]
per pad slot)}. Prints "ok", or each difference on a line of its own.
"""

import base64
import hashlib
import json
import sys
import urllib.parse
import zlib

FIRST = ["mID", "mUS", "mGM", "gN", "gV", "osT", "osV", "osL", "osR"]
LAST = ["win", "dpi", "micN", "aud", "gpad"]


def expected_pairs(facts):
    words = facts["version"]
    mask, pads = 0, ""
    for connected, buttons, axes in facts["slots"]:
        if connected:
            pads += "(%d,%d)," % (buttons, axes)
        mask = (mask | (1 if connected else 0)) << 1
    return {
        "mID": hashlib.md5(facts["deviceId"].encode()).hexdigest(),
        "mUS": facts["reportKey"],
        "mGM": facts["gameKey"],
        "gN": facts["project"],
        "gV": "%d.%d.%d.%d" % (words[0], words[1], words[3], words[2]),
        "osT": "1",
        "osL": facts["language"],
        "osR": facts["region"],
        "win": facts["win"],
        "dpi": facts["dpi"],
        "micN": str(facts["micN"]),
        "aud": facts["aud"],
        "gpad": "%d,0x%08x,%s" % (len(facts["slots"]), mask, pads),
    }


def check(facts):
    problems = []
    method, path = facts["request"].split(" ", 1)
    if method != "GET":
        problems.append("method " + method)
    url = urllib.parse.urlsplit(path)
    if url.path != "/pingback":
        problems.append("path " + url.path)
    query = urllib.parse.parse_qs(url.query, strict_parsing=True)
    if sorted(query) != ["data", "validate"] or len(query["data"]) != 1:
        return problems + ["query keys %s" % sorted(query)]
    if not url.query.startswith("data=") or "&validate=" not in url.query:
        problems.append("query order")
    data = query["data"][0]
    pairs = json.loads(zlib.decompress(base64.b64decode(data, validate=True)), object_pairs_hook=list)
    keys = [key for key, _ in pairs]
    if keys[:len(FIRST)] != FIRST or keys[-len(LAST):] != LAST:
        problems.append("keys " + " ".join(keys))
    values = dict(pairs)
    for key, value in expected_pairs(facts).items():
        if values.get(key) != value:
            problems.append("%s: %r, expected %r" % (key, values.get(key), value))
    if not (values.get("osV", "").startswith("0x") and len(values["osV"]) == 10):
        problems.append("osV " + values.get("osV", ""))
    head, tail = facts["salts"]
    digest = hashlib.md5((head + data + tail).encode()).hexdigest()
    validate = query["validate"][0]
    if len(validate) != 4 or not any(digest[k:k + 4] == validate for k in range(0, 24, 2)):
        problems.append("validate %s not in %s" % (validate, digest))
    return problems


def main():
    with open(sys.argv[1]) as file:
        problems = check(json.load(file))
    print("\n".join(problems) if problems else "ok")


if __name__ == "__main__":
    sys.exit(main())
