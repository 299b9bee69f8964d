#!/usr/bin/env python3
"""velmora-play.exe under Wine against the Linux velmora-play, and both against an independent
model of the reader (disk_model.py): the same stories played with the same choices give the
same JSON byte for byte, on the sample, the stories the tests play (the playthrough's, the
page test's), hostile stories written here and generated ones. Where the two platforms' file
systems differ (a folder where a file should be, a file another program holds open for
writing) each must give what the model says its platform gives. velmora-check.exe must say what this machine's velmora-check says of every
story written here, but for where it finds velmora-play, how it names the story's folder and
the shell its lines to see a finding are for, which cmd.exe runs to the same screens.

    cross_play_test.py HOST_PLAY WINE_RUN WINE_PREFIX PLAY_EXE HOLD_EXE SAMPLE_RUN PLAYTHROUGH \
                       HOST_CHECK CHECK_EXE
"""
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import disk_model  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "web"))
from story_bytes import CR_LF as CRLF, every_byte_pattern, every_character, table  # noqa: E402

HOST_PLAY, WINE_RUN, PREFIX, PLAY_EXE, HOLD_EXE, SAMPLE_RUN, PLAYTHROUGH, HOST_CHECK, CHECK_EXE = sys.argv[1:10]


def record(move, detail, *entries):
    """A move record; each entry is (name, target, event, alternate)."""
    fields = [move, b"", detail, b""]
    for entry in entries:
        fields += list(entry)
    return b",".join(fields)


NONE = b"none"
STORIES = {
    "line-ends": {
        "text/move/mo_000.txt": record(b"000", b"000", (b"on", b"001", NONE, b"001"), (b"Line\nfeed", b"002", NONE,
                                                                                            b"002"), (b"mend",))
        + b"\r" + record(b"001", b"lf", (b"back", b"000", NONE, b"000"), (b"mend",)) + CRLF
        + b"002,,crlf\r\n\x1a003,,000,,never,000,none,000,mend\r\n",
        "text/detail_m/dm_000.txt": b"first\rsecond\r\nthird\nstill third\r\n\r\nafter empty",
        "text/detail_m/dm_lf.txt": b"only\nLF\nline ends\n",
        "text/detail_m/dm_crlf.txt": b"\x1a",
    },
    "marks": {
        "text/move/mo_000.txt": table(
            b"\xef\xbb\xbf000,,bom,,hidden,000,none,000,mend",
            record(b"000", b"000", (b"Nul\x00name", b"001", NONE, b"001"), (b"\x93\xfc\x82\xe9", b"001", NONE, b"001"),
                   (b"", b"001", NONE, b"001"), (b"mend",)),
            b"001,,nul,,back,000,none,000,mend"),
        "text/detail_m/dm_000.txt": table(b"\x95\xb6\x8e\x9a <b>not bold</b> &amp;", b"\x83\x65\x83\x58\x83\x67"),
        "text/detail_m/dm_bom.txt": b"\xef\xbb\xbftext after a mark" + CRLF,
        "text/detail_m/dm_nul.txt": b"a\x00b" + CRLF,
    },
    "ids": {
        "text/move/mo_000.txt": table(
            record(b"000", b"first", (b"dup", b"001", NONE, b"001"), (b"mend",)),
            record(b"000", b"second", (b"dup", b"001", NONE, b"001"), (b"empty", b"", NONE, b""),
                   (b"nowhere", b"404", NONE, b"404"), (b"blank id", b" 001", NONE, b" 001"), (b"mend",)),
            b"",
            record(b"001", b"one", (b"back", b"000", NONE, b"000"), (b"mend",)),
            record(b" 001", b"blank", (b"back", b"000", NONE, b"000"), (b"mend",))),
        "text/detail_m/dm_first.txt": b"first record",
        "text/detail_m/dm_second.txt": b"second record wins",
        "text/detail_m/dm_one.txt": b"one",
        "text/detail_m/dm_blank.txt": b"blank id",
        "text/detail_m/dm_.txt": b"the empty line's text",
    },
    "events": {
        "text/move/mo_000.txt": table(
            record(b"000", b"000", (b"end 5", b"001", b"005e", b"002"), (b"test 5", b"001", b"005x", b"002"),
                   (b"full", b"001", b"011e", b"001"), (b"ten", b"001", b"010e", b"001"),
                   (b"blank", b"001", b" 01e", b"002"), (b"plus", b"001", b"+01e", b"002"),
                   (b"hex", b"001", b"$01e", b"002"), (b"bad", b"001", b"abce", b"001"),
                   (b"short", b"001", b"1e", b"001"), (b"zero", b"001", b"000e", b"001")),
            record(b"001", b"001", (b"back", b"000", NONE, b"000"), (b"upper", b"000", b"001E", b"000"),
                   (b"neg", b"000", b"-01e", b"000"), (b"space", b"000", b"01 e", b"000"), (b"two", b"000", NONE, b"000"),
                   (b"mend",)),
            b"002,,002,,back,000,none,000,mend"),
        "text/detail_m/dm_000.txt": b"events",
        "text/detail_m/dm_001.txt": b"usual",
        "text/detail_m/dm_002.txt": b"alternate",
    },
    "ghosts": {
        "text/move/mo_000.txt": table(
            b"000,,000,,a,001,none,001,b,002,none,002",
            b"001,,000,,mend",
            b"002,,000," + b",".join(b"e%d,000,none,000" % i for i in range(1, 11)) + b",past,000,none,000"),
        "text/detail_m/dm_000.txt": b"ghost entries",
    },
    "missing": {
        "text/move/mo_000.txt": table(
            record(b"000", b"000", (b"no text", b"001", NONE, b"001"), (b"half", b"002", NONE, b"002"),
                   (b"nul id", b"003", NONE, b"003"), (b"mend",)),
            b"001,,none,,back,000,none,000,mend",
            b"002,,000,,back,000,none,000,mend",
            b"002,,gone,,back,000,none,000,mend",
            b"003,,a\x00b,,back,000,none,000,mend"),
        "text/detail_m/dm_000.txt": b"here",
        "text/detail_m/dm_a": b"the wrong file",
    },
    "no-table": {"text/move": None, "text/detail_m/dm_000.txt": b"x"},
    "no-folder": {"text/detail_m/dm_000.txt": b"x"},
    "no-details": {"text/move/mo_000.txt": table(b"000,,000,,a,000,none,000,mend")},
    "every-character": {
        "text/move/mo_000.txt": table(b"000,,all,,\x82\xa0,000,none,000,\x95\\,000,none,000,mend"),
        "text/detail_m/dm_all.txt": every_character(),
    },
    "every-byte-pattern": {
        "text/move/mo_000.txt": table(b"000,,bytes,,\x80,000,none,000,\x85\x40,000,none,000,\xeb\x40,000,none,000,"
                                      b"\x82],000,none,000,\x82\xfd,000,none,000,mend"),
        "text/detail_m/dm_bytes.txt": every_byte_pattern(),
    },
}

# Where the platforms' file systems answer differently: a folder where a detail text should
# be, and a detail text another program holds open for writing (held on Windows only).
PLATFORM_STORIES = {
    "folder-as-file": ({"text/move/mo_000.txt": table(b"000,,000,,in,001,none,001,mend", b"001,,dir,,x,000,none,000,mend"),
                        "text/detail_m/dm_000.txt": b"before", "text/detail_m/dm_dir.txt": None}, None),
    "held-open": ({"text/move/mo_000.txt": table(b"000,,000,,in,001,none,001,mend", b"001,,held,,x,000,none,000,mend"),
                   "text/detail_m/dm_000.txt": b"before", "text/detail_m/dm_held.txt": b"an editor has it"},
                  "text/detail_m/dm_held.txt"),
}


def generated(seed):
    """A small story of hostile bytes: ids from a few, names with damage and NULs, every kind
    of event code, line ends of every kind, Ctrl-Z, texts missing."""
    rnd = random.Random(seed)
    ids = [b"000", b"001", b"002", b"", b" 01", b"0\x82\xa0"]
    codes = [NONE, b"001e", b"002e", b"001x", b"011e", b"$0Ae", b" 02e", b"abce", b"1e", b"", b"none"]
    piece = [b"a", b"\x82\xa0", b"\xb1", b"\x00", b"\x80", b"\x85\x40", b"\x82", b"]", b"\xef\xbb\xbf", b" ", b"\n"]
    name = lambda: b"".join(rnd.choice(piece) for _ in range(rnd.randint(0, 4))).replace(b",", b"")
    ends = [CRLF, CRLF, CRLF, b"\r", b"\n"]
    lines = []
    for _ in range(rnd.randint(1, 8)):
        entries = [(name(), rnd.choice(ids), rnd.choice(codes), rnd.choice(ids)) for _ in range(rnd.randint(0, 10))]
        fields = [rnd.choice(ids), b"", rnd.choice([b"000", b"001", b"x", b"", b"gone"]), b""]
        for entry in entries:
            fields += list(entry)
        if len(entries) < 10 and rnd.random() < 0.8:
            fields.append(b"mend")
        lines.append(b",".join(fields) + rnd.choice(ends))
    data = b"".join(lines)
    if rnd.random() < 0.2:
        cut = rnd.randint(0, len(data))
        data = data[:cut] + b"\x1a" + data[cut:]
    files = {"text/move/mo_000.txt": data}
    for detail in [b"000", b"001", b"x", b""]:
        if rnd.random() < 0.8:
            text = b"".join(name() + rnd.choice(ends) for _ in range(rnd.randint(0, 3)))
            files["text/detail_m/dm_" + detail.decode() + ".txt"] = text
    return files


def walks(seed, count=2, length=14):
    rnd = random.Random(seed)
    return [[rnd.randint(1, 10) for _ in range(length)] for _ in range(count)]


def write(root, files):
    """The story's files below `root`, a None value a folder, and the working folder root/run."""
    for relative, data in files.items():
        path = root / os.fsdecode(relative)
        if data is None:
            path.mkdir(parents=True, exist_ok=True)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    (root / "run").mkdir(exist_ok=True)


def page_test_stories():
    """The stories the page's browser test plays, as it writes them."""
    web = str(Path(__file__).resolve().parents[1] / "web")
    sys.path.insert(0, web)
    try:
        import page_test  # noqa: E402 (with its own model, tests/web/reader_model.py)
    finally:
        sys.path.remove(web)
    return {f"page-{name}": story["files"] for name, story in page_test.STORIES.items()}


def choices_text(choices):
    return "".join(f"{c}\n" for c in choices).encode()


def play_linux(run, choices):
    return subprocess.run([HOST_PLAY, "-C", str(run), "--json"], input=choices_text(choices), capture_output=True,
                          timeout=120).stdout


def play_windows(run, choices, held=None):
    command = [WINE_RUN, PREFIX]
    if held:
        command += [HOLD_EXE, "Z:" + str(held), "Z:" + PLAY_EXE]
    else:
        command += [PLAY_EXE]
    command += ["-C", "Z:" + str(run), "--json"]
    done = subprocess.run(command, input=choices_text(choices), capture_output=True, timeout=120)
    if done.returncode != 0:
        print(f"velmora-play.exe -C {run} exited {done.returncode}: {done.stderr[-500:]!r}")
    return done.stdout


# A story too large to explore whole is cut short by its memory budget at the same state on both
# checkers, which its time budget, kept by each machine's clock, would not be.
BUDGET = ["--explore-memory", "16", "--explore-time", "250"]


def posix_form(line):
    """A line velmora-check.exe gives for cmd.exe in the form velmora-check gives a POSIX shell."""
    line = re.sub(rb'cmd /c "echo ([^"]*)" \| ',
                  lambda m: b"printf '" + b"".join(c + b"\\n" for c in m.group(1).split(b"& echo ")) + b"' | ", line)
    line = re.sub(rb'(--from|--events) "([^"]*)"', rb"\1 '\2'", line)
    return line.replace(b" <NUL", b" </dev/null").replace(b"  & rem ", b"  # ")


def checked(run):
    """What velmora-check and velmora-check.exe say of the story at `run`, with their status;
    the player's command and the story's folder in the reproductions made alike, and the
    lines for cmd.exe in a POSIX shell's form."""
    host = subprocess.run([HOST_CHECK, "-C", str(run)] + BUDGET, capture_output=True, timeout=300)
    wine = subprocess.run([WINE_RUN, PREFIX, CHECK_EXE, "-C", "Z:" + str(run)] + BUDGET, capture_output=True,
                          timeout=300)
    same = lambda out: re.sub(rb"\S*velmora-play(\.exe)? -C \S+", b"velmora-play -C DIR", out)
    return (host.returncode, same(host.stdout)), (wine.returncode, same(posix_form(wine.stdout)))


SEEN = 0  # the lines to see a finding run by cmd.exe


def seen(run, scratch):
    """Each line velmora-check.exe gives to see a finding in the story at `run`, run by cmd.exe
    from a batch file, shows what velmora-check's line shows in a POSIX shell: the faults."""
    lines = lambda out: [line.split(b"    to see it: ", 1)[1] for line in out.splitlines()
                         if line.startswith(b"    to see it: ") and b" too many to show here" not in line]
    posix = lines(subprocess.run([HOST_CHECK, "-C", str(run)] + BUDGET, capture_output=True, timeout=300).stdout)
    cmd = lines(subprocess.run([WINE_RUN, PREFIX, CHECK_EXE, "-C", "Z:" + str(run)] + BUDGET, capture_output=True,
                               timeout=300).stdout)
    if not posix or len(posix) != len(cmd):
        return [f"{run}: {len(posix)} lines to see a finding for a POSIX shell, {len(cmd)} for cmd.exe"]
    faults = []
    global SEEN
    SEEN += len(cmd)
    for n, (p, c) in enumerate(zip(posix, cmd)):
        shown = subprocess.run(["bash", "-c", p.decode()], capture_output=True, timeout=120).stdout
        batch = scratch / f"see-{n}.bat"
        batch.write_bytes(b"@echo off\r\n" + c + b"\r\n")
        ran = subprocess.run([WINE_RUN, PREFIX, "cmd", "/c", "Z:" + str(batch).replace("/", "\\")],
                             capture_output=True, timeout=120).stdout
        if ran != shown or not shown:
            faults.append(f"{run}: cmd.exe's {c!r} and bash's {p!r}, {first_difference(ran, shown)}")
    return faults


def recorded(run, folder):
    """velmora-play.exe's --record twice over (the second replacing the first's files) and
    --expect replaying it: the faults found, with the saved transcript held to the Linux
    player's."""
    faults = []
    name = folder / "walk"
    for choices in ([2, 1, 1], [1, 2, 1]):
        wine = subprocess.run([WINE_RUN, PREFIX, PLAY_EXE, "-C", "Z:" + str(run), "--record", "Z:" + str(name)],
                              input=choices_text(choices), capture_output=True, timeout=120)
        if wine.returncode != 0:
            faults.append(f"--record exited {wine.returncode}: {wine.stderr[-300:]!r}")
    linux = subprocess.run([HOST_PLAY, "-C", str(run), "--json"], input=choices_text([1, 2, 1]), capture_output=True)
    saved = (folder / "walk.jsonl").read_bytes() if (folder / "walk.jsonl").exists() else b""
    if saved != linux.stdout:
        faults.append(f"--record's transcript and Linux's, {first_difference(saved, linux.stdout)}")
    expect = subprocess.run([WINE_RUN, PREFIX, PLAY_EXE, "-C", "Z:" + str(run), "--expect", "Z:" + str(name) + ".jsonl"],
                            input=(folder / "walk.choices").read_bytes(), capture_output=True, timeout=120)
    if expect.returncode != 0:
        faults.append(f"--expect exited {expect.returncode}: {expect.stdout[-300:]!r} {expect.stderr[-300:]!r}")
    left = [p.name for p in folder.iterdir() if p.name.startswith(".walk")]
    if left:
        faults.append(f"temporary files left: {left}")
    return faults


def model(run, choices, platform, held=None):
    records = disk_model.Reader(str(run), platform, [held] if held else []).play(choices)
    return "".join(r + "\n" for r in records).encode()


def first_difference(a, b):
    for n, (x, y) in enumerate(zip(a.splitlines(), b.splitlines()), 1):
        if x != y:
            return f"line {n}:\n    {x[:400]!r}\n    {y[:400]!r}"
    return f"lengths {len(a.splitlines())} and {len(b.splitlines())} lines"


def own_prefix(work):
    """A Wine prefix of the test's own, a copy of the build's (its files linked, its registry
    copied), with its server kept running until the test ends: programs that start as the
    server of a shared prefix goes away can find no server."""
    global PREFIX
    copy = work / "wine"
    subprocess.run(["cp", "-al", PREFIX, str(copy)], check=True)
    for hive in ("system.reg", "user.reg", "userdef.reg"):
        if (Path(PREFIX) / hive).exists():
            (copy / hive).unlink()  # a link to the build's: a copy of its own instead
            shutil.copyfile(Path(PREFIX) / hive, copy / hive)
    PREFIX = str(copy)
    subprocess.run(["wineserver", "-p"], env={**os.environ, "WINEPREFIX": PREFIX}, check=True)
    # The first program starts the prefix's services, which live as long as its server: they
    # must not hold the output of a program the test reads to its end.
    subprocess.run([WINE_RUN, PREFIX, PLAY_EXE, "--help"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


def main():
    work = Path(tempfile.mkdtemp())
    runs = []  # (name, run folder, choices, held path)
    try:
        own_prefix(work)
        sample = work / "sample"
        shutil.copytree(Path(SAMPLE_RUN).parent, sample)
        for choices in walks(1, 4, 20) + [[1, 1, 1, 1], [2, 2, 2, 2]]:
            runs.append(("sample", sample / "run", choices, None))
        # A working folder past MAX_PATH's 260 characters, as -C names it.
        deep = work.joinpath(*[c * 60 for c in "abcde"]) / "sample"
        shutil.copytree(Path(SAMPLE_RUN).parent, deep)
        runs.append(("sample-past-max-path", deep / "run", [2, 2, 2, 2], None))
        # A folder with a Japanese name, as cmd.exe hands it to the program.
        japanese = work / "物語" / "灯台"
        shutil.copytree(Path(SAMPLE_RUN).parent, japanese)
        runs.append(("sample-in-物語", japanese / "run", [1, 2, 1, 2], None))
        playthrough = work / "playthrough"
        shutil.copytree(PLAYTHROUGH, playthrough)
        (playthrough / "run").mkdir(exist_ok=True)
        walk = []
        for line in (Path(PLAYTHROUGH) / "walk.choices").read_text(encoding="utf-8").splitlines():
            line = line.split("  #")[0].strip() if not line.startswith("=") else line
            if line and not line.startswith("#"):
                walk.append(line if line.startswith("=") else int(line))
        runs.append(("playthrough", playthrough / "run", walk, None))
        for n, (name, files) in enumerate(STORIES.items()):
            write(work / name, files)
            for choices in walks(100 + n) + [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [3, 1, 3, 1, 2, 2]]:
                runs.append((name, work / name / "run", choices, None))
        for n, (name, files) in enumerate(page_test_stories().items()):
            write(work / name, files)
            for choices in walks(500 + n):
                runs.append((name, work / name / "run", choices, None))
        for seed in range(60):
            name = f"generated-{seed}"
            write(work / name, generated(seed))
            for choices in walks(1000 + seed, 1, 12):
                runs.append((name, work / name / "run", choices, None))
        for name, (files, held) in PLATFORM_STORIES.items():
            write(work / name, files)
            runs.append((name, work / name / "run", [1, 1, 1], (work / name / held) if held else None))

        def check(run):
            name, folder, choices, held = run
            linux, windows = play_linux(folder, choices), play_windows(folder, choices, held)
            want_linux, want_windows = model(folder, choices, "posix"), model(folder, choices, "windows", held)
            faults = []
            if linux != want_linux:
                faults.append(f"{name} {choices}: Linux and the model, {first_difference(linux, want_linux)}")
            if windows != want_windows:
                faults.append(f"{name} {choices}: Wine and the model, {first_difference(windows, want_windows)}")
            same_by_model = want_linux == want_windows
            if same_by_model and linux != windows:
                faults.append(f"{name} {choices}: Linux and Wine, {first_difference(linux, windows)}")
            return faults, same_by_model and linux == windows, not same_by_model

        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(check, runs))
            checks = {name: pool.submit(checked, folder) for name, folder, _, _ in runs
                      if not name.startswith("generated") and name not in PLATFORM_STORIES}
        faults = [f for fs, _, _ in results for f in fs]
        records = work / "records"
        records.mkdir()
        faults += [f"velmora-play.exe --record: {f}" for f in recorded(sample / "run", records)]
        for story in (sample, playthrough):
            faults += [f"velmora-check.exe's lines: {f}" for f in seen(story / "run", records)]
        for name, future in checks.items():
            host, wine = future.result()
            if host != wine:
                faults.append(f"{name}: velmora-check says {host[0]}, velmora-check.exe {wine[0]}, "
                              f"{first_difference(host[1], wine[1])}")
        identical = sum(1 for _, same, _ in results if same)
        differing = sum(1 for _, _, platform in results if platform)
        for fault in faults[:20]:
            print("FAIL:", fault)
        stories = len({r[0] for r in runs})
        print(f"{stories} stories, {len(runs)} runs: {identical} byte-identical on Linux and under Wine, "
              f"{differing} differing only where the model's platforms do; {len(checks)} stories checked alike "
              f"by velmora-check and velmora-check.exe; {SEEN} of velmora-check.exe's lines to see a finding run by "
              f"cmd.exe as bash runs velmora-check's; {len(faults)} faults")
        return 1 if faults else 0
    finally:
        subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": PREFIX})
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
