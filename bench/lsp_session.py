#!/usr/bin/env python3
"""velmora-lsp itself, driven over its pipes as an editor drives it.

    lsp_session.py LSP FILE [--keys N]
        Opens FILE (a story's text/move/mo_000.txt or text/detail_m/dm_*.txt)
        in the server, waits for its diagnostics and then for its
        exploration's, types N characters into the file's first line one at a
        time, each timed until its diagnostics arrive, and prints the most
        memory the server held (its VmHWM, in MB of 10^6 bytes) at each step.
    lsp_session.py --write-table FOLDER LINES
        Writes a story whose move table has a fault on every line (an entry to
        a move no record has): about 49 bytes and one finding a line.
"""
import json
import os
import select
import subprocess
import sys
import time


def write_table(folder, lines):
    for sub in ("text/move", "text/detail_m", "run"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    with open(os.path.join(folder, "text/move/mo_000.txt"), "wb") as table:
        table.write(b"000,,000,,Go on,0000001,none,0000001,mend\r\n")
        for start in range(1, lines, 10000):
            table.write(b"".join(b"%07d,,000,,Go on,x%07d,none,x%07d,mend\r\n" % (n, n, n)
                                 for n in range(start, min(lines, start + 10000))))
    with open(os.path.join(folder, "text/detail_m/dm_000.txt"), "wb") as detail:
        detail.write("灯りが揺れる。\r\n".encode("cp932"))


class Session:
    def __init__(self, command):
        self.server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.pending = bytearray()
        self.most = 0  # the most VmHWM seen, in MB (10^6 bytes), kept past the server's end

    def send(self, message):
        body = json.dumps(message).encode()
        self.server.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.server.stdin.flush()

    def next(self, timeout):
        end = time.monotonic() + timeout
        while True:
            header = self.pending.find(b"\r\n\r\n")
            if header >= 0:
                fields = bytes(self.pending[:header]).split(b"\r\n")
                size = int(next(f for f in fields if f.lower().startswith(b"content-length")).split(b":")[1])
                if len(self.pending) >= header + 4 + size:
                    body = bytes(self.pending[header + 4:header + 4 + size])
                    del self.pending[:header + 4 + size]
                    return json.loads(body)
            left = end - time.monotonic()
            if left <= 0:
                return None
            ready = select.select([self.server.stdout], [], [], min(left, 0.1))[0]
            self.peak_mb()
            if not ready:
                continue
            block = os.read(self.server.stdout.fileno(), 1 << 24)
            if not block:
                return None
            self.pending += block

    def diagnostics(self, uri, timeout=600):
        start = time.monotonic()
        while True:
            message = self.next(timeout - (time.monotonic() - start))
            if message is None:
                return None, None
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                return time.monotonic() - start, message["params"]["diagnostics"]

    def peak_mb(self):
        try:
            with open(f"/proc/{self.server.pid}/status") as status:
                for line in status:
                    if line.startswith("VmHWM"):
                        self.most = max(self.most, int(line.split()[1]) * 1024 // 1000000)
        except OSError:
            pass
        return self.most


def run(lsp, path, keys):
    path = os.path.abspath(path)
    uri = "file://" + path
    with open(path, "rb") as f:
        text = f.read().decode("cp932")
    session = Session([lsp])
    session.send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
    while (reply := session.next(60)) is not None and reply.get("id") != 1:
        pass
    session.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    session.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                  "params": {"textDocument": {"uri": uri, "languageId": "velmora", "version": 1, "text": text}}})
    steps = [("opened", None)] + [("explored", None)] + [(f"keystroke {k + 1}", k) for k in range(keys)]
    for step, k in steps:
        if k is not None:
            at = {"line": 0, "character": 0}
            session.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                          "params": {"textDocument": {"uri": uri, "version": 2 + k},
                                     "contentChanges": [{"range": {"start": at, "end": at}, "text": "x"}]}})
        took, found = session.diagnostics(uri)
        if found is None:
            status = session.server.poll()
            print(f"{step}: no diagnostics; the server " +
                  (f"ended with status {status}" if status is not None else "did not answer") +
                  f", having held {session.peak_mb()} MB", flush=True)
            session.server.kill()
            return 1
        print(f"{step}: {len(found)} diagnostics after {took * 1000:.0f} ms; peak {session.peak_mb()} MB", flush=True)
    print(f"peak {session.peak_mb()} MB", flush=True)
    session.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    session.next(60)
    session.send({"jsonrpc": "2.0", "method": "exit"})
    session.server.stdin.close()
    return session.server.wait()


def main(argv):
    if len(argv) == 4 and argv[1] == "--write-table":
        write_table(argv[2], int(argv[3]))
        return 0
    if len(argv) in (3, 5) and (len(argv) == 3 or argv[3] == "--keys"):
        return run(argv[1], argv[2], int(argv[4]) if len(argv) == 5 else 3)
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
