#!/usr/bin/env python3
"""Two builds' velmora-check on the same stories, their JSON compared.

    explorer_agreement.py OLD_CHECK NEW_CHECK [--stories N] [--seed S]
        [--old-option OPTION ...] [--new-option OPTION ...] [--story DIR ...] [--keep DIR]

Writes N small random stories (ids that repeat, entries past the tenth, ghost
entries, empty names, every form of event code, targets and detail texts that
are missing, LF without CR), adds each --story DIR as it is, runs both
programs on each with --format json and the options given (an earlier build
needs --old-option=--max-states=100000000 to explore completely), and
prints every story whose findings or summary differ. The player's path in
the reproduction lines is the one difference allowed. Exits 1 when any
story differs.
"""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

EVENT_CODES = [
    "none", "none", "none", "001e", "001x", "002e", "002x", "003e", "003", " 01e", "+01e", "$01e",
    "010e", "$0Ae", "011e", "011x", "000e", "-01e", "abce", "1e", "", "001E", "001ex", "005e", "005x",
]


def ident(n):
    return "%03d" % n


def random_story(rng):
    """The move table and the detail texts of one story, as bytes."""
    moves = rng.randint(1, 9) if rng.random() < 0.8 else rng.randint(10, 40)
    ids = [ident(i) for i in range(moves)] + rng.sample(["099", " 01", "abc", ""], rng.randint(0, 1))
    details = {}
    for i in range(moves):
        if rng.random() < 0.95:
            details[ident(i)] = ("page %d\r\n" % i).encode()
    lines = []
    for i in range(moves + rng.randint(0, 3)):
        move = ident(i) if i < moves else rng.choice(ids)
        fields = [move, "x", ident(rng.randrange(moves + (rng.random() < 0.1))), "y"]
        entries = rng.choice([0, 1, 2, 2, 3, 3, 4, 11])
        for _ in range(entries):
            name = rng.choice(["Go", "Wait", "", "mend" if rng.random() < 0.05 else "Look"])
            usual = rng.choice(ids) if rng.random() < 0.9 else "404"
            alternate = rng.choice(ids) if rng.random() < 0.9 else "405"
            fields += [name, usual, rng.choice(EVENT_CODES), alternate]
        if entries < 10 and rng.random() < 0.8:
            fields.append("mend")
        elif rng.random() < 0.5:
            fields = fields[: rng.randint(4, len(fields))]
        line = ",".join(fields)
        if rng.random() < 0.03:
            line += "\n" + ident(rng.randrange(moves)) + ",,000,,mend"
        lines.append(line.encode())
    end = b"\r" if rng.random() < 0.05 else b"\r\n"
    return end.join(lines) + b"\r\n", details


def write_story(root, table, details):
    os.makedirs(os.path.join(root, "text", "move"))
    os.makedirs(os.path.join(root, "text", "detail_m"))
    os.makedirs(os.path.join(root, "run"))
    with open(os.path.join(root, "text", "move", "mo_000.txt"), "wb") as f:
        f.write(table)
    for detail_id, text in details.items():
        with open(os.path.join(root, "text", "detail_m", "dm_%s.txt" % detail_id), "wb") as f:
            f.write(text)
    return os.path.join(root, "run")


def check(program, work, options):
    run = subprocess.run([program, "-C", work, "--format", "json"] + options, capture_output=True, timeout=600)
    if run.returncode not in (0, 1):
        return {"exit": run.returncode, "stderr": run.stderr.decode(errors="replace")}
    # The reproduction lines name each build's own player.
    return json.loads(re.sub(r"[^\"' ]*velmora-play", "PLAYER", run.stdout.decode()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--stories", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--old-option", action="append", default=[])
    parser.add_argument("--new-option", action="append", default=[])
    parser.add_argument("--story", action="append", default=[])
    parser.add_argument("--keep")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    root = args.keep or tempfile.mkdtemp(prefix="velmora-agreement-")
    works = [(path, path) for path in args.story]
    for n in range(args.stories):
        table, details = random_story(rng)
        works.append(("random story %d" % n, write_story(os.path.join(root, str(n)), table, details)))
    differ = 0
    states = 0
    for name, work in works:
        old = check(args.old, work, sum((o.split("=", 1) for o in args.old_option), []))
        new = check(args.new, work, sum((o.split("=", 1) for o in args.new_option), []))
        states += new.get("summary", {}).get("states", 0)
        if old != new:
            differ += 1
            print("differs: %s (%s)" % (name, work))
    print("%d stories, %d states, %d differ" % (len(works), states, differ))
    if not args.keep:
        shutil.rmtree(root)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
