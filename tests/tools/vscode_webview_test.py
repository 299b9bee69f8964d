#!/usr/bin/env python3
"""The VS Code extension's two webviews in headless Chromium, as the webview frames them: the
play pane's page (editors/vscode/pane/) drawing what the real velmora-lsp answers, and sending
back what a click asks; and velmora-map's page inside a frame, selecting the move its host
names by a message, as the extension does to follow the cursor. VS Code itself is not here:
its webview is stood in for by a frame and a stand-in for acquireVsCodeApi.

Usage: vscode_webview_test.py VELMORA_LSP VELMORA_MAP EXTENSION_DIR SAMPLE_RUN OUT"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "web"))
from page_test import served, start_browser  # noqa: E402  (the project's way to serve and start Chromium)

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

LSP, MAP, EXTENSION, SAMPLE_RUN, OUT = (None,) * 5
WAIT = 60  # a guard: what is awaited fails the test only if it never comes


class Server:
    """velmora-lsp on pipes, spoken to as an editor does."""

    def __init__(self):
        self.child = subprocess.Popen([LSP], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0
        self.request("initialize", {"processId": None, "capabilities": {}})
        self.notify("initialized", {})

    def send(self, message):
        body = json.dumps({"jsonrpc": "2.0", **message}).encode()
        self.child.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.child.stdin.flush()

    def read(self):
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            byte = self.child.stdout.read(1)
            if not byte:
                raise EOFError("the server ended")
            head += byte
        length = int(head.split(b"Content-Length:")[1].split(b"\r\n")[0])
        return json.loads(self.child.stdout.read(length))

    def request(self, method, params):
        self.next_id += 1
        self.send({"id": self.next_id, "method": method, "params": params})
        while True:
            message = self.read()
            if message.get("id") == self.next_id:
                return message

    def notify(self, method, params):
        self.send({"method": method, "params": params})

    def wait_for(self, method):
        while True:
            message = self.read()
            if message.get("method") == method:
                return message["params"]

    def close(self):
        self.child.kill()
        self.child.wait()
        self.child.stdin.close()
        self.child.stdout.close()


class Webviews(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="velmora-webview-"))
        shutil.copytree(Path(SAMPLE_RUN).parent / "text", cls.work / "text")
        (cls.work / "run").mkdir()
        cls.site = cls.work / "site"
        cls.site.mkdir()
        cls.driver, cls.profile = start_browser({"width": 1000, "height": 760, "touch": False})
        Path(OUT).mkdir(parents=True, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.work, ignore_errors=True)

    def pane_from_server(self):
        """The sample played in the pane, then buying the key made to end no event, unsaved."""
        table_path = self.work / "text/move/mo_000.txt"
        table = table_path.read_bytes().decode("cp932")
        uri = table_path.as_uri()
        server = Server()
        try:
            server.notify("textDocument/didOpen",
                          {"textDocument": {"uri": uri, "languageId": "velmora", "version": 1, "text": table}})
            command = {"command": "velmora.playthrough"}
            server.request("workspace/executeCommand", {**command, "arguments": [{"uri": uri, "action": "open"}]})
            for entry in [2, 1, 1, 2, 1]:
                reply = server.request("workspace/executeCommand",
                                       {**command, "arguments": [{"uri": uri, "action": "choose", "entry": entry}]})
                self.assertIn("result", reply)
            server.notify("textDocument/didChange", {
                "textDocument": {"uri": uri, "version": 2},
                "contentChanges": [{"text": table.replace("古い鍵を買う,007,001e", "古い鍵を買う,007,none")}]})
            return server.wait_for("velmora/playthrough")
        finally:
            server.close()

    def test_the_pane_draws_the_servers_playthrough_and_sends_clicks(self):
        pane = self.pane_from_server()
        self.assertEqual(pane["divergence"]["step"], 3)
        for name in ["pane.js", "pane.css"]:
            shutil.copy(Path(EXTENSION) / "pane" / name, self.site / name)
        # As the extension fills it in, with the webview's stand-in for acquireVsCodeApi before it.
        html = (Path(EXTENSION) / "pane" / "pane.html").read_text(encoding="utf-8")
        html = html.replace("{{policy}}", "default-src 'none'; style-src 'self'; script-src 'self'")
        html = html.replace("{{style}}", "pane.css")
        html = html.replace('<script src="{{script}}"></script>', '<script src="stub.js"></script><script src="pane.js"></script>')
        (self.site / "pane.html").write_text(html, encoding="utf-8")
        (self.site / "stub.js").write_text(
            "window.sent = []; window.acquireVsCodeApi = () => ({ postMessage: (m) => window.sent.push(m) });\n")
        with served(str(self.site)) as (address, _):
            driver = self.driver
            driver.get(f"{address}/pane.html")
            WebDriverWait(driver, WAIT).until(lambda d: d.execute_script("return window.sent.length") == 1)
            self.assertEqual(driver.execute_script("return window.sent[0]"), {"action": "ready"})
            driver.execute_script("window.postMessage({type: 'velmora.pane', pane: arguments[0]}, '*')", pane)
            WebDriverWait(driver, WAIT).until(lambda d: d.find_element(By.ID, "divergence").text != "")
            self.assertEqual(driver.find_element(By.ID, "divergence").text, pane["divergence"]["text"])
            self.assertIn("differs", driver.find_element(By.ID, "divergence").get_attribute("class"))
            steps = driver.find_elements(By.CSS_SELECTOR, "#steps li")
            self.assertEqual(len(steps), 6)
            self.assertEqual([s.get_attribute("class").strip() for s in steps][3:], ["differs"] * 3)
            self.assertEqual(steps[1].text, "2 市場を歩く → 002")
            self.assertEqual(driver.find_element(By.ID, "text").text, pane["screen"]["text"].replace("\r\n", "\n").strip())
            entries = driver.find_elements(By.CSS_SELECTOR, "#entries button")
            self.assertEqual([e.text for e in entries], [e["name"] for e in pane["screen"]["entries"]])
            driver.save_screenshot(str(Path(OUT) / "vscode-pane.png"))
            entries[1].click()
            steps[2].click()
            driver.find_element(By.ID, "agree").click()
            self.assertEqual(driver.execute_script("return window.sent.slice(1)"),
                             [{"action": "choose", "entry": 2}, {"action": "back", "step": 2}, {"action": "agree"}])
            # A story's bytes are text, never markup.
            pane["screen"]["text"] = "<img src=x onerror=window.ran=1>"
            driver.execute_script("window.postMessage({type: 'velmora.pane', pane: arguments[0]}, '*')", pane)
            WebDriverWait(driver, WAIT).until(lambda d: d.find_element(By.ID, "text").text.startswith("<img"))
            self.assertIsNone(driver.execute_script("return window.ran"))

    def test_the_map_in_a_frame_selects_the_move_its_host_names(self):
        page = self.site / "map.html"
        drawn = subprocess.run([MAP, "-C", str(self.work / "run"), "--format", "html", "-o", str(page)],
                               capture_output=True, text=True)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        (self.site / "host.html").write_text(
            '<!DOCTYPE html><html><body style="margin:0"><iframe src="map.html" '
            'style="border:0;width:100vw;height:100vh"></iframe></body></html>', encoding="utf-8")
        with served(str(self.site)) as (address, _):
            driver = self.driver
            driver.get(f"{address}/host.html")
            frame = driver.find_element(By.TAG_NAME, "iframe")
            driver.switch_to.frame(frame)
            WebDriverWait(driver, WAIT).until(lambda d: d.find_element(By.ID, "summary").text != "")
            driver.switch_to.default_content()
            # 005 is the table's sixth line, as velmora.recordAt names it; an unknown line selects nothing.
            for line in [999, 6]:
                driver.execute_script("document.querySelector('iframe').contentWindow.postMessage("
                                      "{type: 'velmora.select', line: arguments[0]}, '*')", line)
            driver.switch_to.frame(frame)
            WebDriverWait(driver, WAIT).until(lambda d: d.find_element(By.ID, "move_id").text != "")
            self.assertEqual(driver.find_element(By.ID, "move_id").text, "005")
            self.assertIn("古い鍵を買う", driver.find_element(By.ID, "entries").text)
            driver.switch_to.default_content()
            driver.save_screenshot(str(Path(OUT) / "vscode-map.png"))


if __name__ == "__main__":
    LSP, MAP, EXTENSION, SAMPLE_RUN, OUT = sys.argv[1:6]
    del sys.argv[1:6]
    unittest.main()
