#!/usr/bin/env python3
"""The published page's figures in headless Chromium, as medians.

    page_bench.py BUILD_FOLDER [--runs N] [--moves N]

- size: the published sample's bytes (goal: at most 300 KB);
- first screen: from navigation to the first screen shown, the sample page against the same
  page with the runtime replaced by a stub that shows a fixed text (goal: at most 1.5 times);
- first screen of a large story: the same, on the 10,000-record table of BM_GoToMove
  (goal: at most 1.5 times the page's before its story was compressed, 83.4 ms on the
  development machine);
- pack: the page over the 10,000-record story against the story's own bytes (goal: at most
  128 KB plus half the story);
- move: one choice taken on the page (the list's change handler, through the engine, to the
  screen updated) over the 10,000-record table of BM_GoToMove, against the native
  BM_GoToMove/10000 (goal: at most 3 times).

BUILD_FOLDER is a default build: its velmora-publish, its velmora_write_story and velmora_bench.
"""
import argparse
import base64
import gzip
import hashlib
import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# The stub runtime: the calls page.js makes, answering start-up with one fixed screen.
STUB_RUNTIME = """var VelmoraRuntime = () => {
  const text = new TextEncoder().encode('A fixed text.\\r\\n');
  const heap = new Uint8Array(1 << 22);
  heap.set([1, text.length, 0, 0, 0], 0);
  heap.set(text, 5);
  heap.set([2, 0, 0, 0, 0], 5 + text.length);
  let size = 0;
  return Promise.resolve({
    HEAPU8: heap, _malloc: () => 4096, _free: () => {}, _velmora_open: () => 1,
    _velmora_start: () => { size = 10 + text.length; }, _velmora_choose: () => { size = 0; },
    _velmora_effects: () => 0, _velmora_effects_size: () => size,
  });
};"""


def sha256_source(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def stub_page(html):
    """The page with its runtime's script and module replaced by the stub."""
    scripts = re.findall(r"<script>(.*?)</script>", html, re.S)
    runtime = scripts[0]
    html = html.replace("<script>" + runtime + "</script>", "<script>" + STUB_RUNTIME + "</script>", 1)
    empty = base64.b64encode(gzip.compress(b"")).decode()
    html = re.sub(r'(<script type="application/wasm" id="runtime_module">).*?(</script>)', r"\g<1>" + empty + r"\2",
                  html, 1, re.S)
    return html.replace(sha256_source(runtime), sha256_source(STUB_RUNTIME), 1)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="velmora-chromium-")
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}", "--window-size=800,600"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                            options=options), profile


WAIT_FIRST_SCREEN = """
    const done = arguments[0];
    const poll = () => {
      const mark = performance.getEntriesByName('velmora-first-screen')[0];
      mark ? done(mark.startTime) : setTimeout(poll, 2);
    };
    poll();"""

# Takes entry 1 `arguments[0]` times in batches of `arguments[1]`: the browser's clock is too
# coarse for one move. A batch in which a box opens ("full event!!") is not counted.
MOVES = """
    const [moves, batch, done] = arguments;
    const list = document.getElementById('ComboBox_name');
    const perMove = [];
    (async () => {
      for (let b = 0; b < moves / batch; b++) {
        let boxed = false;
        const t0 = performance.now();
        for (let i = 0; i < batch && !boxed; i++) {
          list.selectedIndex = 0;
          list.dispatchEvent(new Event('change'));
          boxed = document.querySelector('dialog[open]') !== null;
        }
        const t1 = performance.now();
        if (boxed) {
          for (const box of document.querySelectorAll('dialog[open]')) box.close();
          await new Promise((resolve) => setTimeout(resolve, 0));
          continue;
        }
        if (list.options.length === 0) return done('the walk reached an ending');
        perMove.push((t1 - t0) / batch);
      }
      done(perMove);
    })();"""


def publish(build, run_folder, page):
    # The generated story has errors on purpose (exit 1); only a page not written fails.
    done = subprocess.run([str(build / "tools/publish/velmora-publish"), "-C", str(run_folder), "-o", str(page),
                           "--no-explore"], capture_output=True, text=True)
    if done.returncode not in (0, 1) or not page.exists():
        raise SystemExit(f"velmora-publish exited {done.returncode}: {done.stderr[-2000:]}")


def native_go_to_move(build):
    out = subprocess.run([str(build / "bench/velmora_bench"), "--benchmark_filter=BM_GoToMove/10000$",
                          "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                          "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    rows = json.loads(out)["benchmarks"]
    return next(r["real_time"] for r in rows if r.get("aggregate_name") == "median")  # ms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--moves", type=int, default=2000)
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="velmora-page-bench-"))
    driver, profile = browser()
    try:
        sample = work / "sample.html"
        publish(args.build, Path(__file__).resolve().parent.parent / "sample/run", sample)
        stub = work / "stub.html"
        stub.write_text(stub_page(sample.read_text(encoding="utf-8")), encoding="utf-8")

        first = {"page": [], "stub": []}
        for _ in range(args.runs):
            for name, page in (("page", sample), ("stub", stub)):
                driver.get(page.as_uri())
                first[name].append(driver.execute_async_script(WAIT_FIRST_SCREEN))
        page_ms, stub_ms = statistics.median(first["page"]), statistics.median(first["stub"])

        story = subprocess.run([str(args.build / "bench/velmora_write_story"), "10000", str(work / "story")],
                               check=True, capture_output=True, text=True).stdout.strip()
        big = work / "table10000.html"
        publish(args.build, Path(story), big)
        big_first = []
        for _ in range(args.runs):
            driver.get(big.as_uri())
            big_first.append(driver.execute_async_script(WAIT_FIRST_SCREEN))
        big_ms = statistics.median(big_first)
        story_bytes = sum(f.stat().st_size for f in (Path(story) / "../text").rglob("*") if f.is_file())
        times = driver.execute_async_script(MOVES, args.moves, 50)
        if isinstance(times, str):
            raise SystemExit(times)
        move_ms = statistics.median(times)
        native_ms = native_go_to_move(args.build)

        size = sample.stat().st_size
        print(f"published sample: {size} bytes ({size / 1000:.1f} KB; goal <= 300 KB)")
        print(f"first screen: page {page_ms:.1f} ms, stub {stub_ms:.1f} ms, "
              f"{page_ms / stub_ms:.2f} x (goal <= 1.5 x; medians of {args.runs})")
        print(f"first screen of the 10,000-record story: {big_ms:.1f} ms (goal <= 125 ms; median of {args.runs})")
        page_bytes = big.stat().st_size
        print(f"10,000-record page: {page_bytes} bytes for a story of {story_bytes} bytes: 128 KB + "
              f"{(page_bytes - 128000) / story_bytes:.2f} x the story (goal <= 0.5 x)")
        print(f"move over 10,000 records: page {move_ms * 1000:.1f} us, native BM_GoToMove/10000 "
              f"{native_ms * 1000:.1f} us, {move_ms / native_ms:.2f} x (goal <= 3 x; median of {len(times)} batches of 50)")
        print(f"  page moves: slowest batch {max(times) * 1000:.1f} us a move; table page {big.stat().st_size} bytes")
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
