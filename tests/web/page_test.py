#!/usr/bin/env python3
"""The published page in headless Chromium, against velmora-play --json and a model of the reader.

Every story is published with velmora-publish, played in the browser by selecting list
items (by mouse, touch and keyboard), and required to show in its text area, its list and its
boxes exactly what velmora-play says the reader shows (the stories below) or what an
independent model of the reader's rules says (random stories, reader_model.py). Everything
runs twice: in a desktop browser's 1280 x 800 viewport and on a phone's 375 x 667 at device
scale 2 with a touch screen. ScreensTest tries one page on five phones, upright and on their
side, at 100 % and 200 % zoom, and under the browser's own text sizes.

    page_test.py VELMORA_PUBLISH VELMORA_PLAY SAMPLE_RUN_FOLDER OUT_FOLDER

OUT_FOLDER keeps the published pages and screenshots at both sizes (desktop-*.png, phone-*.png).
VELMORA_PAGE_STORIES sets how many random stories are played (24 by default).
"""
import base64
import gzip
import contextlib
import http.server
import itertools
import json
import os
import random
import re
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
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import reader_model
from story_bytes import CR_LF, every_byte_pattern, every_character, table

PUBLISH, PLAY, SAMPLE_RUN, OUT = (None,) * 4



def control(text):
    """A text as the desktop's controls show it: every line end one LF, NUL as the mark U+3013."""
    return text.replace("\r\n", "\n").replace("\r", "\n").replace("\0", "\u3013")


def label(name):
    """An entry's name as the list shows it: blanks kept (as no-break spaces, which a list item
    does not run together) and every other control character as its picture."""
    shown = control(name).replace(" ", "\u00a0")
    return re.sub("[\x01-\x1f\x7f]", lambda m: "\u2421" if m.group() == "\x7f" else chr(0x2400 + ord(m.group())),
                  shown)


# Stories written for the faults they show, each a dict of files below the story's root and
# the choice runs to play. A run is a list of steps: ("pick", position) selects item
# `position` (from 1) as a mouse click or a tap does; ("down",) and ("up",) press the arrow
# keys on the closed list; ("letter", c) types the first letter of a name.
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
    # Damaged bytes of every pattern, in the text and in names: the page shows what every
    # reader shows, since it decodes with their decoder.
    "byte-patterns": {
        "files": {
            "text/move/mo_000.txt": table(b"000,,000,,\x80,001,none,001,\x85\x40,001,none,001,\xeb\x40,001,none,001,"
                                          b"\x82],001,none,001,\x82\xfd,001,none,001,\xa0\xfd\xfe\xff,001,none,001,"
                                          b"\xef\xbb\xbf,001,none,001,mend",
                                          b"001,,001,,back\x82,000,none,000,mend"),
            "text/detail_m/dm_000.txt": every_byte_pattern(),
            "text/detail_m/dm_001.txt": table(b"\x82", b"\x85\x40\x82\xa0", b"a\x82\nb"),
        },
        "runs": [[("pick", 1), ("pick", 1), ("pick", 7), ("pick", 1)]],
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


def write_story(root, files):
    """The story's files below `root`, and nothing else, with the working folder root/run; a
    None value is a folder."""
    shutil.rmtree(root, ignore_errors=True)
    (root / "run").mkdir(parents=True)
    for path, data in files.items():
        path = root / os.fsdecode(path)
        if data is None:
            path.mkdir(parents=True, exist_ok=True)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return root / "run"


PUBLISHED = {}


def publish(run_folder, page, force=False):
    """Publishes the story once for every test that asks for it; velmora-publish's run."""
    if page in PUBLISHED:
        return PUBLISHED[page]
    args = [PUBLISH, "-C", str(run_folder), "-o", str(page), "--no-explore"] + (["--force"] if force else [])
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode == 2 or not page.exists():
        raise AssertionError(f"velmora-publish exited {done.returncode}: {done.stderr}")
    # Nothing of the author's machine goes into the page: not the story's folder, given here as an
    # absolute -C, nor the folders the tool and its runtime were built in.
    texts = page_texts(page)
    for folder in {Path(run_folder).resolve().parent, Path(PUBLISH).resolve().parent.parent.parent,
                   Path(SAMPLE_RUN).resolve().parent.parent}:
        for text in texts:
            if os.fsencode(folder) in text:
                raise AssertionError(f"{page} holds the folder {folder}")
    PUBLISHED[page] = done
    return done


def page_story(page):
    """The story pack a page carries, inflated, as bytes."""
    data = re.search(rb'<script type="application/octet-stream" id="story">(.*?)</script>', page.read_bytes(), re.S)
    return gzip.decompress(base64.b64decode(data.group(1)))


def page_texts(page):
    """What a page holds: its own bytes, and its story and module inflated."""
    html = page.read_bytes()
    module = re.search(rb'<script type="application/wasm" id="runtime_module">(.*?)</script>', html, re.S)
    return [html, page_story(page), gzip.decompress(base64.b64decode(module.group(1)))]


# The two screens every page is played on: a desktop browser's viewport, and a phone's.
DESKTOP = {"name": "desktop", "width": 1280, "height": 800, "touch": False}
PHONE = {"name": "phone", "width": 375, "height": 667, "touch": True}


@contextlib.contextmanager
def served(folder):
    """`folder` served over HTTP on a free local port: yields its address and the list of the
    paths asked for, which grows as pages ask."""
    requests = []

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            requests.append(self.path)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}", requests
    finally:
        server.shutdown()
        server.server_close()


def start_browser(size, prefs=None):
    """Headless Chromium on the screen `size`, with the browser's settings `prefs` (its text
    size, its minimum text size)."""
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="velmora-chromium-")
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}", "--lang=ja"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if prefs:
        options.add_experimental_option("prefs", prefs)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    emulate(driver, size["width"], size["height"], 2 if size["touch"] else 1, size["touch"])
    return driver, profile


def emulate(driver, width, height, scale, touch):
    """The tab as a screen of `width` x `height` CSS pixels at device scale `scale`, a phone's
    with a touch screen when `touch`. Chrome's page zoom of 200 % is the viewport halved and
    the scale doubled."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": scale, "mobile": touch})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5 if touch else 1})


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

    def close_box(self, close):
        """Closes the open box by `close` and waits for its close event: the box's own listener,
        which plays what the box held back, comes before the test's, and the event is a task of
        its own after the key or the press."""
        self.driver.execute_script("""
            window.velmoraClosed = new Promise((closed) => document.querySelector('dialog[open]')
                .addEventListener('close', () => closed(), {once: true}));""")
        close()
        self.driver.execute_async_script("window.velmoraClosed.then(() => arguments[0]())")

    def pick(self, index):
        """Selects list item `index` (from 0) as a click or a tap on it does."""
        self.driver.find_element(By.CSS_SELECTOR, f"#ComboBox_name option:nth-child({index + 1})").click()

    def rect(self, selector):
        return self.driver.execute_script("""
            const b = document.querySelector(arguments[0]).getBoundingClientRect();
            return [b.left, b.top, b.width, b.height];""", selector)

    def tap(self, selector):
        """A finger's tap on the middle of the element."""
        left, top, width, height = self.rect(selector)
        action = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        action.pointer_action.move_to_location(int(left + width / 2), int(top + height / 2)).pointer_down().pointer_up()
        action.perform()

    def drag_up(self, selector, distance):
        """A finger's drag upwards from near the bottom of the element."""
        left, top, width, height = self.rect(selector)
        x, y = int(left + width / 2), int(top + height - 10)
        action = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        action.pointer_action.move_to_location(x, y).pointer_down().pause(0.05)
        for k in range(1, 11):
            action.pointer_action.move_to_location(x, y - distance * k // 10).pause(0.02)
        action.pointer_action.pointer_up()
        action.perform()


def window_rects(driver):
    """Where the window and its controls lie, and the viewport."""
    return driver.execute_script("""
        const r = (id) => { const b = document.getElementById(id).getBoundingClientRect();
                            return [b.left, b.top, b.width, b.height]; };
        const client = document.querySelector('.client').getBoundingClientRect();
        return {window: r('desktop'), memo: r('Memo_desktop'), list: r('ComboBox_name'),
                client: [client.left, client.top, client.width, client.height],
                view: [innerWidth, innerHeight],
                focus: document.activeElement.id, title: document.title,
                caption: document.querySelector('#desktop .caption').textContent};""")


def check_window_layout(test, rects, touch):
    """The window at its 460 x 280 centred where that fits a screen wider than tall, else the
    whole screen; FormResize's rules in the window's pixels, which on a touch screen grow with
    the controls until the list is 24 CSS pixels high, and a list no wider than the screen."""
    left, top, width, height = rects["window"]
    view_width, view_height = rects["view"]
    if view_width > 462 and view_height > 282 and view_width > view_height:
        test.assertEqual([width, height], [460, 280], rects)
        test.assertAlmostEqual(left + width / 2, view_width / 2, delta=1)
        test.assertAlmostEqual(top + height / 2, view_height / 2, delta=1)
    else:
        test.assertEqual([left, top, width, height], [0, 0, view_width, view_height], rects)
    tp = 1.2 if touch else 1
    cl, ct, cw, ch = rects["client"]
    for got, want in zip(rects["memo"] + rects["list"],
                         [cl + 5 * tp, ct + 5 * tp, cw - 10 * tp, ch - 35 * tp,
                          cl + 5 * tp, ct + ch - 25 * tp, min(145 * tp, cw - 10 * tp), 20 * tp]):
        test.assertAlmostEqual(got, want, delta=0.5, msg=rects)


# What a step selects, from what the list shows: ("pick", position), ("down",), ("up",) or
# ("letter", c), each with the list position it selects (from 1).
def step_for(rng, choices, selected):
    """A random step over the list `choices` (labels) with `selected` (-1 for none), that
    changes the selection; None when no step can."""
    steps = [("pick", i + 1) for i in range(len(choices)) if i != selected]
    if selected + 1 < len(choices):
        steps.append(("down",))
    if selected > 0:
        steps.append(("up",))
    letters = {c[0].lower() for c in choices if c and c[0].isascii() and c[0].isalnum()}
    for letter in sorted(letters):
        if letter_target(choices, selected, letter) != selected:
            steps.append(("letter", letter))
    return rng.choice(steps) if steps else None


def letter_target(choices, selected, letter):
    """The list item a letter selects: the next whose label starts with it, round to the first."""
    order = list(range(selected + 1, len(choices))) + list(range(0, selected + 1))
    return next(i for i in order if choices[i].lower().startswith(letter))


class PageChecks:
    """The checks, run on each screen in SIZE."""

    SIZE = None

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="velmora-page-test-"))
        cls.driver, cls.profile = start_browser(cls.SIZE)
        cls.page = Page(cls.driver)
        cls.closes = 0

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)
        shutil.rmtree(cls.profile, ignore_errors=True)

    def shot(self, name):
        self.driver.save_screenshot(str(Path(OUT) / f"{self.SIZE['name']}-{name}.png"))

    def write_story(self, name, files):
        return write_story(self.work / name, files)

    def open(self, url):
        """A new visit to the page, which starts the story afresh (a reload keeps the place)."""
        self.driver.get("about:blank")
        self.driver.get(url)
        self.page.wait_ready()

    def close_box(self):
        """Closes the open box with Enter, Esc, a click or a tap on OK, in turn, and waits for
        its close event."""
        how = self.closes % 3
        type(self).closes += 1
        if how == 0:
            self.page.close_box(lambda: self.driver.switch_to.active_element.send_keys(Keys.ENTER))
        elif how == 1:
            self.page.close_box(lambda: self.driver.switch_to.active_element.send_keys(Keys.ESCAPE))
        elif self.SIZE["touch"]:
            self.page.close_box(lambda: self.page.tap("dialog[open] button"))
        else:
            self.page.close_box(lambda: self.driver.find_element(By.CSS_SELECTOR, "dialog[open] button").click())

    def expect_records(self, records, where, before=None):
        """The page shows `records` (up to and including one screen) in order; while a
        message box is open, the screen behind it still shows `before`."""
        for record in records:
            if record["type"] == "message" and before is not None:
                self.assertEqual(self.page.screen()["text"], control(before["text"]), where)
            if record["type"] == "screen":
                want = {"text": control(record["text"]), "choices": [label(c) for c in record["choices"]],
                        "selected": -1 if record["selected"] is None else record["selected"], "open": []}
                shown = self.page.screen()
                for key in ["open", "text", "choices", "selected"]:
                    self.assertEqual(shown[key], want[key], where)
                continue
            box = self.page.box()
            want = "message_box" if record["type"] == "message" else "error_box"
            self.assertEqual(box, {"id": want, "caption": "Velmora", "text": control(record["text"]),
                                   "buttons": ["OK"]}, where)
            self.close_box()

    def step(self, step):
        """Takes one step on the page; the list position it selects, from 1."""
        select = self.page.list()
        shown = self.page.screen()
        index, names = shown["selected"], shown["choices"]
        kind = step[0]
        if kind == "pick":
            self.page.pick(step[1] - 1)
            return step[1]
        if kind in ("down", "up"):
            select.send_keys(Keys.DOWN if kind == "down" else Keys.UP)
            return (index + 2) if kind == "down" else index
        if kind == "letter":
            select.send_keys(step[1])
            return letter_target(names, index, step[1]) + 1
        raise ValueError(kind)

    def expect_no_errors(self, name):
        logs = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(logs, [], f"{name}: the browser reported errors")

    def take_steps(self, run_folder, positions, steps, where):
        """Takes each step, holding what the page shows against velmora-play's transcript of the
        positions taken so far, which grow by the step's."""
        for step in steps:
            before = play(run_folder, positions)
            positions.append(self.step(step))
            screens = [r for r in before if r["type"] == "screen"]
            self.expect_records(play(run_folder, positions)[len(before):], f"{where}: {step}", screens[-1])

    def play_runs(self, name, run_folder, runs, url):
        """Plays each run and holds every step against velmora-play's transcript of it."""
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
        self.expect_no_errors(name)

    def test_written_stories(self):
        for name, story in STORIES.items():
            with self.subTest(story=name):
                run_folder = write_story(Path(OUT) / "stories" / name, story["files"])
                page = Path(OUT) / f"{name}.html"
                publish(run_folder, page, story.get("force", False))
                self.play_runs(name, run_folder, story["runs"], page.as_uri())

    def test_random_stories_match_the_model(self):
        """Random stories, each walked at random twice, against the model of the reader."""
        count = int(os.environ.get("VELMORA_PAGE_STORIES", "24"))
        for seed in range(count):
            files = reader_model.generate(seed)
            run_folder = write_story(Path(OUT) / "random" / str(seed), files)
            page = Path(OUT) / "random" / f"{seed}.html"
            publish(run_folder, page, force=True)
            rng = random.Random(f"{self.SIZE['name']} {seed}")
            for n in range(2):
                where = f"random story {seed} ({page}) run {n}"
                reader = reader_model.Reader(files)
                self.open(page.as_uri())
                records = reader.start()
                self.expect_records(records, where + " start-up")
                taken = []
                for s in range(8):
                    screen = records[-1]
                    selected = -1 if screen["selected"] is None else screen["selected"]
                    step = step_for(rng, [label(c) for c in screen["choices"]], selected)
                    if step is None:
                        break
                    position = self.step(step)
                    taken.append(step)
                    records = reader.choose(position - 1)
                    self.expect_records(records, f"{where} after {taken}", screen)
            self.expect_no_errors(where)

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
            self.page.pick(0)
            self.page.screen()
        except UnexpectedAlertPresentException:
            self.fail("a story's name ran as script")
        counts = self.driver.execute_script(
            "return [document.images.length, document.scripts.length, document.querySelectorAll('textarea').length]")
        self.assertEqual(counts, [0, 4, 1])

    def inside_viewport(self, selector, where):
        """The element lies wholly inside the viewport, and a press at its middle reaches it."""
        left, top, width, height = self.page.rect(selector)
        view_width, view_height = self.driver.execute_script("return [innerWidth, innerHeight]")
        self.assertTrue(left >= 0 and top >= 0 and left + width <= view_width and top + height <= view_height,
                        f"{where}: {selector} at {[left, top, width, height]} in {view_width} x {view_height}")
        reached = self.driver.execute_script("""
            const e = document.querySelector(arguments[0]), b = e.getBoundingClientRect();
            return e.contains(document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2));""", selector)
        self.assertTrue(reached, f"{where}: {selector} is covered")
        if self.SIZE["touch"]:
            self.assertGreaterEqual(height, 24, f"{where}: {selector} is too low for a finger")

    def test_layout_menu_and_start_again(self):
        page = Path(OUT) / "sample.html"
        publish(SAMPLE_RUN, page)
        self.open(page.as_uri())
        start = play(SAMPLE_RUN, [])
        rects = window_rects(self.driver)
        self.assertEqual(rects["view"], [self.SIZE["width"], self.SIZE["height"]])
        check_window_layout(self, rects, self.SIZE["touch"])
        cl, ct, cw, ch = rects["client"]
        if not self.SIZE["touch"]:
            self.assertEqual(rects["memo"], [cl + 5, ct + 5, cw - 10, ch - 35])
            self.assertEqual(rects["list"], [cl + 5, ct + ch - 25, 145, 20])
        self.assertEqual((rects["focus"], rects["title"], rects["caption"]), ("Memo_desktop", "velmora", "velmora"))
        for selector in ["#desktop", "#file_select", "#Memo_desktop", "#ComboBox_name"]:
            self.inside_viewport(selector, "the window")
        self.shot("sample")

        # The text area takes edits, and the next move replaces them.
        memo = self.driver.find_element(By.ID, "Memo_desktop")
        memo.send_keys("an edit")
        self.assertIn("an edit", self.page.screen()["text"])
        self.page.pick(0)
        self.expect_records(play(SAMPLE_RUN, [1])[len(start):], "after an edit")

        # "file", "end..." by mouse or finger: the story has ended and can start again, from a
        # fresh start-up.
        if self.SIZE["touch"]:
            self.page.tap("#file_select")
        else:
            self.driver.find_element(By.ID, "file_select").click()
        self.inside_viewport("#end_select", "the open menu")
        self.shot("menu")
        if self.SIZE["touch"]:
            self.page.tap("#end_select")
        else:
            self.driver.find_element(By.ID, "end_select").click()
        self.assertFalse(self.driver.find_element(By.ID, "desktop").is_displayed())
        ended = self.driver.find_element(By.ID, "ended")
        self.assertTrue(ended.is_displayed())
        # In the page's language and in English.
        self.assertEqual(ended.text.split("\n"), ["物語は終わりました。", "The story has ended.", "はじめから / Start again"])
        self.inside_viewport("#start_again", "the end")
        self.shot("ended")
        if self.SIZE["touch"]:
            self.page.tap("#start_again")
        else:
            ended.find_element(By.TAG_NAME, "button").click()
        self.expect_records(start, "started again")
        # F10 opens the menu from the keyboard, and Enter takes "end...".
        ActionChains(self.driver).send_keys(Keys.F10).perform()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "end_select")
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.assertTrue(ended.is_displayed())

    def test_menu_closes_when_the_focus_leaves_it(self):
        page = Path(OUT) / "sample.html"
        publish(SAMPLE_RUN, page)
        self.open(page.as_uri())
        state = "return [document.querySelector('.popup').hidden, " \
                "document.getElementById('file_select').getAttribute('aria-expanded'), document.activeElement.id]"
        # Tab from "end...", and the focus sent elsewhere (as a screen reader may send it).
        for leave in ["tab", "focus"]:
            ActionChains(self.driver).send_keys(Keys.F10).perform()
            self.assertEqual(self.driver.execute_script(state), [False, "true", "end_select"])
            if leave == "tab":
                ActionChains(self.driver).send_keys(Keys.TAB).perform()
            else:
                self.driver.execute_script("document.getElementById('ComboBox_name').focus()")
            self.assertEqual(self.driver.execute_script(state)[:2], [True, "false"], leave)
        # Within the menu the focus may move: Shift+Tab from "end..." to "file" keeps it open.
        ActionChains(self.driver).send_keys(Keys.F10).perform()
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(self.driver.execute_script(state), [False, "true", "file_select"])
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        # A press on "end..." is no focus leaving the menu: it ends the story.
        if self.SIZE["touch"]:
            self.page.tap("#file_select")
            self.page.tap("#end_select")
        else:
            self.driver.find_element(By.ID, "file_select").click()
            self.driver.find_element(By.ID, "end_select").click()
        self.assertTrue(self.driver.find_element(By.ID, "ended").is_displayed())

    def test_a_long_text_scrolls_with_no_bar(self):
        lines = [b"line %d of a long page" % i for i in range(1, 61)]
        run_folder = self.write_story("long", {"text/move/mo_000.txt": table(b"000,,long,,again,000,none,000,mend"),
                                               "text/detail_m/dm_long.txt": table(*lines)})
        page = Path(OUT) / "long.html"
        publish(run_folder, page)
        shot = False
        scrolled = "return document.getElementById('Memo_desktop').scrollTop"
        ways = ["wheel", "touch"] if self.SIZE["touch"] else ["wheel"]
        for way in ways:
            self.open(page.as_uri())
            self.assertEqual(self.driver.execute_script(scrolled), 0)
            if way == "wheel" and not self.SIZE["touch"]:
                origin = ScrollOrigin.from_element(self.driver.find_element(By.ID, "Memo_desktop"))
                for _ in range(5):
                    ActionChains(self.driver).scroll_from_origin(origin, 0, 60).perform()
            elif way == "wheel":
                # WebDriver's wheel does not reach a page with touch emulated; the browser's own input does.
                left, top, width, height = self.page.rect("#Memo_desktop")
                for _ in range(5):
                    self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                        "type": "mouseWheel", "x": left + width / 2, "y": top + height / 2, "deltaX": 0, "deltaY": 60})
            else:
                self.page.drag_up("#Memo_desktop", 120)
            self.driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
            self.assertGreater(self.driver.execute_script(scrolled), 0, way)
            # No bar takes room from the text, as on the desktop: only the border does.
            room = self.driver.execute_script("""
                const m = document.getElementById('Memo_desktop'), s = getComputedStyle(m);
                return [m.offsetWidth - m.clientWidth, parseFloat(s.borderLeftWidth) + parseFloat(s.borderRightWidth),
                        m.scrollHeight > m.clientHeight];""")
            self.assertAlmostEqual(room[0], room[1], delta=1, msg=room)
            self.assertTrue(room[2])
            if not shot:
                self.shot("long")
                shot = True
            # The next move shows its text from the top again.
            self.page.pick(0)
            self.driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
            self.assertEqual(self.driver.execute_script(scrolled), 0, way)

    def test_list_labels_show_every_byte(self):
        # The first two lead to no move, so that each stays picked.
        names = [b"Zed", b"  two  blanks ", b"tab\there", b"line\nfeed", b"ctl\x01\x1b", b"nul\x00x", b"del\x7f"]
        targets = [b"404", b"404"] + [b"%03d" % n for n in range(3, 8)]
        entries = b"".join(name + b"," + target + b",none," + target + b"," for name, target in zip(names, targets))
        files = {"text/move/mo_000.txt": table(b"000,,000,," + entries + b"mend",
                                               *(b"%03d,,%d,,back,000,none,000,mend" % (n, n) for n in range(3, 8))),
                 "text/detail_m/dm_000.txt": table(b"start"),
                 **{f"text/detail_m/dm_{n}.txt": table(b"took %d" % n) for n in range(3, 8)}}
        page = Path(OUT) / "labels.html"
        publish(self.write_story("labels", files), page)
        self.open(page.as_uri())
        shown = ["Zed", "\xa0\xa0two\xa0\xa0blanks\xa0", "tab\u2409here", "line\u240afeed", "ctl\u2401\u241b",
                 "nul\u3013x", "del\u2421"]
        self.assertEqual(self.page.screen()["choices"], shown)
        # A first letter finds the next name that starts with it as shown, not one whose
        # blanks come first (a browser's own search looks past them).
        self.page.pick(0)
        self.page.list().send_keys("t")
        self.assertEqual(self.page.screen()["text"], "took 3\n")
        self.open(page.as_uri())
        self.page.list().send_keys("z")
        self.assertEqual(self.page.screen()["selected"], 0)
        # Blanks show in the closed list too.
        self.page.pick(1)
        self.assertEqual(self.page.screen()["selected"], 1)
        self.shot("labels")

    def test_moves_are_announced_and_boxes_are_alerts(self):
        run_folder = self.write_story("announced", {
            "text/move/mo_000.txt": table(b"000,,000,,same again,000,none,000,on,001,none,001,full,001,011e,001,mend",
                                          b"001,,001,,back,000,none,000,mend"),
            "text/detail_m/dm_000.txt": table(b"first", b"second", b"third", b"fourth", b"fifth", b"sixth"),
            "text/detail_m/dm_001.txt": table(b"\x88\xea\x8d\x73\x82\xbe\x82\xaf")})
        page = Path(OUT) / "announced.html"
        publish(run_folder, page)
        self.open(page.as_uri())
        self.driver.execute_script("""
            window.announced = [];
            new MutationObserver(() => window.announced.push(document.getElementById('announce').textContent))
                .observe(document.getElementById('announce'), {childList: true, subtree: true, characterData: true});""")
        live = self.driver.execute_script("const a = document.getElementById('announce');"
                                          "return [a.getAttribute('aria-live'), a.textContent]")
        self.assertEqual(live, ["polite", "first\nsecond\nthird\nfourth\nfifth…"])
        # The same text again is announced again; a text of one line is announced whole.
        for position, heard in [(1, "first\nsecond\nthird\nfourth\nfifth…"), (2, "一行だけ\n")]:
            self.page.pick(position - 1)
            self.assertEqual(self.driver.execute_script("return window.announced.splice(0)"), [heard])
        # Each box is an alert dialog described by its text.
        self.page.pick(0)
        self.driver.execute_script("window.announced = []")
        self.open(page.as_uri())
        self.page.pick(2)
        box = self.driver.execute_script("""
            const d = document.querySelector('dialog[open]');
            return [d.getAttribute('role'), document.getElementById(d.getAttribute('aria-describedby')).textContent,
                    document.getElementById(d.getAttribute('aria-labelledby')).textContent];""")
        self.assertEqual(box, ["alertdialog", "full event!!", "Velmora"])
        self.inside_viewport("dialog[open]", "the message box")
        self.inside_viewport("dialog[open] button", "the message box")
        self.shot("box")
        self.close_box()
        self.assertEqual(self.page.screen()["text"], "一行だけ\n")

    def test_a_reload_back_and_forward_keep_the_place(self):
        name, story = "events", STORIES["events"]
        run_folder = write_story(Path(OUT) / "stories" / name, story["files"])
        page = Path(OUT) / f"{name}.html"
        publish(run_folder, page)
        # Events recorded, "full event!!" shown, and last a pick that leads nowhere, which stays selected.
        run = [("pick", 1), ("pick", 1), ("pick", 4), ("pick", 1), ("pick", 7)]
        self.open(page.as_uri())
        positions = []
        self.take_steps(run_folder, positions, run, "before the reload")
        screen = self.page.screen()
        self.assertEqual(screen["selected"], 6)

        def same_place(where):
            self.page.wait_ready()
            self.assertEqual(self.page.screen(), screen, where)
            self.assertEqual(self.driver.execute_script("return document.activeElement.id"), "Memo_desktop", where)

        self.driver.refresh()
        same_place("reloaded")
        self.driver.back()
        self.assertEqual(self.driver.current_url, "about:blank")
        self.driver.forward()
        same_place("back, then forward")
        # The story goes on from there as it would have: the events recorded are still recorded.
        self.expect_no_errors("reloaded")
        self.take_steps(run_folder, positions, [("pick", 2), ("pick", 1), ("pick", 3), ("pick", 1), ("pick", 1)],
                        "after the reload")
        # A new tab, or a new visit in this one, starts afresh.
        start = play(run_folder, [])
        this_tab = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        try:
            emulate(self.driver, self.SIZE["width"], self.SIZE["height"], 2 if self.SIZE["touch"] else 1,
                    self.SIZE["touch"])
            self.driver.get(page.as_uri())
            self.page.wait_ready()
            self.expect_records(start, "a new tab")
        finally:
            self.driver.close()
            self.driver.switch_to.window(this_tab)
        self.open(page.as_uri())
        self.expect_records(start, "a new visit")
        # The story ended is ended after a reload, and starts again from there afresh.
        ActionChains(self.driver).send_keys(Keys.F10).send_keys(Keys.ENTER).perform()
        self.driver.refresh()
        self.page.wait_ready()
        self.assertTrue(self.driver.find_element(By.ID, "ended").is_displayed())
        self.driver.find_element(By.ID, "start_again").click()
        self.expect_records(start, "started again after a reload")
        self.driver.refresh()
        self.page.wait_ready()
        self.expect_records(start, "started again, then reloaded")

    def test_plays_where_the_browser_cannot_decompress(self):
        script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                             {"source": "delete window.DecompressionStream;"})
        try:
            page = Path(OUT) / "sample.html"
            publish(SAMPLE_RUN, page)
            self.play_runs("sample without DecompressionStream", SAMPLE_RUN, SAMPLE_RUNS[:1], page.as_uri())
            self.assertEqual(self.driver.execute_script("return typeof DecompressionStream"), "undefined")
            story = STORIES["large"]
            run_folder = write_story(Path(OUT) / "stories" / "large", story["files"])
            page = Path(OUT) / "large.html"
            publish(run_folder, page)
            self.play_runs("large without DecompressionStream", run_folder, story["runs"], page.as_uri())
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", script)

    def test_the_keyboard_comes_when_asked(self):
        page = Path(OUT) / "sample.html"
        publish(SAMPLE_RUN, page)
        self.open(page.as_uri())
        state = "const m = document.getElementById('Memo_desktop'); return [document.activeElement === m, m.readOnly]"
        if not self.SIZE["touch"]:
            self.driver.find_element(By.ID, "Memo_desktop").click()
            self.assertEqual(self.driver.execute_script(state), [True, False])
            return
        # A tap is for reading: no caret, no keyboard.
        self.assertEqual(self.driver.execute_script(state), [True, True])
        self.page.tap("#Memo_desktop")
        self.assertEqual(self.driver.execute_script(state), [True, True])
        # A double tap asks for the keyboard, and the text takes edits.
        left, top, width, height = self.page.rect("#Memo_desktop")
        action = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        action.pointer_action.move_to_location(int(left + width / 2), int(top + height / 2))
        action.pointer_action.pointer_down().pointer_up().pointer_down().pointer_up()
        action.perform()
        self.assertEqual(self.driver.execute_script(state), [True, False])
        # Leaving it, the next tap is for reading again; a key of an attached keyboard edits.
        self.page.tap("#file_select")
        self.page.tap("#file_select")
        self.page.tap("#Memo_desktop")
        self.assertEqual(self.driver.execute_script(state), [True, True])
        self.driver.find_element(By.ID, "Memo_desktop").send_keys("typed")
        self.assertIn("typed", self.page.screen()["text"])

    def test_accessible_names_and_focus(self):
        page = Path(OUT) / "sample.html"
        publish(SAMPLE_RUN, page)
        self.open(page.as_uri())
        found = self.driver.execute_script("""
            const lang = (s) => document.querySelector(s).closest('[lang]').getAttribute('lang');
            return [document.querySelectorAll('[role=application]').length,
                    ['#file_select', '#end_select', '#desktop .caption', 'dialog button'].map(lang)];""")
        # Browse mode stays on for a screen reader, and English is read as English.
        self.assertEqual(found, [0, ["en", "en", "en", "en"]])
        # The keyboard's focus on the text area is marked, not only by its caret.
        self.page.list().click() if not self.SIZE["touch"] else self.page.tap("#ComboBox_name")
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        mark = self.driver.execute_script(
            "const m = document.getElementById('Memo_desktop'); const s = getComputedStyle(m);"
            "return [document.activeElement === m, s.outlineStyle, parseFloat(s.outlineWidth)]")
        self.assertEqual(mark[:2], [True, "solid"])
        self.assertGreaterEqual(mark[2], 2)

    def test_served_page_asks_for_nothing_else(self):
        page = Path(OUT) / "sample.html"
        publish(SAMPLE_RUN, page)
        with served(OUT) as (address, requests):
            self.open(f"{address}/sample.html")
            self.expect_records(play(SAMPLE_RUN, []), "served")
            self.page.pick(1)
            self.expect_records(play(SAMPLE_RUN, [2])[1:], "served, one move")
        self.assertEqual(requests, ["/sample.html"])


class DesktopPageTest(PageChecks, unittest.TestCase):
    SIZE = DESKTOP


class PhonePageTest(PageChecks, unittest.TestCase):
    SIZE = PHONE


# Phones' screens in CSS pixels, held upright.
PHONES = [(320, 568), (360, 640), (375, 667), (412, 915), (280, 653)]

# A story of one 40-line page with ten entries, the last of them "full event!!".
FORTY_LINES = {
    "text/move/mo_000.txt": table(
        b"000,,long,," + b"".join(b"\x91\x49\x91\xf0\x8e\x88 %d,%03d,none,%03d," % (n, n, n) for n in range(1, 10))
        + b"full,001,011e,001",
        *(b"%03d,,%03d,,back,000,none,000,mend" % (n, n) for n in range(1, 10))),
    "text/detail_m/dm_long.txt": table(*(b"\x91\xe6%d\x8d\x73 line %d of a long page" % (n, n) for n in range(1, 41))),
    **{f"text/detail_m/dm_{n:03d}.txt": table(b"page %d" % n) for n in range(1, 10)},
}


class ScreensTest(unittest.TestCase):
    """The page on every phone, upright and on its side, at 100 % and at Chrome's 200 % zoom: the
    text area's every line readable by scrolling it with a finger, every entry and the menu
    reachable, nothing outside the screen; then the browser's own text sizes."""

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="velmora-page-test-"))
        cls.page_file = Path(OUT) / "forty.html"
        publish(write_story(cls.work / "forty", FORTY_LINES), cls.page_file)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def browser(self, size, prefs=None):
        driver, profile = start_browser(size, prefs)
        self.addCleanup(shutil.rmtree, profile, ignore_errors=True)
        self.addCleanup(driver.quit)
        return driver, Page(driver)

    def open(self, driver, page):
        driver.get("about:blank")
        driver.get(self.page_file.as_uri())
        page.wait_ready()

    def inside(self, driver, where):
        """Nothing of the page lies outside the screen, and each control is reached where it is shown."""
        outside = driver.execute_script("""
            const out = [];
            const view = document.documentElement;
            if (view.scrollWidth > innerWidth || view.scrollHeight > innerHeight) out.push(['page', view.scrollWidth, view.scrollHeight]);
            for (const e of document.querySelectorAll('#desktop, #desktop *, dialog[open], dialog[open] *')) {
              if (!e.getClientRects().length) continue;
              const b = e.getBoundingClientRect();
              if (b.left < -0.5 || b.top < -0.5 || b.right > innerWidth + 0.5 || b.bottom > innerHeight + 0.5)
                out.push([e.id || e.className || e.tagName, b.left, b.top, b.right, b.bottom]);
            }
            return out;""")
        self.assertEqual(outside, [], f"{where}: outside the screen")

    def reached(self, driver, page, selector, where):
        self.assertTrue(driver.execute_script("""
            const e = document.querySelector(arguments[0]), b = e.getBoundingClientRect();
            return e.contains(document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2));""", selector),
            f"{where}: {selector} is covered")
        self.assertGreaterEqual(page.rect(selector)[3], 24, f"{where}: {selector} is too low for a finger")

    def test_phones_at_both_zooms(self):
        driver, page = self.browser(PHONE)
        for (width, height), side, zoom in itertools.product(PHONES, ["upright", "on its side"], [1, 2]):
            if side != "upright":
                width, height = height, width
            where = f"{width} x {height} {side} at {zoom * 100} %"
            emulate(driver, width // zoom, height // zoom, 2 * zoom, True)
            self.open(driver, page)
            check_window_layout(self, window_rects(driver), True)
            self.inside(driver, where)
            driver.save_screenshot(str(Path(OUT) / f"screen-{width}x{height}-{zoom * 100}.png"))
            self.read_by_scrolling(driver, page, where)
            # The menu, and every entry: the list is whole on the screen, and its last entry is taken.
            self.reached(driver, page, "#ComboBox_name", where)
            page.tap("#file_select")
            self.reached(driver, page, "#end_select", where)
            self.inside(driver, where + ", the menu open")
            page.tap("#file_select")
            self.assertEqual(len(page.screen()["choices"]), 10, where)
            page.pick(9)
            box = page.box()
            self.assertEqual(box and box["text"], "full event!!", where)
            self.inside(driver, where + ", the box open")
            self.reached(driver, page, "dialog[open] button", where)
            page.close_box(lambda: page.tap("dialog[open] button"))
            self.assertEqual(page.screen()["text"], "page 1\n", where)
        self.assertEqual([e for e in driver.get_log("browser") if e["level"] == "SEVERE"], [])

    def read_by_scrolling(self, driver, page, where):
        """The text area holds two lines at the least, a finger's drag scrolls it, and scrolling
        reaches its last line."""
        memo = """const m = document.getElementById('Memo_desktop'), s = getComputedStyle(m);
                   // One line's height in the text area's font.
                   const probe = document.body.appendChild(document.createElement('span'));
                   probe.style.font = s.font;
                   probe.style.lineHeight = s.lineHeight;
                   probe.style.position = 'absolute';
                   probe.textContent = '\u7b2c';
                   const line = probe.getBoundingClientRect().height;
                   probe.remove();
                   return [m.scrollTop, m.clientHeight - parseFloat(s.paddingTop) - parseFloat(s.paddingBottom),
                           m.scrollHeight, m.clientHeight, line];"""
        top, room, whole, height, line = driver.execute_script(memo)
        self.assertEqual(top, 0, where)
        self.assertGreaterEqual(room, 2 * line, f"{where}: the text area holds less than two lines")
        if whole > height:
            page.drag_up("#Memo_desktop", int(room * 0.9))
            self.assertGreater(driver.execute_script(memo)[0], 0, f"{where}: a finger does not scroll the text")
        driver.execute_script("const m = document.getElementById('Memo_desktop'); m.scrollTop = m.scrollHeight;")
        top, _, whole, height, _ = driver.execute_script(memo)
        self.assertGreater(whole, 40 * line, where)
        self.assertGreaterEqual(top + height, whole - 1, f"{where}: the last line is out of reach")

    def test_the_browsers_text_size(self):
        # The browser's text size twice the usual (32 px): the window and its text twice as large,
        # as a form is on a screen with larger text; where that does not fit, the whole screen.
        for size in [DESKTOP, PHONE]:
            driver, page = self.browser(size, {"webkit.webprefs.default_font_size": 32})
            self.open(driver, page)
            rects = window_rects(driver)
            font = driver.execute_script("return getComputedStyle(document.getElementById('Memo_desktop')).fontSize")
            # Twice the window's pixel is more than a finger needs, so the touch screen's is the same.
            self.assertEqual(font, "24px", size["name"])
            if not size["touch"]:
                self.assertEqual(rects["window"][2:], [920, 560])
            else:
                self.assertEqual(rects["window"], [0, 0, size["width"], size["height"]])
            self.inside(driver, size["name"] + " at 32 px")
            driver.save_screenshot(str(Path(OUT) / f"text-size-{size['name']}.png"))

    def test_a_minimum_text_size_never_clips(self):
        driver, page = self.browser(PHONE, {"webkit.webprefs.minimum_font_size": 24})
        for width, height, scale, touch in [(1280, 800, 1, False), (375, 667, 2, True), (187, 333, 4, True)]:
            where = f"{width} x {height} with a 24 px minimum"
            emulate(driver, width, height, scale, touch)
            self.open(driver, page)
            self.inside(driver, where)
            if touch:
                page.tap("#file_select")
            else:
                driver.find_element(By.ID, "file_select").click()
            clipped = driver.execute_script("""
                return [...document.querySelectorAll('#desktop .caption, #file_select, #end_select, #ComboBox_name')]
                  .map((e) => [e.id || e.className, e.scrollHeight > e.clientHeight + 1
                               || e.getBoundingClientRect().height < 1.15 * parseFloat(getComputedStyle(e).fontSize)])
                  .filter(([, cut]) => cut);""")
            self.assertEqual(clipped, [], where)
            self.inside(driver, where + ", the menu open")
            driver.save_screenshot(str(Path(OUT) / f"minimum-text-{width}x{height}.png"))


class PublishedFilesTest(unittest.TestCase):
    def test_no_path_of_the_authors_machine(self):
        # Detail texts missing, unreadable, a folder, or a link out of the story: the page
        # meets each as the reader's box, which names no path.
        root = Path(tempfile.mkdtemp(prefix="velmora-page-test-")) / "home-taro-yamada-drafts" / "灯台の物語"
        try:
            run_folder = write_story(root, {
                "text/move/mo_000.txt": table(b"000,,000,,a,001,none,001,b,002,none,002,c,003,none,003,mend",
                                              b"001,,gone,,mend", b"002,,folder,,mend", b"003,,out,,mend"),
                "text/detail_m/dm_000.txt": table(b"start"),
                "text/detail_m/dm_folder.txt/inside": b""})
            (root.parent / "elsewhere.txt").write_bytes(b"SECRET of elsewhere")
            (root / "text/detail_m/dm_out.txt").symlink_to(root.parent / "elsewhere.txt")
            page = root / "page.html"
            publish(run_folder.resolve(), page)
            for text in page_texts(page):
                self.assertNotIn(b"taro", text)
                self.assertNotIn("灯台の物語".encode(), text)
                self.assertNotIn(b"SECRET", text)
            self.assertIn(b"../text/detail_m/dm_gone.txt", page_story(page))
        finally:
            shutil.rmtree(root.parent.parent, ignore_errors=True)

    def test_an_unnamed_detail_text_is_not_in_the_page(self):
        root = Path(tempfile.mkdtemp(prefix="velmora-page-test-"))
        try:
            run_folder = write_story(root, {
                "text/move/mo_000.txt": table(b"000,,000,,on,001,none,001,mend", b"001,,001,,mend"),
                "text/detail_m/dm_000.txt": table(b"shown first"),
                "text/detail_m/dm_001.txt": table(b"shown last"),
                "text/detail_m/dm_draft-notes.txt": table(b"the author's own notes")})
            page = root / "page.html"
            done = publish(run_folder, page)
            self.assertEqual(done.returncode, 0, done.stderr)
            story = page_story(page)
            self.assertIn(b"shown first", story)
            self.assertIn(b"shown last", story)
            self.assertNotIn(b"own notes", story)
            self.assertNotIn(b"draft", story)
            self.assertNotIn(b"own notes", page.read_bytes())
            self.assertIn("left out 1 other files", done.stderr)
        finally:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    PUBLISH, PLAY, SAMPLE_RUN, OUT = sys.argv[1:5]
    Path(OUT).mkdir(parents=True, exist_ok=True)
    OUT = str(Path(OUT).resolve())
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
