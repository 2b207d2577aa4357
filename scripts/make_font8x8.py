#!/usr/bin/env python3
"""Writes textscreen/font8x8.cpp: the 8x8 screen font in code page 437 order.

Glyphs come from the public-domain 8-pixel VGA console fonts of Debian's
console-setup-linux package (docs/font.md). Those fonts are indexed by
Unicode, so every code page 437 code is looked up through its Unicode twin.
The box-drawing characters are drawn here instead: the console fonts draw the
double lines as single ones, and the screens frame their boxes with both.
The handful of symbols no 8-pixel console font has are drawn here as well.

Usage: scripts/make_font8x8.py [folder-with-the-.psf.gz-files]
Without a folder the package is fetched with apt-get download into a
temporary folder (nothing is installed).
"""
import glob
import gzip
import os
import subprocess
import sys
import tempfile

# Fonts searched in this order; the first that has a character wins.
FONT_FILES = ["Uni2-VGA8.psf.gz", "Uni1-VGA8.psf.gz", "Lat15-VGA8.psf.gz",
              "FullGreek-VGA8.psf.gz", "Arabic-VGA8.psf.gz"]

CONTROL_PICTURES = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# Stand-ins for symbols that the console fonts name differently.
STAND_INS = {"►": "▶", "◄": "◀"}

# Symbols no 8-pixel console font has: '#' is a set pixel.
DRAWN = {
    "₧": ["###.....", "#..#....", "#..#.#..", "###.###.", "#....#..", "#....#.#", "#.....#.", "........"],
    "⌐": ["........", "........", "........", "#######.", "##......", "##......", "........", "........"],
    "∞": ["........", "........", ".##.##..", "#..#..#.", "#..#..#.", ".##.##..", "........", "........"],
    "∩": ["........", ".####...", "##..##..", "##..##..", "##..##..", "##..##..", "##..##..", "........"],
    "≡": ["........", "######..", "........", "######..", "........", "######..", "........", "........"],
}

# Box drawing: the arms up, down, left, right, each 0 (none), 1 (single) or
# 2 (double), for every box-drawing code of code page 437.
BOX_ARMS = {
    0xB3: "1100", 0xB4: "1110", 0xB5: "1120", 0xB6: "2210", 0xB7: "0210",
    0xB8: "0120", 0xB9: "2220", 0xBA: "2200", 0xBB: "0220", 0xBC: "2020",
    0xBD: "2010", 0xBE: "1020", 0xBF: "0110", 0xC0: "1001", 0xC1: "1011",
    0xC2: "0111", 0xC3: "1101", 0xC4: "0011", 0xC5: "1111", 0xC6: "1102",
    0xC7: "2201", 0xC8: "2002", 0xC9: "0202", 0xCA: "2022", 0xCB: "0222",
    0xCC: "2202", 0xCD: "0022", 0xCE: "2222", 0xCF: "1022", 0xD0: "2011",
    0xD1: "0122", 0xD2: "0211", 0xD3: "2001", 0xD4: "1002", 0xD5: "0102",
    0xD6: "0201", 0xD7: "2211", 0xD8: "1122", 0xD9: "1010", 0xDA: "0101",
}


def box_glyph(arms):
    """Draws one box-drawing glyph. A single line is two pixels wide
    (columns 3-4) or one pixel high (row 4); a double line is two such lines
    (columns 1-2 and 5-6, rows 3 and 5). Where lines meet, each line of an arm
    stops at the first line across its way, so double lines form proper
    corners and tees."""
    up, down, left, right = (int(a) for a in arms)
    px = [[False] * 8 for _ in range(8)]

    def hline(row, x0, x1):
        for x in range(x0, x1 + 1):
            px[row][x] = True

    def vline(cols, y0, y1):
        for y in range(y0, y1 + 1):
            for c in cols:
                px[y][c] = True

    vert_double = 2 in (up, down)
    horiz_double = 2 in (left, right)
    both_vert = up and down
    both_horiz = left and right

    # Single arms.
    if up == 1:
        end = 7 if down else (3 if horiz_double else 4) if both_horiz else (5 if horiz_double else 4)
        vline((3, 4), 0, end)
    if down == 1:
        start = 0 if up else (5 if horiz_double else 4) if both_horiz else (3 if horiz_double else 4)
        vline((3, 4), start, 7)
    if left == 1:
        end = 7 if right else (2 if vert_double else 4) if both_vert else (6 if vert_double else 4)
        hline(4, 0, end)
    if right == 1:
        start = 0 if left else (5 if vert_double else 3) if both_vert else (1 if vert_double else 3)
        hline(4, start, 7)

    # Double arms: each of the two lines stops at the first line across it,
    # runs on when the opposite arm continues it, and otherwise turns the
    # corner at the far line of the perpendicular arm.
    if left == 2:
        top = 2 if up == 2 else 7 if right else 4 if up == 1 else 6 if down == 2 else 4
        bottom = 2 if down == 2 else 7 if right else 4 if down == 1 else 6 if up == 2 else 4
        hline(3, 0, top)
        hline(5, 0, bottom)
    if right == 2:
        top = 5 if up == 2 else 0 if left else 3 if up == 1 else 1 if down == 2 else 3
        bottom = 5 if down == 2 else 0 if left else 3 if down == 1 else 1 if up == 2 else 3
        hline(3, top, 7)
        hline(5, bottom, 7)
    if up == 2:
        lcol = 3 if left == 2 else 7 if down else 4 if left == 1 else 5 if right == 2 else 4
        rcol = 3 if right == 2 else 7 if down else 4 if right == 1 else 5 if left == 2 else 4
        vline((1, 2), 0, lcol)
        vline((5, 6), 0, rcol)
    if down == 2:
        lcol = 5 if left == 2 else 0 if up else 4 if left == 1 else 3 if right == 2 else 4
        rcol = 5 if right == 2 else 0 if up else 4 if right == 1 else 3 if left == 2 else 4
        vline((1, 2), lcol, 7)
        vline((5, 6), rcol, 7)
    return bytes(sum(0x80 >> x for x in range(8) if px[y][x]) for y in range(8))


def load_psf(path):
    """Returns {codepoint: 8 glyph bytes} of a PSF1 or PSF2 font with a
    Unicode table and 8 pixel rows."""
    data = gzip.open(path).read()
    glyphs, table = [], {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        pos, glyph = 4 + count * height, 0
        while glyph < count and pos + 1 < len(data):
            code = int.from_bytes(data[pos:pos + 2], "little")
            pos += 2
            if code == 0xFFFF:
                glyph += 1
            elif code != 0xFFFE:
                table.setdefault(code, glyph)
    else:
        raise SystemExit(f"{path}: not a PSF1 font")
    if height != 8:
        raise SystemExit(f"{path}: glyphs are {height} rows high, not 8")
    return {code: glyphs[g] for code, g in table.items()}


def cp437_char(code):
    if code < 32:
        return CONTROL_PICTURES[code]
    if code == 127:
        return "⌂"
    return bytes([code]).decode("cp437")


def fetch_fonts():
    tmp = tempfile.mkdtemp()
    subprocess.run(["apt-get", "download", "console-setup-linux"], cwd=tmp, check=True)
    deb = glob.glob(os.path.join(tmp, "console-setup-linux_*.deb"))[0]
    subprocess.run(["dpkg-deb", "-x", deb, os.path.join(tmp, "x")], check=True)
    version = os.path.basename(deb).split("_")[1]
    return os.path.join(tmp, "x/usr/share/consolefonts"), version


def main():
    if len(sys.argv) > 1:
        folder, version = sys.argv[1], "(local copy)"
    else:
        folder, version = fetch_fonts()
    fonts = [load_psf(os.path.join(folder, name)) for name in FONT_FILES]

    glyphs, origins = [], []
    for code in range(256):
        ch = cp437_char(code)
        if code in (0, 32, 255):
            glyphs.append(bytes(8)); origins.append("empty")
        elif code in BOX_ARMS:
            glyphs.append(box_glyph(BOX_ARMS[code])); origins.append("box drawing, drawn")
        elif ch in DRAWN:
            glyphs.append(bytes(sum(0x80 >> x for x in range(8) if row[x] == "#") for row in DRAWN[ch]))
            origins.append("drawn")
        else:
            wanted = STAND_INS.get(ch, ch)
            glyph = next((f[ord(wanted)] for f in fonts if ord(wanted) in f), None)
            if glyph is None:
                raise SystemExit(f"no glyph for code {code:#04x} ({ch})")
            glyphs.append(glyph); origins.append("console-setup VGA8")

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "textscreen", "font8x8.cpp")
    with open(out, "w", encoding="utf-8") as f:
        f.write("// Generated by scripts/make_font8x8.py from console-setup-linux "
                f"{version}; do not edit.\n")
        f.write("// Source and licence: docs/font.md.\n")
        f.write('#include "textscreen/font8x8.h"\n\nnamespace playqrt {\n\n')
        f.write("const std::array<uint8_t, FontBytes> Font8x8 = {\n")
        for code in range(256):
            ch = cp437_char(code)
            shown = ch if code not in (0, 255) and ch.isprintable() else " "
            row_text = ", ".join(f"0x{b:02X}" for b in glyphs[code])
            f.write(f"    {row_text},  // {code:3d} 0x{code:02X} {shown} {origins[code]}\n")
        f.write("};\n\n}  // namespace playqrt\n")
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
