#!/usr/bin/env python3
"""Writes the bundled story "灯台守の夜" as the reader reads it: CP932 bytes, CR LF line ends.

Edit the story here, then run this script from anywhere and commit both it and
the files it writes (text/move/mo_000.txt and text/detail_m/dm_*.txt).
"""
from pathlib import Path

HERE = Path(__file__).resolve().parent

# Each move: (move id, detail id, entries). An entry is
# (name, target, event code, alternate target). Event 1: the reader bought the key.
# Event 2: the reader heard the fisherman's warning.
MOVES = [
    ("000", "000", [("灯台へ向かう", "001", "none", "001"),
                    ("市場を歩く", "002", "none", "002")]),
    ("001", "001", [("扉を開けようとする", "003", "001x", "004"),
                    ("港へ戻る", "000", "none", "000")]),
    ("002", "002", [("古道具屋に入る", "005", "none", "005"),
                    ("魚屋と話す", "006", "none", "006"),
                    ("港へ戻る", "000", "none", "000")]),
    ("003", "003", [("港へ戻る", "000", "none", "000"),
                    ("市場へ行く", "002", "none", "002")]),
    ("004", "004", [("螺旋階段を上る", "010", "none", "010"),
                    ("外へ出る", "001", "none", "001")]),
    ("005", "005", [("古い鍵を買う", "007", "001e", "008"),
                    ("市場へ戻る", "002", "none", "002")]),
    ("006", "006", [("嵐の話を聞く", "009", "002e", "009"),
                    ("市場へ戻る", "002", "none", "002")]),
    ("007", "007", [("市場へ戻る", "002", "none", "002"),
                    ("灯台へ急ぐ", "001", "none", "001")]),
    ("008", "008", [("市場へ戻る", "002", "none", "002")]),
    ("009", "009", [("礼を言って市場へ戻る", "002", "none", "002")]),
    ("010", "010", [("ランプに火を入れる", "011", "002x", "012"),
                    ("窓から海を眺める", "013", "none", "013"),
                    ("階段を下りる", "004", "none", "004")]),
    ("011", "011", []),
    ("012", "012", [("灯りを守り続ける", "014", "none", "014")]),
    ("013", "013", [("振り返ってランプを見る", "010", "none", "010")]),
    ("014", "014", []),
]

DETAILS = {
    "000": """\
霧の濃い港町に、夕暮れが落ちてきた。
岬の先の灯台は、もう三日も灯りが消えたままだという。
灯台守の老人は姿を見せず、沖の漁船は帰り道を探しあぐねている。
あなたは宿の窓からその黒い塔を見上げ、外套を手に取った。""",
    "001": """\
岬の小道を登りきると、灯台の足もとに出た。
鉄の扉には錆びた錠前が下がっている。
耳を澄ますと、塔の中から風の鳴る音だけが聞こえた。""",
    "002": """\
市場は店じまいの支度で慌ただしい。
干した魚の匂いと、ランプ油の匂いが混じり合っている。
奥の路地には古道具屋の看板が、手前には魚屋の屋台が見える。""",
    "003": """\
扉はびくともしない。
錠前は古いが頑丈で、力ずくで開くものではなさそうだ。
鍵がどこかにあるはずだ、とあなたは思った。""",
    "004": """\
古い鍵を差し込むと、錠前は軋みながら外れた。
扉の奥は冷たい闇で、螺旋階段が上へと続いている。
壁には灯台守の手書きの当番表が貼られ、三日前の日付で途切れていた。""",
    "005": """\
古道具屋の棚には、割れた羅針盤や色あせた海図が並んでいる。
店番の老婆が、錆びた大きな鍵を指でつまんで見せた。
「灯台守の爺さんが質に入れていったのさ。銅貨三枚でいいよ」""",
    "006": """\
魚屋の主人は、あなたの顔を見るなり声を落とした。
「灯台へ行くのかい。今夜は北から嵐が来る。
灯りを点けるなら、ランプの芯を短く切っておきな。長いままだと風で煤けちまう」""",
    "007": """\
銅貨三枚と引き換えに、ずしりと重い鍵を受け取った。
老婆は「爺さんによろしく」とだけ言って、店の奥へ引っ込んだ。""",
    "008": """\
老婆は首を振った。
「鍵はもうあんたに売ったろう。うちにはもう灯台の物は何もないよ」""",
    "009": """\
主人は嵐の前の海の色や、芯の切り方を細かく教えてくれた。
芯は指一本ぶん、風上の窓は閉めておくこと。
あなたは礼を言い、言われたことを胸の内で繰り返した。""",
    "010": """\
階段を上りきると、灯室に出た。
大きなレンズの中央に、油の残ったランプが据えられている。
窓の外では雲が速く流れ、遠くに稲光が走った。""",
    "011": """\
火を入れた途端、長すぎた芯が風にあおられて黒い煙を吐いた。
レンズは煤で曇り、光は沖まで届かない。
やがて嵐が灯台を包み、あなたは朝まで震えながら階段に座っていた。
夜明けの港に、戻らなかった船が一艘あった。

―― おわり（灯りは届かなかった）""",
    "012": """\
あなたは芯を指一本ぶんに切りそろえ、風上の窓を閉めてから火を入れた。
炎はまっすぐに立ち、レンズが光を集めて夜の海へ放った。
遠くで汽笛が一つ、二つと応えた。""",
    "013": """\
窓の外の海は黒く、波頭だけが白く光っている。
沖のどこかで、小さな明かりが揺れた。帰り道を探す漁船だろう。""",
    "014": """\
嵐は夜半に過ぎた。
夜が明けるころ、漁船はすべて港に戻り、岸壁には人だかりができていた。
その中に、杖をついた灯台守の老人の姿もあった。
老人はあなたを見上げ、黙って帽子を取った。

―― おわり（灯りは守られた）""",
}


def record(move_id, detail_id, entries):
    fields = [move_id, "", detail_id, ""]
    for name, target, event, alternate in entries:
        fields += [name, target, event, alternate]
    if len(entries) < 10:
        fields.append("mend")
    return ",".join(fields)


def cp932_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp932")


def main():
    move_dir = HERE / "text" / "move"
    detail_dir = HERE / "text" / "detail_m"
    move_dir.mkdir(parents=True, exist_ok=True)
    detail_dir.mkdir(parents=True, exist_ok=True)
    ids = {m[0] for m in MOVES}
    for move_id, detail_id, entries in MOVES:
        assert detail_id in DETAILS, detail_id
        for name, target, _, alternate in entries:
            assert "," not in name and target in ids and alternate in ids, (move_id, name)
    (move_dir / "mo_000.txt").write_bytes(cp932_lines(record(*m) for m in MOVES))
    for detail_id, text in DETAILS.items():
        (detail_dir / f"dm_{detail_id}.txt").write_bytes(cp932_lines(text.split("\n")))


if __name__ == "__main__":
    main()
