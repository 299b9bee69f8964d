#!/usr/bin/env python3
"""velmora-map --format html in headless Chromium, against the story's own files.

The sample and a generated story of 5,000 moves are mapped as pages and used as an author
would: searched by id and by text, a move picked from the results and by a click on the map,
the map panned and zoomed, the neighbourhood's depth changed. What the page shows of a move
(its text, its entries, what leads to it, its neighbours) must be what the move table and the
detail texts say, read here independently of the tool.

    map_page_test.py VELMORA_MAP SAMPLE_RUN_FOLDER OUT_FOLDER

OUT_FOLDER keeps the pages and screenshots (desktop and phone-sized). The figures printed,
the time to the first drawing and a search's answer, are measurements, not pass or fail.
"""
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "web"))
from page_test import emulate, served, start_browser  # noqa: E402  (the project's way to serve and start Chromium)

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions import interaction  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.pointer_input import PointerInput  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

MAP, SAMPLE_RUN, OUT = (None,) * 3

DESKTOP = {"width": 1280, "height": 800, "touch": False}
PHONE = {"width": 390, "height": 844, "touch": True}


class Story:
    """A move table and its detail texts as the reader reads them: each id's last record, its
    entries until "mend" or the tenth, and where each leads."""

    def __init__(self, root):
        self.root = Path(root)
        lines = (self.root / "text/move/mo_000.txt").read_bytes().split(b"\r\n")
        self.records = {}
        for number, line in enumerate(lines, 1):
            if line:
                fields = line.decode("cp932").split(",")
                self.records[fields[0]] = (number, fields)
        self.entries = {}
        self.names = {}
        for move, (_, fields) in self.records.items():
            entries, names = [], set()
            for i in range(10):
                name, usual, event, alternate = (fields[4 + 4 * i:8 + 4 * i] + ["last"] * 4)[:4]
                if name == "mend":
                    break
                names.add(name)
                entries.append(usual)
                if event != "none" and alternate != usual:
                    entries.append(alternate)
            self.entries[move] = entries
            self.names[move] = names

    def line(self, move):
        return self.records[move][0]

    def text(self, move):
        path = self.root / "text/detail_m" / f"dm_{self.records[move][1][2]}.txt"
        return path.read_bytes().decode("cp932").replace("\r\n", "\n").rstrip("\n")

    def leads_to(self, move):
        return {m for m, targets in self.entries.items() if move in targets}

    def neighbours(self, move, depth):
        """The moves within `depth` links of `move` either way, level by level."""
        seen, levels, frontier = {move}, [], {move}
        for _ in range(depth):
            nxt = set()
            for m in frontier:
                nxt |= set(self.entries.get(m, [])) | self.leads_to(m)
            nxt -= seen
            if not nxt:
                break
            seen |= nxt
            levels.append(nxt)
            frontier = nxt
        return levels


def write_book(root, moves, seed=23):
    """A gamebook of `moves` sections linked all over, as CP932 with CR LF: two to four
    entries a section, some recording an event and some taking another target once it has
    ended, every fiftieth section an ending. Section N's text says "第N節", which no other
    section's does."""
    rng = random.Random(seed)
    ids = ["000"] + [str(i).zfill(3) for i in range(1, moves)]
    (root / "text/move").mkdir(parents=True)
    (root / "text/detail_m").mkdir(parents=True)
    (root / "work").mkdir()
    names = ["北へ進む", "扉を開ける", "待つ", "戻る", "Look around"]
    table = []
    for i, move in enumerate(ids):
        fields = [move, "", move, ""]
        if i % 50 != 49:
            for _ in range(rng.randint(2, 4)):
                usual, alternate = rng.choice(ids), rng.choice(ids)
                event = rng.choice(["none", "none", f"00{rng.randint(1, 9)}e", f"00{rng.randint(1, 9)}x"])
                fields += [rng.choice(names), usual, event, usual if event.endswith("e") else alternate]
        fields.append("mend")
        table.append(",".join(fields).encode("cp932"))
        (root / "text/detail_m" / f"dm_{move}.txt").write_bytes(
            f"第{i}節。霧の港に明かりが点いた。\r\n次の行\r\n".encode("cp932"))
    (root / "text/move/mo_000.txt").write_bytes(b"".join(line + b"\r\n" for line in table))


def write_map(run_folder, page, *flags):
    started = time.monotonic()
    done = subprocess.run([MAP, "-C", str(run_folder), "--format", "html", "-o", str(page), *flags],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"velmora-map exited {done.returncode}: {done.stderr}")
    return time.monotonic() - started


class MapPage:
    """The page's controls as an author uses them."""

    def __init__(self, driver):
        self.driver = driver

    def open(self, url):
        self.driver.get(url)
        return self.driver.execute_async_script("""
            const done = arguments[0];
            const poll = () => {
              const ready = performance.getEntriesByName('velmora-map-ready');
              ready.length ? done(ready[0].startTime) : setTimeout(poll, 5);
            };
            poll();""")

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def search(self, text):
        box = self.element("search")
        box.clear()
        box.send_keys(text)
        return [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, "#results button")]

    def search_time(self):
        """The last search's time in ms, from the key pressed to the results listed."""
        return self.driver.execute_script(
            "const m = performance.getEntriesByName('velmora-search'); return m[m.length - 1].duration;")

    def shown(self):
        """The move the panel shows: its id, place, text, entries' targets, what leads to it, neighbours."""
        return self.driver.execute_script("""
            const panel = document.getElementById('panel');
            if (panel.hidden) return null;
            const ids = (list) => [...list.querySelectorAll('li')].map((li) =>
              [...li.querySelectorAll('button.link')].map((b) => b.textContent));
            return {id: document.getElementById('move_id').textContent,
                    place: document.getElementById('place').textContent,
                    text: document.getElementById('move_text').textContent,
                    entries: ids(document.getElementById('entries')).map((l) => l[0]),
                    leads: ids(document.getElementById('leads')).map((l) => l[0]).filter((x) => x),
                    neighbours: ids(document.getElementById('neighbours'))};""")

    def click_map(self, x, y):
        """Clicks the map at (x, y) pixels from its top left corner."""
        canvas = self.element("map")
        rect = canvas.rect
        ActionChains(self.driver).move_to_element_with_offset(
            canvas, int(x - rect["width"] / 2), int(y - rect["height"] / 2)).click().perform()

    def errors(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    def found(self):
        return self.element("found").text

    def rect(self, selector):
        return self.driver.execute_script("""
            const b = document.querySelector(arguments[0]).getBoundingClientRect();
            return [b.left, b.top, b.width, b.height];""", selector)

    def reached(self, selector):
        """Whether a press at the middle of the element reaches it, rather than what covers it."""
        return self.driver.execute_script("""
            const e = document.querySelector(arguments[0]), b = e.getBoundingClientRect();
            return e.contains(document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2));""", selector)

    def tap(self, x, y):
        """A finger's tap at (x, y) pixels from the map's top left corner."""
        left, top, _, _ = self.rect("#map")
        action = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        action.pointer_action.move_to_location(int(left + x), int(top + y)).pointer_down().pointer_up()
        action.perform()

    def drag(self, x, y, dx, dy):
        """A finger's drag on the map from (x, y) by (dx, dy)."""
        left, top, _, _ = self.rect("#map")
        action = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        action.pointer_action.move_to_location(int(left + x), int(top + y)).pointer_down()
        for k in range(1, 11):
            action.pointer_action.move_to_location(int(left + x + dx * k / 10), int(top + y + dy * k / 10))
        action.pointer_action.pointer_up()
        action.perform()


class MapPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="velmora-map-page-test-"))
        cls.driver, cls.profile = start_browser(DESKTOP)
        cls.page = MapPage(cls.driver)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)
        shutil.rmtree(cls.profile, ignore_errors=True)

    def expect_move(self, story, move, depth=2):
        shown = self.page.shown()
        self.assertIsNotNone(shown, f"no move shown where {move} was expected")
        self.assertEqual(shown["id"], move)
        self.assertTrue(shown["place"].startswith(f"mo_000.txt:{story.line(move)}"), shown["place"])
        self.assertEqual(shown["text"], story.text(move))
        self.assertEqual(shown["entries"], story.entries[move])
        self.assertEqual(set(shown["leads"]), story.leads_to(move))
        self.assertEqual([set(level) for level in shown["neighbours"]], story.neighbours(move, depth))

    def test_sample_page(self):
        story = Story(Path(SAMPLE_RUN).parent)
        page = Path(OUT) / "sample_map.html"
        write_map(SAMPLE_RUN, page, "--explored")
        with served(OUT) as (address, requests):
            self.page.open(f"{address}/{page.name}")
            self.driver.get_log("browser")

            # A search by text lists every move whose text holds it, and Enter shows the first.
            wanted = sorted(m for m in story.records if "鍵" in story.text(m))
            found = self.page.search("鍵")
            self.assertEqual(sorted(r.split(" ")[0] for r in found), wanted)
            self.page.element("search").send_keys(Keys.ENTER)
            self.expect_move(story, wanted[0])
            self.driver.save_screenshot(str(Path(OUT) / "sample_map.png"))

            # A search by id puts that id first; its neighbourhood follows the depth asked for.
            self.assertEqual(self.page.search("010")[0].split(" ")[0], "010")
            self.page.element("search").send_keys(Keys.ENTER)
            depth = self.page.element("depth")
            depth.clear()
            depth.send_keys("1")
            self.expect_move(story, "010", depth=1)
            depth.clear()
            depth.send_keys("3")
            self.expect_move(story, "010", depth=3)

            # A link in the panel shows that move.
            self.driver.find_element(By.CSS_SELECTOR, "#entries button.link").click()
            self.expect_move(story, story.entries["010"][0], depth=3)
            self.check_click_pan_and_zoom(story)
            self.assertEqual(self.page.errors(), [])
        self.assertEqual(requests, [f"/{page.name}"], "the page asks for nothing but itself")

        # The address names the move shown; one whose escapes are not UTF-8 names none and
        # breaks nothing.
        for fragment, move in [("010", "010"), ("%E0%A4%A", None), ("%", None), ("%30%31%30", "010")]:
            self.driver.get("about:blank")
            self.page.open(f"{page.as_uri()}#{fragment}")
            shown = self.page.shown()
            self.assertEqual(shown and shown["id"], move, fragment)
            self.assertEqual(self.page.errors(), [], fragment)

    def test_a_move_that_every_entry_leads_to(self):
        # 12,500 moves of ten entries each, all back to 000: 125,000 entries lead there.
        root = self.work / "many"
        (root / "text/move").mkdir(parents=True)
        (root / "text/detail_m").mkdir(parents=True)
        (root / "work").mkdir()
        lines = [b"000,,000,,go,00001,none,00001,mend"]
        lines += [b"%05d,,000,," % i + b",".join([b"back,000,none,000"] * 10) for i in range(1, 12501)]
        (root / "text/move/mo_000.txt").write_bytes(b"".join(line + b"\r\n" for line in lines))
        (root / "text/detail_m/dm_000.txt").write_bytes(b"start\r\n")
        page = Path(OUT) / "many_map.html"
        write_map(root / "work", page)
        self.driver.get("about:blank")
        self.page.open(f"{page.as_uri()}#000")
        shown = self.page.shown()
        self.assertEqual(shown and shown["id"], "000")
        # The first thousand listed, and how many more.
        self.assertEqual(len(shown["leads"]), 1000)
        self.assertEqual(set(shown["leads"]), {"%05d" % i for i in range(1, 101)})
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#leads li:last-child").text, "and 124000 more")
        self.assertEqual(self.page.errors(), [])

    def check_click_pan_and_zoom(self, story):
        """A click on the map shows the move under it, after a drag and a zoom too."""
        move = self.page.shown()["id"]
        panel = self.page.element("panel")
        canvas = self.page.element("map").rect
        # A move picked from the panel stands in the middle of what the panel leaves.
        x, y = (canvas["width"] - panel.rect["width"]) / 2, canvas["height"] / 2
        self.page.element("close").click()
        self.assertIsNone(self.page.shown())
        self.page.click_map(x, y)
        self.expect_move(story, move, depth=3)
        self.page.element("close").click()
        ActionChains(self.driver).move_to_element_with_offset(
            self.page.element("map"), int(x - canvas["width"] / 2), int(y - canvas["height"] / 2)
        ).click_and_hold().move_by_offset(120, 60).release().perform()
        self.assertIsNone(self.page.shown(), "a drag is no click")
        x, y = x + 120, y + 60
        self.page.click_map(x, y)
        self.expect_move(story, move, depth=3)
        self.page.element("close").click()
        self.page.element("zoom_in").click()
        cx, cy = canvas["width"] / 2, canvas["height"] / 2
        self.page.click_map(cx + (x - cx) * 1.5, cy + (y - cy) * 1.5)
        self.expect_move(story, move, depth=3)

    def test_phone_sized(self):
        """On a phone, at 100 % and at 200 % zoom (the viewport halved, the pixel ratio doubled):
        every control large enough for a finger, the checker's summary shown, the legend clear of
        its toggle, and a tapped move that the panel would cover brought into what it leaves."""
        story = Story(Path(SAMPLE_RUN).parent)
        page = Path(OUT) / "sample_map.html"
        write_map(SAMPLE_RUN, page)
        driver, profile = start_browser(PHONE)
        try:
            phone = MapPage(driver)
            for zoom in (1, 2):
                emulate(driver, PHONE["width"] // zoom, PHONE["height"] // zoom, 3 * zoom, True)
                driver.get("about:blank")
                phone.open(page.as_uri())
                where = f"{zoom * 100} %"
                width = driver.execute_script("return innerWidth")
                summary = phone.element("summary")
                self.assertTrue(summary.is_displayed() and summary.text, where)
                self.assertLessEqual(sum(phone.rect("#summary")[::2]), width + 1, where)
                phone.element("legend_button").click()
                self.assertTrue(phone.element("legend").is_displayed(), where)
                self.assertTrue(phone.reached("#legend_button"), f"{where}: the legend covers its toggle")
                driver.save_screenshot(str(Path(OUT) / f"sample_map_phone_{zoom * 100}_legend.png"))
                phone.element("legend_button").click()

                phone.search("灯台")
                phone.element("search").send_keys(Keys.ENTER)
                shown = phone.shown()
                self.assertIsNotNone(shown, where)
                self.assertEqual(shown["text"], story.text(shown["id"]), where)
                small = driver.execute_script("""
                    return [...document.querySelectorAll('button, input, #panel .link')]
                      .filter((e) => e.getClientRects().length)
                      .map((e) => [e.id || e.textContent, e.getBoundingClientRect().height])
                      .filter(([, height]) => height < 32);""")
                self.assertEqual(small, [], f"{where}: too low for a finger")
                canvas, panel = phone.element("map").rect, phone.element("panel").rect
                self.assertLessEqual(panel["x"] + panel["width"], width + 1, f"{where}: the panel fits the width")
                driver.save_screenshot(str(Path(OUT) / f"sample_map_phone_{zoom * 100}.png"))
                # The move picked stands in the middle of what the panel leaves; dragged down
                # under the panel and tapped, it comes back there.
                x, above = canvas["width"] / 2, (canvas["height"] - panel["height"]) / 2
                phone.element("close").click()
                under = canvas["height"] - panel["height"] / 2
                phone.drag(x + 10, above + 10, 0, under - above)
                phone.tap(x, under)
                self.assertEqual((phone.shown() or {}).get("id"), shown["id"], where)
                phone.element("close").click()
                phone.tap(x, above)
                self.assertEqual((phone.shown() or {}).get("id"), shown["id"], f"{where}: the move is not centred")
            self.assertEqual(phone.errors(), [])
        finally:
            driver.quit()
            shutil.rmtree(profile, ignore_errors=True)

    def test_book_of_5000_moves(self):
        root = self.work / "book"
        write_book(root, 5000)
        story = Story(root)
        page = Path(OUT) / "book_map.html"
        written = write_map(root / "work", page)
        opened = self.page.open(page.as_uri())
        self.driver.save_screenshot(str(Path(OUT) / "book_map.png"))
        found = self.page.search("第4321節")
        searched = self.page.search_time()
        self.assertEqual(found, ["4321 \u2014 第4321節。霧の港に明かりが点いた。"])
        self.page.element("search").send_keys(Keys.ENTER)
        self.expect_move(story, "4321")
        self.assertEqual(self.page.search("432")[0].split(" ")[0], "432", "the id itself first")
        by_id = self.page.search_time()
        # An entry's name finds every move that offers it.
        offering = sorted(m for m in story.records if "扉を開ける" in story.names[m])
        self.assertGreater(len(offering), 50)
        found = self.page.search("扉を開ける")
        self.assertEqual(self.page.found(), f"{len(offering)} found, 50 listed")
        self.assertTrue({r.split(" ")[0] for r in found} <= set(offering))
        self.driver.save_screenshot(str(Path(OUT) / "book_map_4321.png"))
        self.assertEqual(self.page.errors(), [])
        print(f"\nthe 5,000-move map: page written in {written:.2f} s ({page.stat().st_size:,} bytes), "
              f"drawn {opened:.0f} ms after navigation, a search by text answered in {searched:.1f} ms, "
              f"by id in {by_id:.1f} ms", file=sys.stderr)


if __name__ == "__main__":
    MAP, SAMPLE_RUN, OUT = sys.argv[1], sys.argv[2], str(Path(sys.argv[3]).resolve())
    Path(OUT).mkdir(parents=True, exist_ok=True)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
