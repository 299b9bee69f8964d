#!/usr/bin/python3
"""velmora-check --format sarif on a story with planted faults: the log must
validate against the published SARIF 2.1.0 schema, and say what the plain
listing says, at the same places."""
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

check, schema_path = sys.argv[1], sys.argv[2]

with tempfile.TemporaryDirectory() as root:
    os.makedirs(f"{root}/work")
    os.makedirs(f"{root}/text/move")
    os.makedirs(f"{root}/text/detail_m")
    table = ("000,,000,,北へ,001,none,001,Lost,404,none,404,mend\r\n"
             "001,,001,,Back,000,001e,000,mend\r\n"
             "001,,009,,mend\r\n").encode("cp932")
    with open(f"{root}/text/move/mo_000.txt", "wb") as f:
        f.write(table)
    with open(f"{root}/text/detail_m/dm_000.txt", "wb") as f:
        f.write(b"start\r\n")

    def run(*args):
        return subprocess.run([check, "-C", f"{root}/work", *args], capture_output=True, check=False)

    sarif = run("--format", "sarif")
    assert sarif.returncode == 1, sarif
    log = json.loads(sarif.stdout)
    with open(schema_path, encoding="utf-8") as f:
        jsonschema.validate(log, json.load(f))

    (run_,) = log["runs"]
    driver = run_["tool"]["driver"]
    assert driver["name"] == "velmora-check" and driver["version"], driver
    rules = [r["id"] for r in driver["rules"]]
    results = run_["results"]
    assert results, log
    for result in results:
        assert rules[result["ruleIndex"]] == result["ruleId"], result

    def place(result):
        region = result["locations"][0]["physicalLocation"]["region"]
        return (result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
                region["startLine"], region["startColumn"], result["ruleId"])

    # The target 404 is field 10 of line 1, at character 32: "北へ" counts two.
    assert ("../text/move/mo_000.txt", 1, 32, "no-record") in map(place, results), results
    duplicate = next(r for r in results if r["ruleId"] == "duplicate-id")
    assert duplicate["relatedLocations"][0]["physicalLocation"]["region"]["startLine"] == 3, duplicate
    locked = next(r for r in results if r["ruleId"] == "soft-lock")
    assert locked["properties"]["choices"] is not None, locked

    # The choice that leads to 404 is stuck because 404 has no record: it says so.
    stuck = next(r for r in results if r["ruleId"] == "stuck-choice")
    assert stuck["properties"]["causedBy"] == {"line": 1, "column": 32, "ruleId": "no-record"}, stuck

    # The same findings, at the same places, as the full plain listing.
    plain = run("--verbose").stdout.decode()
    for uri, line, column, rule in map(place, results):
        assert f"{uri}:{line}:{column}:" in plain and f"[{rule}]" in plain, (uri, line, column, rule, plain)
print("sarif: valid")
