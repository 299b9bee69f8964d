"""A model of the reader written from its rules alone, and random stories to hold it against.

The model reads a story given as files in memory (paths below the story's root, as bytes) and
answers each step as the reader does: the boxes it shows, in order, and the screen after them,
in the records `velmora-play --json` writes (`screen`, `message`, `error`). It shares no code
with the engine, so that a page agreeing with it agrees with the rules, not with itself.
"""
import random

NO_EVENT = b"none"
END_MARK = b"mend"
MISSING_FIELD = b"last"
FULL_EVENT = b"full event!!"
FIRST_MOVE = b"000"
TABLE = b"text/move/mo_000.txt"
DETAIL_PREFIX = b"text/detail_m/dm_"

# The I/O errors' messages and the conversion error's, as the reader words them.
FILE_NOT_FOUND = "ﾌｧｲﾙが見つかりません".encode("cp932")
PATH_NOT_FOUND = "不正なﾌｧｲﾙ名です".encode("cp932")
NOT_AN_INTEGER = " は整数ではありません".encode("cp932")


class Failure(Exception):
    """An error that abandons the handler running; its message in CP932 bytes."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


def box_text(message):
    """The error box's text: the message and a full stop, unless it ends in "." or a byte below it."""
    return message if not message or message[-1] <= ord(".") else message + b"."


def lines(data):
    """A file's lines: CR, CR LF and the file's end end a line; Ctrl-Z ends the file."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    found, start, i = [], 0, 0
    while i < len(data):
        if data[i] == 13:
            found.append(data[start:i])
            i += 2 if data[i + 1:i + 2] == b"\n" else 1
            start = i
        else:
            i += 1
    if start < len(data):
        found.append(data[start:])
    return found


def get_field(line, n):
    """Field n of a line, exactly as the reader's one routine takes it."""
    result, k = b"", 1
    for byte in line:
        if byte != 44:
            result += bytes([byte])
        elif k == n:
            return result
        else:
            result, k = b"", k + 1
        if k != n:
            result = MISSING_FIELD
    return result


def to_integer(key):
    """The event key as a number: blanks first, then a sign and digits or "$" and hex digits."""
    i = 0
    while i < len(key) and key[i] == 32:
        i += 1
    base, sign = 10, 1
    if key[i:i + 1] == b"$":
        base, i = 16, i + 1
    elif key[i:i + 1] in (b"+", b"-"):
        sign, i = (-1 if key[i:i + 1] == b"-" else 1), i + 1
    digits = key[i:]
    allowed = b"0123456789abcdefABCDEF" if base == 16 else b"0123456789"
    if not digits or any(d not in allowed for d in digits):
        raise Failure(b"'" + key + b"'" + NOT_AN_INTEGER)
    return sign * int(digits.decode(), base)


class Reader:
    """The reader over `files`: {path below the story's root: bytes}; a path ending in "/" is a folder."""

    def __init__(self, files):
        self.files = files
        self.memo = b"Memo_desktop"
        self.menu = []  # (name, move, event) of each live entry
        self.selected = -1
        self.slots = [(b"", b"")] * 10  # (code, state)
        self.records = []

    # The files.
    def read(self, path):
        if path in self.files:
            return self.files[path]
        folder = path[:path.rfind(b"/") + 1]
        there = any(p.startswith(folder) for p in self.files)
        raise Failure(FILE_NOT_FOUND if there else PATH_NOT_FOUND)

    # The event table.
    def record_event(self, code):
        if code == NO_EVENT:
            return
        key, flag = code[:3], code[3:4]
        number = to_integer(key)
        if number > 10:
            self.records.append({"type": "message", "text": FULL_EVENT.decode()})
        elif 1 <= number and flag == b"e":
            self.slots[number - 1] = (key, b"end")

    def event_ended(self, code):
        ended = False
        for slot_code, state in self.slots:
            if slot_code == code[:3]:
                ended = state == b"end"
        return ended

    # Navigation.
    def go_to_move(self, move_id):
        for line in lines(self.read(TABLE)):
            if get_field(line, 1) != move_id:
                continue
            detail = self.read(DETAIL_PREFIX + get_field(line, 3) + b".txt")
            self.memo = b"".join(text + b"\r\n" for text in lines(detail))
            self.menu = []
            for i in range(10):
                b = 4 * i
                name = get_field(line, b + 5)
                if name == END_MARK:
                    break
                event = get_field(line, b + 7)
                move = get_field(line, b + 8) if self.event_ended(event) else get_field(line, b + 6)
                self.menu.append((name, move, event))
            self.selected = -1

    def handler(self, body):
        """Runs one handler; an error abandons it and shows the error box. Returns its records."""
        self.records = []
        try:
            body()
        except Failure as failure:
            self.records.append({"type": "error", "text": box_text(failure.message).decode("cp932")})
        self.records.append({"type": "screen", "text": self.memo.decode("cp932"),
                             "choices": [name.decode("cp932") for name, _, _ in self.menu],
                             "selected": None if self.selected < 0 else self.selected})
        return self.records

    def start(self):
        def body():
            self.record_event(NO_EVENT)
            self.go_to_move(FIRST_MOVE)
        return self.handler(body)

    def choose(self, index):
        """The reader selected item `index` of the list."""
        self.selected = index

        def body():
            name, move, event = self.menu[index]
            if name == b"":
                return
            self.record_event(event)
            self.go_to_move(move)
        return self.handler(body)


# Random stories: the pieces they are made of.
NAMES = [b"Go on", b"back", b"  two  blanks ", b"tab\there", b"line\nfeed", b"ctl\x01\x1b[2J", b"del\x7f",
         b"nul\x00name", b"<b>bold</b> &amp;", b"", b"last", b"mend ", b"Zebra", b"zoo", b"1st"]
NAMES += [t.encode("cp932") for t in ["扉を開ける", "森へ行く", "ｶﾀｶﾅの道", "　全角の空白", "戻る"]]
EVENTS = [b"none"] * 8 + [b"001e", b"002e", b"003e", b"003x", b"005e", b"010e", b"011e", b"012x", b"abce",
                          b" 01e", b"+02e", b"$03e", b"1e", b"", b"005", b"004E", b"002ex", b"-01e", b"000e"]
PROSE = [t.encode("cp932") for t in ["霧の濃い港町に、夕暮れが落ちてきた。", "灯台の明かりは消えたままだ。",
                                     "ｶﾞｽ灯が揺れる。"]]
PROSE += [b"The door creaks.", b"  indented  twice", b"<script>alert(1)</script>", b"tab\tin text", b""]


def generate(seed):
    """A story of a few moves from `seed`: its files below the story's root."""
    rng = random.Random(seed)
    ids = [b"%03d" % i for i in range(rng.randint(2, 9))]
    odd_ids = [b" 001", b"1", b"", b"404"]
    details = [b"%d" % i for i in range(rng.randint(1, 5))]
    files = {}
    for detail in details:
        count = 45 if rng.random() < 0.1 else rng.randint(0, 5)
        text = [rng.choice(PROSE) for _ in range(count)]
        end = rng.choice([b"\r\n"] * 4 + [b"\r", b"\n"])
        files[DETAIL_PREFIX + detail + b".txt"] = end.join(text) + (end if rng.random() < 0.8 else b"")
    records = []
    for move_id in ids + rng.sample(odd_ids, 1) + rng.sample(ids, min(2, len(ids))):
        detail = rng.choice(details + [b"404", b"sub/x"] if rng.random() < 0.15 else details)
        fields = [move_id, b"x", detail, b""]
        for _ in range(rng.randint(0, 10)):
            fields += [rng.choice(NAMES), rng.choice(ids + odd_ids), rng.choice(EVENTS), rng.choice(ids)]
        if len(fields) < 44 and rng.random() < 0.85:
            fields.append(END_MARK)
        records.append(b",".join(fields))
    rng.shuffle(records)
    table = b"".join(record + rng.choice([b"\r\n"] * 6 + [b"\r"]) for record in records)
    if rng.random() < 0.1:
        table += b"\x1a" + b"000,,0,,never shown,000,none,000,mend\r\n"
    if rng.random() < 0.05:
        return {path: data for path, data in files.items()}  # no move table at all
    files[TABLE] = table
    return files
