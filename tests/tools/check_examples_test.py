#!/usr/bin/python3
"""The guide shows every check of velmora-check with a two-line example: the
record it is about and the finding. Each example must be what velmora-check
says today about a small story written for it, and every check must have one.

Usage: check_examples_test.py VELMORA_CHECK GUIDE [--print]
With --print, writes the examples as the guide lists them instead."""
import os
import re
import subprocess
import sys
import tempfile

check, guide = os.path.abspath(sys.argv[1]), sys.argv[2]
printing = "--print" in sys.argv[3:]

# Detail texts every story has unless it says otherwise.
DETAILS = {"000": b"hall\r\n", "001": b"north\r\n", "002": b"south\r\n", "003": b"east\r\n"}

# check: (what the first line shows, table bytes or None for no table, detail texts replaced or removed)
# The first line is the table's line the finding is at, unless given in parentheses.
STORIES = {
    "missing-table": ("(the folder has no text/move/mo_000.txt)", None, {}),
    "byte-order-mark": ("(the table saved with a byte-order mark)",
                        b"\xEF\xBB\xBF000,,000,,Go,001,none,001,mend\r\n001,,001,,mend\r\n", {}),
    "lf-line-ends": ("(the table saved with LF line ends)", b"000,,000,,Go,001,none,001,mend\n001,,001,,mend\n", {}),
    "ctrl-z": ("(a Ctrl-Z byte at the start of line 2)", b"000,,000,,Go,001,none,001,mend\r\n\x1A001,,001,,mend\r\n", {}),
    "invalid-cp932": ("(0x81 0x20 in a name: 0x81 starts a character that 0x20 cannot end)", b"000,,000,,Go \x81\x20,001,none,001,mend\r\n001,,001,,mend\r\n", {}),
    "id-blank": (None, b"000,,000,,Go,001 ,none,001 ,mend\r\n001 ,,001,,mend\r\n", {}),
    "duplicate-id": (None, b"000,,000,,Go,001,none,001,mend\r\n001,,001,,mend\r\n001,,002,,mend\r\n", {}),
    "missing-detail": (None, b"000,,000,,Go,001,none,001,mend\r\n001,,007,,mend\r\n", {}),
    "windows-name": (None, b"000,,000,,Go,001,none,001,mend\r\n001,,sea\\001,,mend\r\n", {"sea\\001": b"sea\r\n"}),
    "windows-case": (None, b"000,,000,,Go,001,none,001,mend\r\n001,,sea,,Back,000,none,000,mend\r\n002,,Sea,,mend\r\n",
                     {"sea": b"sea\r\n", "Sea": b"Sea\r\n"}),
    "utf8-name": ("001,,\u8868,,mend (the file named dm_\u8868.txt in UTF-8, as copied from Windows)",
                  b"000,,000,,Go,001,none,001,mend\r\n001,,\x95\x5c,,mend\r\n", {"\u8868": b"front\r\n"}),
    "cp932-name": ("001,,\u8868,,mend (the file named dm_\u8868.txt by its CP932 bytes, as made on Linux)",
                   b"000,,000,,Go,001,none,001,mend\r\n001,,\x95\x5c,,mend\r\n",
                   {os.fsdecode(b"\x95\x5c"): b"front\r\n"}),
    "missing-mend": (None, b"000,,000,,Go,001,none,001,Stay,000,none,000\r\n001,,001,,mend\r\n", {}),
    "empty-name": (None, b"000,,000,,,001,none,001,Go,001,none,001,mend\r\n001,,001,,mend\r\n", {}),
    "no-record": (None, b"000,,000,,Go,O01,none,O01,mend\r\n001,,001,,mend\r\n", {}),
    "same-alternate": (None, b"000,,000,,Key,000,001e,000,Go,001,001x,001,mend\r\n001,,001,,mend\r\n", {}),
    "no-ending": (None, b"000,,000,,Wait,000,none,000,mend\r\n", {}),
    "bad-event-code": (None, b"000,,000,,Go,001,abce,001,mend\r\n001,,001,,mend\r\n", {}),
    "full-event": (None, b"000,,000,,Go,001,011e,001,mend\r\n001,,001,,mend\r\n", {}),
    "event-below-one": (None, b"000,,000,,Go,001,000e,001,mend\r\n001,,001,,mend\r\n", {}),
    "aliased-event": (None, b"000,,000,,A,001, 01e,001,B,001,001e,001,mend\r\n"
                            b"001,,001,,Go,002,001x,003,mend\r\n002,,002,,mend\r\n003,,003,,mend\r\n", {}),
    "unused-event": (None, b"000,,000,,Go,001,005e,001,mend\r\n001,,001,,mend\r\n", {}),
    "never-recorded": (None, b"000,,000,,Go,001,007x,002,mend\r\n001,,001,,mend\r\n002,,002,,mend\r\n", {}),
    "flag-case": (None, b"000,,000,,Go,001,006E,001,Back,001,006x,002,mend\r\n001,,001,,mend\r\n002,,002,,mend\r\n",
                  {}),
    "start-error": (None, b"000,,009,,Go,001,none,001,mend\r\n001,,001,,mend\r\n", {}),
    "no-start": (None, b"001,,001,,mend\r\n", {}),
    "choice-error": ("(entry 1 leads to 001,,009,,mend, and there is no dm_009.txt)", b"000,,000,,Go,001,none,001,mend\r\n001,,009,,mend\r\n", {}),
    "stuck-choice": (None, b"000,,000,,Go,404,none,404,End,001,none,001,mend\r\n001,,001,,mend\r\n", {}),
    "full-event-reached": (None, b"000,,000,,Go,001,011e,001,mend\r\n001,,001,,mend\r\n", {}),
    "soft-lock": (None, b"000,,000,,Key,001,001e,001,Door,002,none,002,End,003,none,003,mend\r\n"
                        b"001,,001,,Back,000,none,000,mend\r\n002,,002,,Open,002,001x,003,mend\r\n003,,003,,mend\r\n",
                  {}),
    "no-way-out": (None, b"000,,000,,Trap,001,none,001,End,002,none,002,mend\r\n"
                         b"001,,001,,Wait,001,none,001,mend\r\n002,,002,,mend\r\n", {}),
    "misspelt-mend": (None, b"000,,000,,Go,001,none,001,mend\r\n001,,001,,Mend\r\n", {}),
    "unread-entry": (None, b"000,,000," + b"".join(b",%c,000,none,000" % c for c in b"abcdefghij") +
                           b",k,001,none,001\r\n001,,001,,mend\r\n", {}),
    "unreachable-move": (None, b"000,,000,,mend\r\n001,,001,,Back,000,none,000,mend\r\n", {}),
    "never-taken": (None, b"000,,000,,Go,001,001x,002,Mark,003,001e,003,mend\r\n"
                          b"001,,001,,mend\r\n002,,002,,mend\r\n003,,003,,mend\r\n", {}),
    "recorded-again": (None, b"000,,000,,Key,001,005e,001,mend\r\n001,,001,,Back,000,005e,002,mend\r\n"
                             b"002,,002,,mend\r\n", {}),
    "no-change": (None, b"000,,000,,Wait,000,none,000,End,001,none,001,mend\r\n001,,001,,mend\r\n", {}),
    "ending-reached": (None, b"000,,000,,End,001,none,001,mend\r\n001,,001,,mend\r\n", {}),
    "ending-unreached": (None, b"000,,000,,Go,001,002x,002,mend\r\n001,,001,,mend\r\n002,,002,,mend\r\n", {}),
}


def rules():
    """Every check velmora-check has, as its SARIF log lists them."""
    import json
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(f"{root}/work")
        out = subprocess.run([check, "-C", f"{root}/work", "--format", "sarif"], capture_output=True, check=False)
        return [(r["id"], r["defaultConfiguration"]["level"], r["shortDescription"]["text"])
                for r in json.loads(out.stdout)["runs"][0]["tool"]["driver"]["rules"]]


def example(name):
    """The two lines the guide shows for a check."""
    first, table, details = STORIES[name]
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(f"{root}/run")
        os.makedirs(f"{root}/text/move")
        os.makedirs(f"{root}/text/detail_m")
        if table is not None:
            with open(f"{root}/text/move/mo_000.txt", "wb") as f:
                f.write(table)
        for detail, text in {**DETAILS, **details}.items():
            if text is not None:
                with open(f"{root}/text/detail_m/dm_{detail}.txt", "wb") as f:
                    f.write(text)
        out = subprocess.run([check, "-C", "run", "--verbose"], cwd=root, capture_output=True, check=False)
    listing = out.stdout.decode()
    found = [line for line in listing.splitlines() if f"[{name}]" in line]
    assert found, (name, listing)
    finding = found[0]
    if first is None:
        line = int(re.match(r"[^:]*:(\d+):", finding).group(1))
        first = table.split(b"\r\n")[line - 1].decode("cp932", errors="replace")
    return first, finding


checks = rules()
missing = [name for name, _, _ in checks if name not in STORIES]
assert not missing, f"no example story for {missing}"

if printing:
    for name, level, summary in checks:
        first, finding = example(name)
        print(f"`{name}` ({level}): {summary}\n\n    {first}\n    {finding}\n")
    sys.exit(0)

with open(guide, encoding="utf-8") as f:
    text = f.read()
for name, _, _ in checks:
    first, finding = example(name)
    shown = f"    {first}\n    {finding}\n"
    assert shown in text, f"the guide's example of [{name}] is not what velmora-check says:\n{shown}"
print(f"examples: all {len(checks)} checks shown as velmora-check says them")
