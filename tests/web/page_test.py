#!/usr/bin/env python3
"""The published page in headless Chromium, against velmora-play --json record for record.

Every story is published with velmora-publish, played in the browser by selecting list
items (by mouse and by keyboard), and required to show in its text area, its list and its
boxes exactly what velmora-play says the reader shows.

    page_test.py VELMORA_PUBLISH VELMORA_PLAY SAMPLE_RUN_FOLDER OUT_FOLDER

OUT_FOLDER keeps the published pages and a screenshot of the sample (sample.png).
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import UnexpectedAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

PUBLISH, PLAY, SAMPLE_RUN, OUT = (None,) * 4

CR_LF = b"\r\n"


def control(text):
    """A text as the desktop's controls show it: every line end one LF, NUL as the mark U+3013."""
    return text.replace("\r\n", "\n").replace("\r", "\n").replace("\0", "\u3013")


def table(*lines, end=CR_LF):
    return b"".join(line + end for line in lines)


def every_character():
    """Every character of CP932, single bytes and double, as lines of a detail text."""
    chars = [bytes([b]) for b in list(range(0x20, 0x7F)) + list(range(0xA1, 0xE0))]
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            try:
                bytes([lead, trail]).decode("cp932")
            except UnicodeDecodeError:
                continue
            chars.append(bytes([lead, trail]))
    return table(*(b"".join(chars[i:i + 64]) for i in range(0, len(chars), 64)))


# Generated stories, each a dict of files below the story's root and the choice runs to
# play. A run is a list of steps: ("pick", position) selects item `position` (from 1) as a
# mouse click does; ("down",) and ("up",) press the arrow keys on the closed list;
# ("letter", c) types the first letter of a name.
STORIES = {
    "line-ends": {
        "files": {
            # A lone CR ends a line; an LF inside a line stays in it; a Ctrl-Z ends the table,
            # so the record after it is never read.
            "text/move/mo_000.txt": b"000,,000,,Go on,001,none,001,Line\nfeed,002,none,002,mend\r"
                                    b"001,,lf,,Back,000,none,000,mend\r\n"
                                    b"002,,crlf\r\n\x1a003,,000,,never,000,none,000,mend\r\n",
            "text/detail_m/dm_000.txt": b"first line\rsecond line\r\nthird\nstill third\r\n\r\nafter empty",
            "text/detail_m/dm_lf.txt": b"only\nLF\nline ends\n",
            # Field 3 of "002,,crlf" is "crlf": the record ends there, with ghost entries.
            "text/detail_m/dm_crlf.txt": b"\x1a",
        },
        "runs": [[("pick", 1), ("pick", 1), ("down",), ("down",)], [("pick", 2), ("pick", 3)]],
    },
    "marks": {
        "files": {
            # A byte-order mark: the first record's id is not "000", the second's is.
            "text/move/mo_000.txt": table(
                b"\xef\xbb\xbf000,,bom,,hidden,000,none,000,mend",
                b"000,,000,,<img src=x onerror=alert(1)>,001,none,001,Nul\x00name,002,none,002,"
                b"\x93\xfc\x82\xe9,001,none,001,mend",
                b"001,,bom,,</textarea><script>alert(2)</script>,000,none,000,mend",
                b"002,,nul,,&amp; &lt;b&gt;,000,none,000,mend",
            ),
            "text/detail_m/dm_000.txt": table(b"\x95\xb6\x8e\x9a <b>not bold</b> &amp;", b"\x83\x65\x83\x58\x83\x67"),
            "text/detail_m/dm_bom.txt": b"\xef\xbb\xbftext after a mark" + CR_LF,
            "text/detail_m/dm_nul.txt": b"a\x00b" + CR_LF,
        },
        "runs": [[("pick", 1), ("pick", 1), ("pick", 2), ("pick", 1), ("pick", 3)]],
    },
    "events": {
        "files": {
            "text/move/mo_000.txt": table(
                # ' 01e' and '001e' are one event under two keys; '011e' is past the table.
                b"000,,000,,take 001,001,001e,001,take  01,002, 01e,002,test 001,003,001x,004,"
                b"full,003,011e,004,bad,000,abce,000,ghosts,005,none,005,lost,404,none,404,,000,none,000,mend",
                b"001,,001,,back,000,none,000,mend",
                b"002,,002,,back,000,none,000,mend",
                b"003,,003,,back,000,none,000,mend",
                b"004,,004,,back,000,none,000,mend",
                b"005,,005,,only one,000,none,000",
            ),
            "text/detail_m/dm_000.txt": table(b"start"),
            "text/detail_m/dm_001.txt": table(b"one"),
            "text/detail_m/dm_002.txt": table(b"two"),
            "text/detail_m/dm_003.txt": table(b"three"),
            "text/detail_m/dm_004.txt": table(b"four"),
            "text/detail_m/dm_005.txt": table(b"five"),
        },
        "runs": [
            [("pick", 3), ("pick", 1), ("pick", 1), ("pick", 1), ("pick", 3), ("pick", 1),
             ("pick", 2), ("pick", 1), ("pick", 3), ("pick", 1)],
            [("pick", 4), ("pick", 1), ("pick", 5), ("pick", 8), ("pick", 7), ("pick", 6),
             ("pick", 2), ("pick", 1), ("pick", 1)],
            [("pick", 6), ("pick", 3), ("pick", 1), ("letter", "b"), ("pick", 7), ("up",), ("pick", 1)],
        ],
    },
    "missing-details": {
        "files": {
            # The first record of 001 names a detail text the folder lacks, so the second is
            # never reached; 002's detail id names a folder that does not exist; event 11
            # shows its box before the move fails.
            "text/move/mo_000.txt": table(
                b"000,,000,,gone,001,none,001,no folder,002,none,002,full then gone,003,011e,003,mend",
                b"001,,404,,never,000,none,000,mend",
                b"001,,001,,shown,000,none,000,mend",
                b"002,,sub/x,,never,000,none,000,mend",
                b"003,,,,never,000,none,000,mend",
            ),
            "text/detail_m/dm_000.txt": table(b"start"),
            "text/detail_m/dm_001.txt": table(b"one"),
        },
        "runs": [[("pick", 1), ("pick", 2), ("pick", 3)], [("down",), ("down",), ("down",)]],
    },
    "start-fails": {
        "files": {
            # 000's second record names a missing detail text: start-up shows the first
            # record, then the error box.
            "text/move/mo_000.txt": table(b"000,,000,,on,001,none,001,mend", b"000,,missing,,never,001,none,001,mend",
                                          b"001,,000,,back,000,none,000,mend"),
            "text/detail_m/dm_000.txt": table(b"start"),
        },
        "force": True,
        "runs": [[("pick", 1), ("pick", 1)]],
    },
    # Every CP932 character, and in names the ones that code pages disagree on elsewhere.
    "characters": {
        "files": {
            "text/move/mo_000.txt": table(b"000,,000,,\x81\x60\x81\x5f\x81\x7c\x81\x91\x81\x92\x81\xca,001,none,001,"
                                          b"\x87\x40\x87\x90\xfa\x40\xed\x40\xfb\xfc\xf0\x40\xa5,001,none,001,mend",
                                          b"001,,000,,back,000,none,000,mend"),
            "text/detail_m/dm_000.txt": every_character(),
        },
        "runs": [[("pick", 2), ("pick", 1)]],
    },
    # A table of more than a mebibyte, which the engine indexes in parts (on one thread here).
    "large": {
        "files": {
            "text/move/mo_000.txt": table(*(
                b"%03d,%s,%d,,next,%03d,none,%03d,back,%03d,%03de,%03d,mend"
                % (i, b"x" * 80, i % 7, (i + 1) % 12000, (i + 2) % 12000, (i - 1) % 12000, 1 + i % 10, i)
                for i in range(12000))),
            **{f"text/detail_m/dm_{i}.txt": table(b"page %d" % i) for i in range(7)},
        },
        "runs": [[("pick", 1), ("pick", 1), ("pick", 2), ("down",), ("pick", 2), ("pick", 1)]],
    },
    "no-table": {"files": {"text/detail_m/dm_000.txt": table(b"start")}, "force": True, "runs": [[]]},
    "no-table-file": {"files": {"text/move/": None}, "force": True, "runs": [[]]},
}

SAMPLE_RUNS = [
    [("pick", 2), ("pick", 1), ("pick", 1), ("pick", 2), ("pick", 1), ("pick", 1), ("pick", 1)],
    [("down",), ("pick", 1), ("pick", 2), ("pick", 2), ("pick", 1), ("pick", 1), ("pick", 1), ("pick", 1),
     ("pick", 2), ("pick", 1), ("pick", 1), ("pick", 1), ("pick", 1)],
]


def play(run_folder, positions):
    out = subprocess.run([PLAY, "-C", str(run_folder), "--json"], input="".join(f"{p}\n" for p in positions),
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def publish(run_folder, page, force=False):
    args = [PUBLISH, "-C", str(run_folder), "-o", str(page), "--no-explore"] + (["--force"] if force else [])
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode == 2 or not page.exists():
        raise AssertionError(f"velmora-publish exited {done.returncode}: {done.stderr}")
    return done


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="velmora-chromium-")
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                "--window-size=800,600", "--lang=ja"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    return driver, profile


class Page:
    """The page's controls as a reader sees them."""

    def __init__(self, driver):
        self.driver = driver

    def wait_ready(self):
        self.driver.execute_async_script("""
            const done = arguments[0];
            const ready = () => performance.getEntriesByName('velmora-first-screen').length > 0;
            const poll = () => ready() ? done() : setTimeout(poll, 5);
            poll();""")

    def screen(self):
        return self.driver.execute_script("""
            const list = document.getElementById('ComboBox_name');
            return {text: document.getElementById('Memo_desktop').value,
                    choices: [...list.options].map((o) => o.textContent),
                    selected: list.selectedIndex,
                    open: [...document.querySelectorAll('dialog')].filter((d) => d.open).map((d) => d.id)};""")

    def box(self):
        """The one open box: its id, caption, text and buttons' labels, or None."""
        return self.driver.execute_script("""
            const open = [...document.querySelectorAll('dialog')].filter((d) => d.open);
            if (open.length !== 1) return open.length ? {id: 'many'} : null;
            const d = open[0];
            return {id: d.id, caption: d.querySelector('.caption').textContent,
                    text: d.querySelector('.text').textContent,
                    buttons: [...d.querySelectorAll('button')].map((b) => b.textContent)};""")

    def list(self):
        return self.driver.find_element(By.ID, "ComboBox_name")


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="velmora-page-test-"))
        cls.driver, cls.profile = start_browser()
        cls.page = Page(cls.driver)
        cls.closes = 0

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)
        shutil.rmtree(cls.profile, ignore_errors=True)

    def write_story(self, name, files):
        root = self.work / name
        (root / "run").mkdir(parents=True)
        for path, data in files.items():
            if data is None:
                (root / path).mkdir(parents=True, exist_ok=True)
                continue
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_bytes(data)
        return root / "run"

    def open(self, url):
        self.driver.get(url)
        self.page.wait_ready()

    def close_box(self):
        """Closes the open box with Enter, Esc or a click on OK, in turn."""
        how = PageTest.closes % 3
        PageTest.closes += 1
        active = self.driver.switch_to.active_element
        if how == 0:
            active.send_keys(Keys.ENTER)
        elif how == 1:
            active.send_keys(Keys.ESCAPE)
        else:
            self.driver.find_element(By.CSS_SELECTOR, "dialog[open] button").click()

    def expect_records(self, records, where, before=None):
        """The page shows `records` (up to and including one screen) in order; while a
        message box is open, the screen behind it still shows `before`."""
        for record in records:
            if record["type"] == "message" and before is not None:
                self.assertEqual(self.page.screen()["text"], control(before["text"]), where)
            if record["type"] == "screen":
                shown = self.page.screen()
                self.assertEqual(shown["open"], [], where)
                self.assertEqual(shown["text"], control(record["text"]), where)
                self.assertEqual(shown["choices"], [control(c) for c in record["choices"]], where)
                expected = -1 if record["selected"] is None else record["selected"]
                self.assertEqual(shown["selected"], expected, where)
                continue
            box = self.page.box()
            want = "message_box" if record["type"] == "message" else "error_box"
            self.assertEqual(box, {"id": want, "caption": "Velmora", "text": control(record["text"]),
                                   "buttons": ["OK"]}, where)
            self.close_box()

    def step(self, step):
        """Takes one step on the page; the list position it selects, from 1."""
        select = self.page.list()
        index = self.page.screen()["selected"]
        names = self.page.screen()["choices"]
        kind = step[0]
        if kind == "pick":
            Select(select).select_by_index(step[1] - 1)
            return step[1]
        if kind in ("down", "up"):
            select.send_keys(Keys.DOWN if kind == "down" else Keys.UP)
            return (index + 2) if kind == "down" else index
        if kind == "letter":
            select.send_keys(step[1])
            # The first name after the selection that starts with the letter.
            order = list(range(index + 1, len(names))) + list(range(0, index + 1))
            return next(i for i in order if names[i].lower().startswith(step[1])) + 1
        raise ValueError(kind)

    def play_runs(self, name, run_folder, runs, url):
        for n, run in enumerate(runs):
            self.open(url)
            positions = []
            # The transcript of each prefix says what the page must show after that step.
            transcript = play(run_folder, positions)
            self.expect_records(transcript, f"{name} run {n} start-up")
            for s, step in enumerate(run):
                positions.append(self.step(step))
                transcript_after = play(run_folder, positions)
                new = transcript_after[len(transcript):]
                self.assertTrue(new and new[-1]["type"] == "screen", f"{name}: position {positions[-1]} is no item")
                screens = [r for r in transcript if r["type"] == "screen"]
                self.expect_records(new, f"{name} run {n} step {s + 1} {step}", screens[-1])
                transcript = transcript_after
        logs = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(logs, [], f"{name}: the browser reported errors")

    def test_generated_stories(self):
        for name, story in STORIES.items():
            with self.subTest(story=name):
                run_folder = self.write_story(name, story["files"])
                page = Path(OUT) / f"{name}.html"
                publish(run_folder, page, story.get("force", False))
                self.play_runs(name, run_folder, story["runs"], page.as_uri())

    def test_sample_matches_the_reader(self):
        page = Path(OUT) / "sample.html"
        done = publish(SAMPLE_RUN, page)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.play_runs("sample", SAMPLE_RUN, SAMPLE_RUNS, page.as_uri())

    def test_hostile_names_stay_text(self):
        run_folder = self.write_story("hostile", STORIES["marks"]["files"])
        page = Path(OUT) / "hostile.html"
        publish(run_folder, page)
        try:
            self.open(page.as_uri())
            Select(self.page.list()).select_by_index(0)
            self.page.screen()
        except UnexpectedAlertPresentException:
            self.fail("a story's name ran as script")
        counts = self.driver.execute_script(
            "return [document.images.length, document.scripts.length, document.querySelectorAll('textarea').length]")
        self.assertEqual(counts, [0, 4, 1])

    def test_layout_menu_and_start_again(self):
        page = Path(OUT) / "sample.html"
        publish(SAMPLE_RUN, page)
        self.open(page.as_uri())
        start = play(SAMPLE_RUN, [])
        rects = self.driver.execute_script("""
            const r = (id) => { const b = document.getElementById(id).getBoundingClientRect();
                                return [b.left, b.top, b.width, b.height]; };
            const client = document.querySelector('.client').getBoundingClientRect();
            return {window: r('desktop'), memo: r('Memo_desktop'), list: r('ComboBox_name'),
                    client: [client.left, client.top, client.width, client.height],
                    view: [innerWidth, innerHeight],
                    focus: document.activeElement.id, title: document.title,
                    caption: document.querySelector('#desktop .caption').textContent};""")
        left, top, width, height = rects["window"]
        self.assertEqual((width, height), (460, 280))
        self.assertAlmostEqual(left + width / 2, rects["view"][0] / 2, delta=1)
        self.assertAlmostEqual(top + height / 2, rects["view"][1] / 2, delta=1)
        cl, ct, cw, ch = rects["client"]
        self.assertEqual(rects["memo"], [cl + 5, ct + 5, cw - 10, ch - 35])
        self.assertEqual(rects["list"], [cl + 5, ct + ch - 25, 145, 20])
        self.assertEqual((rects["focus"], rects["title"], rects["caption"]), ("Memo_desktop", "velmora", "velmora"))
        self.driver.save_screenshot(str(Path(OUT) / "sample.png"))

        # The text area takes edits, and the next move replaces them.
        memo = self.driver.find_element(By.ID, "Memo_desktop")
        memo.send_keys("an edit")
        self.assertIn("an edit", self.page.screen()["text"])
        Select(self.page.list()).select_by_index(0)
        self.expect_records(play(SAMPLE_RUN, [1])[len(start):], "after an edit")

        # "file", "end...": the story has ended and can start again, from a fresh start-up.
        self.driver.find_element(By.ID, "file_select").click()
        self.driver.find_element(By.ID, "end_select").click()
        self.assertFalse(self.driver.find_element(By.ID, "desktop").is_displayed())
        ended = self.driver.find_element(By.ID, "ended")
        self.assertTrue(ended.is_displayed())
        self.assertIn("ended", ended.text)
        ended.find_element(By.TAG_NAME, "button").click()
        self.expect_records(start, "started again")
        # F10 opens the menu from the keyboard, and Enter takes "end...".
        ActionChains(self.driver).send_keys(Keys.F10).perform()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "end_select")
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.assertTrue(ended.is_displayed())

    def test_served_page_asks_for_nothing_else(self):
        page = Path(OUT) / "sample.html"
        publish(SAMPLE_RUN, page)
        requests = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=OUT, **kwargs)

            def log_message(self, *args):
                requests.append(self.path)

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            self.open(f"http://127.0.0.1:{server.server_address[1]}/sample.html")
            self.expect_records(play(SAMPLE_RUN, []), "served")
            Select(self.page.list()).select_by_index(1)
            self.expect_records(play(SAMPLE_RUN, [2])[1:], "served, one move")
        finally:
            server.shutdown()
            server.server_close()
        self.assertEqual(requests, ["/sample.html"])


if __name__ == "__main__":
    PUBLISH, PLAY, SAMPLE_RUN, OUT = sys.argv[1:5]
    Path(OUT).mkdir(parents=True, exist_ok=True)
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
