#!/usr/bin/python3
"""Writes the Windows reader's own face with one character, U+FFFD, which a
damaged byte of a story shows as: a black diamond with a question mark cut
out of it, as the Unicode charts draw it. The window's Japanese faces lack
it; the reader draws each U+FFFD from this face, loaded for the process
alone, over the box their missing glyph is.

Usage: replacement_face.py OUT.ttf"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Velmora Replacement"
EM, ASCENT, DESCENT = 1000, 880, 120  # a Japanese face's proportions
ADVANCE = 1000


def diamond():
    """Clockwise, as an outline that is filled."""
    cx, cy, half = 500, 330, 460
    return [(cx, cy + half), (cx + half, cy), (cx, cy - half), (cx - half, cy)]


def hook_and_stem():
    """The question mark's hook turning into its stem, clockwise."""
    cx, cy, outer, inner = 500, 490, 170, 62

    def arc(radius, degrees):
        return [(cx + radius * math.cos(math.radians(d)), cy + radius * math.sin(math.radians(d))) for d in degrees]

    left, right, foot = 445, 555, 250
    points = arc(outer, range(170, -76, -15))  # over the top to the lower right
    inside = arc(inner, range(-115, 171, 15))  # and back along the inside
    points += [(right, points[-1][1]), (right, foot), (left, foot), (left, inside[0][1])] + inside
    return [(round(x), round(y)) for x, y in points]


def dot():
    return [(445, 215), (555, 215), (555, 110), (445, 110)]


def draw(pen, contour):
    pen.moveTo(contour[0])
    for point in contour[1:]:
        pen.lineTo(point)
    pen.closePath()


def main():
    pen = TTGlyphPen(None)
    draw(pen, diamond())
    # Holes run the other way round.
    draw(pen, list(reversed(hook_and_stem())))
    draw(pen, list(reversed(dot())))
    mark = pen.glyph()
    empty = TTGlyphPen(None).glyph()

    font = FontBuilder(EM, isTTF=True)
    font.setupGlyphOrder([".notdef", "uniFFFD"])
    font.setupCharacterMap({0xFFFD: "uniFFFD"})
    font.setupGlyf({".notdef": empty, "uniFFFD": mark})
    font.setupHorizontalMetrics({".notdef": (ADVANCE, 0), "uniFFFD": (ADVANCE, mark.xMin)})
    font.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    font.setupNameTable({"familyName": FAMILY, "styleName": "Regular"})
    font.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0, usWinAscent=ASCENT,
                  usWinDescent=DESCENT, fsType=0, ulCodePageRange1=1)  # Latin 1, so every charset finds it
    font.setupPost()
    font.setupHead(unitsPerEm=EM, created=0, modified=0)  # the same bytes from every build
    font.save(sys.argv[1])


if __name__ == "__main__":
    main()
