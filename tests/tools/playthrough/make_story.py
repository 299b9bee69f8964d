#!/usr/bin/env python3
"""Writes the playthrough tests' story, "裏路地の木箱", as the reader reads it:
CP932 with CR LF line ends. Run it after an edit and commit what it writes; then
rewrite the golden transcript with
  velmora-play -C <a folder beside text/> --expect walk.jsonl --update < walk.choices
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# id: (detail text lines, entries as (name, target, event, alternate))
MOVES = {
    "000": (["裏路地には古い木箱がひとつ置かれている。", "雨の匂いがする。"],
            [("木箱を開ける", "001", "none", "001"), ("表通りへ出る", "003", "none", "003")]),
    "001": (["箱の底に錆びた鍵が入っていた。"],
            [("鍵を拾う", "000", "001e", "000"), ("箱を閉じる", "000", "none", "000")]),
    "003": (["表通りは人であふれている。", "向かいに古い扉が見える。"],
            [("古い扉を開ける", "005", "001x", "006"), ("裏路地へ戻る", "000", "none", "000")]),
    "005": (["扉は鍵がかかっていて開かない。"], [("戻る", "003", "none", "003")]),
    "006": (["鍵で扉が開いた。", "奥に階段が続いている。"], [("階段を下りる", "007", "none", "007")]),
    "007": (["地下室で、探していた手紙を見つけた。"], []),
}


def main():
    os.makedirs(os.path.join(HERE, "text", "move"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "text", "detail_m"), exist_ok=True)
    records = []
    for move, (lines, entries) in MOVES.items():
        fields = [move, "", move, ""]
        for entry in entries:
            fields.extend(entry)
        fields.append("mend")
        records.append(",".join(fields))
        with open(os.path.join(HERE, "text", "detail_m", f"dm_{move}.txt"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode("cp932"))
    with open(os.path.join(HERE, "text", "move", "mo_000.txt"), "wb") as f:
        f.write("".join(r + "\r\n" for r in records).encode("cp932"))


if __name__ == "__main__":
    main()
