"""An independent model of the reader, for holding velmora-play to: the move table and the
detail texts read from a story folder, the event table, and each choice, as `velmora-play
--json` reports them, line for line. Written from the reader's rules, not from its code: it
shares nothing with the engine but the story's bytes.

    model = disk_model.Reader(run_folder, platform="posix" | "windows")
    lines = model.play([1, 2, 1])   # the JSON lines velmora-play --json writes

The platforms differ only where their file systems do: a folder where a file should be, a
file another program holds open for writing (Windows only: `held` names such files).
"""
import json
import os
import sys
from pathlib import Path

# The page test's model cuts lines and fields, and words the error box, as this one would.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "web"))
from reader_model import box_text, get_field, lines as lines_of  # noqa: E402

CR, LF, CTRL_Z = 0x0D, 0x0A, 0x1A
FULL_EVENT = b"full event!!"
NOT_AN_INTEGER = "' は整数ではありません".encode("cp932")
MESSAGES = {
    "file": "ﾌｧｲﾙが見つかりません".encode("cp932"),
    "path": "不正なﾌｧｲﾙ名です".encode("cp932"),
    "denied": "ﾌｧｲﾙへのｱｸｾｽが拒否されました".encode("cp932"),
}


def other_error(number):
    return b"I/O " + "ｴﾗｰ".encode("cp932") + b" (%d)" % number


class ReaderError(Exception):
    def __init__(self, message):
        super().__init__(message)
        self.message = message


def parse_integer(key):
    """The key as a signed 32-bit number, or None: blanks first, then a sign and
    decimal digits or "$" and hexadecimal ones, nothing else."""
    text = key.lstrip(b" ")
    base = 10
    if text[:1] == b"$":
        base, text = 16, text[1:]
        digits = b"0123456789ABCDEFabcdef"
    else:
        sign = -1 if text[:1] == b"-" else 1
        if text[:1] in (b"+", b"-"):
            text = text[1:]
        digits = b"0123456789"
    if not text or any(c not in digits for c in text):
        return None
    value = int(text, base)
    if base == 16:
        return value - (1 << 32) if value >= 1 << 31 else value
    value *= sign
    return value if -(1 << 31) <= value < 1 << 31 else None


def decode(data):
    """CP932 for people: the code page's characters, and U+FFFD for each byte that is
    neither one nor the lead byte of a pair that is one, the next byte read afresh.
    0x80, 0xA0 and 0xFD to 0xFF are no characters in the table the readers use."""
    out, i = [], 0
    while i < len(data):
        b = data[i]
        if b < 0x80:
            out.append(chr(b))
            i += 1
            continue
        if 0xA1 <= b <= 0xDF:
            out.append(bytes([b]).decode("cp932"))
            i += 1
            continue
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(data):
            try:
                out.append(data[i:i + 2].decode("cp932"))
                i += 2
                continue
            except UnicodeDecodeError:
                pass
        out.append("\ufffd")
        i += 1
    return "".join(out)


class Files:
    """The story's files as a platform's file system answers the reader."""

    def __init__(self, folder, platform, held=()):
        self.folder, self.platform, self.held = folder, platform, set(held)

    def read(self, relative):
        if b"\0" in relative:
            raise ReaderError(MESSAGES["file"])  # a NUL byte would cut the name short
        path = os.fsencode(self.folder) + b"/" + relative
        parent = os.path.dirname(os.path.normpath(path))
        if os.path.isdir(path):
            raise ReaderError(MESSAGES["denied"] if self.platform == "windows" else other_error(21))
        if not os.path.exists(path):
            raise ReaderError(MESSAGES["file"] if os.path.isdir(parent) else MESSAGES["path"])
        if self.platform == "windows" and os.path.normpath(path) in {os.path.normpath(os.fsencode(h)) for h in self.held}:
            raise ReaderError(other_error(32))
        with open(path, "rb") as f:
            return f.read()


class Reader:
    def __init__(self, folder, platform="posix", held=()):
        self.files = Files(folder, platform, held)
        self.memo = b"Memo_desktop"
        self.names, self.selected = [], None
        self.menu = []  # (name, move, event) of each live entry
        self.slots = [b""] * 10
        self.step, self.input, self.picked, self.applied = 0, None, None, None
        self.records = []

    # The record of what the reader is shown.
    def emit(self, kind, text):
        record = {"type": kind, "text": decode(text)}
        if kind == "screen":
            record["choices"] = [decode(n) for n in self.names]
            record["selected"] = self.selected
            record["events"] = [decode(s) for s in self.slots]
        record["step"] = self.step
        record["input"] = self.input
        record["picked"] = decode(self.picked) if self.picked is not None else None
        record["move"] = decode(self.applied) if self.applied is not None else None
        self.records.append(json.dumps(record, ensure_ascii=False, separators=(",", ":")))

    def record_event(self, code):
        if code == b"none":
            return
        key, flag = code[:3], code[3:4]
        number = parse_integer(key)
        if number is None:
            raise ReaderError(b"'" + key + NOT_AN_INTEGER)
        if number > 10:
            self.emit("message", FULL_EVENT)
        elif number >= 1 and flag == b"e":
            self.slots[number - 1] = key

    def ended(self, code):
        key = code[:3]
        return any(slot == key and slot != b"" for slot in self.slots)

    def go_to(self, move):
        table = self.files.read(b"../text/move/mo_000.txt")
        for line in lines_of(table):
            if get_field(line, 1) != move:
                continue
            detail = self.files.read(b"../text/detail_m/dm_" + get_field(line, 3) + b".txt")
            self.memo = b"".join(l + b"\r\n" for l in lines_of(detail))
            self.menu = []
            for i in range(10):
                b = 4 * i
                name = get_field(line, b + 5)
                if name == b"mend":
                    break
                event = get_field(line, b + 7)
                target = get_field(line, b + 8) if self.ended(event) else get_field(line, b + 6)
                self.menu.append((name, target, event))
            self.names, self.selected = [m[0] for m in self.menu], None
            self.applied = move

    def guarded(self, action):
        try:
            action()
        except ReaderError as e:
            self.emit("error", box_text(e.message))
        self.emit("screen", self.memo)

    def take(self):
        if self.selected is None or self.names[self.selected] == b"":
            return
        _, move, event = self.menu[self.selected]
        self.record_event(event)
        self.go_to(move)

    def play(self, choices):
        """The records of start-up and then each choice: a position of the list from 1, or
        "=NAME" for the first item whose name reads NAME. A choice that names no item is
        skipped, as velmora-play skips it, using up its step."""
        self.guarded(lambda: (self.record_event(b"none"), self.go_to(b"000")))
        for n, choice in enumerate(choices, 1):
            if isinstance(choice, str):
                shown = [decode(name) for name in self.names]
                position = shown.index(choice[1:]) + 1 if choice[1:] in shown else 0
            else:
                position = choice
            if not 1 <= position <= len(self.names):
                continue
            self.step, self.selected = n, position - 1
            self.input, self.picked = str(choice), self.names[position - 1]
            self.guarded(self.take)
        return self.records
