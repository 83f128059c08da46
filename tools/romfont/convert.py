#!/usr/bin/env python3
"""Makes the ROM fonts of pc's VGA BIOS (pc/rom_font.inc, 8 x 16;
pc/rom_font14.inc, 8 x 14; pc/rom_font8.inc, 8 x 8) from the VGA console
fonts of the Debian package console-setup-linux
(/usr/share/consolefonts/*-VGA16, -VGA14, -VGA8 .psf.gz). Their strokes are
two dots wide, as the PC's own character generator draws them.

Licence: Debian's copyright file of console-setup says "All console fonts
are public domain by nature"; the 16-line VGA glyphs come from its source
font u_vga16.bdf, Copyright (c) 2000, 2001 Dmitry Bolkhovityanov, under an
X11-style permission notice (use, copy, modify, distribute, sell, keeping
the notice); the notice is in tools/romfont/NOTICE.

Run once by hand; the output is committed:
  convert.py /usr/share/consolefonts pc/
(or the folder of an unpacked `apt-get download console-setup-linux`.)

Each code page 437 code takes the glyph of its Unicode character from the
first font of the list that draws it. The few glyphs the 14- and 8-line
fonts lack are made from the 16-line one."""
import gzip
import os
import struct
import sys

LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
       0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
       0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
       0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
# Characters a font may carry in place of the code page's own.
ALTERNATIVES = {0x25BA: [0x25B6, 0x25B8], 0x25C4: [0x25C0, 0x25C2]}
# The fonts looked in, first to last; all come from the same VGA sources.
SETS = ['FullGreek', 'Uni2', 'Lat15', 'Uni1', 'FullCyrSlav', 'CyrKoi', 'Arabic']
SETS_BY_HEIGHT = {16: SETS, 14: ['Uni2'] + SETS, 8: ['Uni2'] + SETS}


def cp437(n):
    if n < 32:
        return LOW[n]
    if n == 0x7F:
        return 0x2302
    if n == 0xFF:
        return 0x00A0
    return ord(bytes([n]).decode('cp437'))


def read_psf(path):
    """Glyph rows and the Unicode table (character -> glyph) of a PSF 1 or 2 font."""
    d = gzip.open(path).read()
    uni = {}
    if d[:2] == b'\x36\x04':
        mode, h = d[2], d[3]
        n = 512 if mode & 1 else 256
        glyphs = [d[4 + i * h:4 + (i + 1) * h] for i in range(n)]
        p = 4 + n * h
        if mode & 2:
            for g in range(n):
                while True:
                    u = struct.unpack('<H', d[p:p + 2])[0]
                    p += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        uni.setdefault(u, g)
        return h, glyphs, uni
    _, _, size, flags, n, per_glyph, h, w = struct.unpack('<8I', d[:32])
    if w != 8:
        raise ValueError(path + ': not 8 dots wide')
    glyphs = [d[size + i * per_glyph:size + (i + 1) * per_glyph] for i in range(n)]
    p = size + n * per_glyph
    if flags & 1:
        for g in range(n):
            while d[p] != 0xFF:
                if d[p] == 0xFE:
                    p += 1
                    continue
                b = d[p]
                length = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                uni.setdefault(ord(d[p:p + length].decode('utf-8')), g)
                p += length
            p += 1
    return h, glyphs, uni


def font(folder, height):
    fonts = []
    for name in SETS_BY_HEIGHT[height]:
        path = os.path.join(folder, '%s-VGA%d.psf.gz' % (name, height))
        if os.path.exists(path):
            fonts.append(read_psf(path))
    out = []
    for n in range(256):
        u = cp437(n)
        rows = None
        if n not in (0, 0x20, 0xFF):
            for c in [u] + ALTERNATIVES.get(u, []):
                for h, glyphs, uni in fonts:
                    # A blank glyph for a character with ink is a gap of that font.
                    if c in uni and any(glyphs[uni[c]]):
                        rows = list(glyphs[uni[c]])
                        break
                if rows:
                    break
        else:
            rows = [0] * height
        out.append(rows)
    return out


def from_16(rows16, height):
    """A 14- or 8-line glyph made from a 16-line one: the 14 drop the top and
    bottom rows, the 8 keep each pair of rows ORed, so thin strokes survive."""
    if height == 14:
        return rows16[1:15]
    return [rows16[2 * r] | rows16[2 * r + 1] for r in range(8)]


def write(path, height, glyphs, made):
    with open(path, 'w') as f:
        f.write('// 8 x %d code page 437 glyphs, made by tools/romfont/convert.py from the\n' % height)
        f.write('// VGA console fonts of Debian\'s console-setup (public domain; the 16-line\n')
        f.write('// glyphs (c) Dmitry Bolkhovityanov, X11-style licence, see tools/romfont/NOTICE).\n')
        if made:
            f.write('// Made from the 16-line glyphs: %s.\n' % ' '.join('%02X' % n for n in made))
        for n, rows in enumerate(glyphs):
            f.write('  ' + ', '.join('0x%02X' % r for r in rows) + ',  // %02X\n' % n)


def main(folder, out_dir):
    g16 = font(folder, 16)
    missing = [n for n, rows in enumerate(g16) if rows is None]
    if missing:
        sys.exit('no 16-line glyph for ' + ' '.join('%02X' % n for n in missing))
    write(os.path.join(out_dir, 'rom_font.inc'), 16, g16, [])
    for height, name in ((14, 'rom_font14.inc'), (8, 'rom_font8.inc')):
        glyphs = font(folder, height)
        made = [n for n, rows in enumerate(glyphs) if rows is None]
        for n in made:
            glyphs[n] = from_16(g16[n], height)
        write(os.path.join(out_dir, name), height, glyphs, made)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
