"""Story bytes that the page's test and the Windows cross-play test both write: every character
of CP932 and every byte pattern, the damaged ones among them."""

CR_LF = b"\r\n"


def table(*lines, end=CR_LF):
    return b"".join(line + end for line in lines)


def every_character():
    """Every character of CP932, single bytes and double, as lines of a detail text."""
    chars = [bytes([b]) for b in list(range(0x20, 0x7F)) + list(range(0xA1, 0xE0))]
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            try:
                bytes([lead, trail]).decode("cp932")
            except UnicodeDecodeError:
                continue
            chars.append(bytes([lead, trail]))
    return table(*(b"".join(chars[i:i + 64]) for i in range(0, len(chars), 64)))


def every_byte_pattern():
    """Every byte alone, and every lead byte (and every byte that is none) before every byte,
    as lines of a detail text: the damaged patterns among them decoded by the readers' one rule."""
    kept = [b for b in range(256) if b not in (0x0D, 0x1A)]  # line ends and the end of a file
    lines = [b"[" + bytes([b]) + b"]" for b in kept]
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)) + [0x80, 0xA0, 0xFD, 0xFE, 0xFF]:
        lines.append(b"".join(bytes([lead, t]) + b"|" for t in kept))
    return table(*lines)
