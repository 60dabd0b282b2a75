#!/usr/bin/env python3
"""Adds up the JUnit reports in a folder and prints "N passed, N failed".

Exits non-zero when a test failed or a report is missing or unreadable."""
import pathlib
import sys
import xml.etree.ElementTree as ET

folder = pathlib.Path(sys.argv[1])
passed = failed = 0
broken = False
for report in sorted(folder.glob("*.xml")):
    try:
        root = ET.parse(report).getroot()
    except ET.ParseError as error:
        print(f"unreadable report {report}: {error}", file=sys.stderr)
        broken = True
        continue
    for case in root.iter("testcase"):
        if case.find("skipped") is not None:
            continue
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        else:
            passed += 1
if passed + failed == 0:
    broken = True
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed or broken else 0)
