#!/usr/bin/env python3
"""Draws the editor's pictures and writes them beside this script.

Run by hand after changing a design (Debian: python3-pil, fonts-arphic-uming,
fonts-dejavu-core):

    python3 assets/generate.py

The build only embeds the files this writes; it never runs this script.
"""

import os
import struct

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/arphic"]
SANS_BOLD = "DejaVuSans-Bold.ttf"
MONO = "DejaVuSansMono.ttf"
MONO_BOLD = "DejaVuSansMono-Bold.ttf"
CJK = "uming.ttc"

# The colour toolbar buttons are painted with; the toolbar pictures sit on it.
BUTTON_FACE = (240, 240, 240)

# Small pictures are drawn this many times larger and then reduced, so curves come out
# smooth while edges placed on whole pixels stay sharp.
SUPERSAMPLE = 8


def font(name, size):
    for folder in FONT_DIRS:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    raise SystemExit(f"font {name} not found; install fonts-dejavu-core and fonts-arphic-uming")


class Canvas:
    """A drawing surface addressed in final pixels, drawn SUPERSAMPLE times larger.

    Rectangles take (left, top, right, bottom) with right and bottom exclusive, so a
    rectangle on whole pixels covers exactly those pixels after reduction.
    """

    def __init__(self, width, height, background=(0, 0, 0, 0), scale=SUPERSAMPLE):
        self.width, self.height, self.s = width, height, scale
        self.image = Image.new("RGBA", (width * scale, height * scale), background)
        self.draw = ImageDraw.Draw(self.image)

    def _xy(self, points):
        return [(round(x * self.s), round(y * self.s)) for x, y in points]

    def rect(self, box, fill):
        l, t, r, b = box
        self.draw.rectangle([l * self.s, t * self.s, r * self.s - 1, b * self.s - 1], fill=fill)

    def framed_rect(self, box, outline, fill, width=1):
        l, t, r, b = box
        self.rect(box, outline)
        self.rect((l + width, t + width, r - width, b - width), fill)

    def polygon(self, points, fill):
        self.draw.polygon(self._xy(points), fill=fill)

    def arc(self, box, start, end, fill, width):
        l, t, r, b = box
        self.draw.arc([l * self.s, t * self.s, r * self.s - 1, b * self.s - 1], start, end,
                      fill=fill, width=max(1, round(width * self.s)))

    def result(self):
        return self.image.resize((self.width, self.height), Image.Resampling.BOX)


# ---------------------------------------------------------------------------------------
# Writing files

def to_palette(rgb, colours):
    """An RGB picture as a palette picture of at most `colours` colours, no dithering."""
    return rgb.quantize(colors=colours, method=Image.Quantize.MEDIANCUT,
                        dither=Image.Dither.NONE)


def write_bmp_8bit(rgb, name):
    picture = to_palette(rgb, 256)
    # A full 256-entry palette: the file is a 256-colour bitmap however few are used.
    palette = picture.getpalette()[: 256 * 3]
    picture.putpalette(palette + [0] * (256 * 3 - len(palette)))
    picture.save(os.path.join(HERE, name), "BMP")


def icon_dib(rgba, bits):
    """One icon image as a DIB: header, palette, colour bits and AND mask, bottom-up.

    Pixels at least half covered become opaque in their own colour; the rest are
    transparent (mask bit set, colour index 0, which is black).
    """
    width, height = rgba.size
    colours = 1 << bits
    opaque = [a >= 128 for a in rgba.getchannel("A").getdata()]
    rgb = rgba.convert("RGB")
    pixels = list(rgb.getdata())
    # Fill the transparent pixels with a colour that is drawn anyway, so they cost no
    # palette entry; index 0 is kept for the black behind the mask.
    filler = next((p for p, o in zip(pixels, opaque) if o), (0, 0, 0))
    rgb.putdata([p if o else filler for p, o in zip(pixels, opaque)])
    quantized = to_palette(rgb, colours - 1)
    used = quantized.getpalette()[: (colours - 1) * 3]
    palette = [(0, 0, 0)] + [tuple(used[i:i + 3]) for i in range(0, len(used), 3)]
    palette += [(0, 0, 0)] * (colours - len(palette))
    indices = [i + 1 if o else 0 for i, o in zip(quantized.getdata(), opaque)]

    def rows_bottom_up(values, bits_per_value):
        out = bytearray()
        for y in range(height - 1, -1, -1):
            row = values[y * width:(y + 1) * width]
            acc, nbits, line = 0, 0, bytearray()
            for v in row:
                acc = (acc << bits_per_value) | v
                nbits += bits_per_value
                if nbits == 8:
                    line.append(acc)
                    acc, nbits = 0, 0
            if nbits:
                line.append(acc << (8 - nbits))
            line += b"\0" * (-len(line) % 4)
            out += line
        return out

    xor = rows_bottom_up(indices, bits)
    mask = rows_bottom_up([0 if o else 1 for o in opaque], 1)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, colours, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + xor + mask


def write_ico(images, bits, name):
    """An icon file of BMP-style entries, `bits` per pixel, one entry per picture."""
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for rgba in images:
        blob = icon_dib(rgba, bits)
        width, height = rgba.size
        colour_count = (1 << bits) if bits < 8 else 0
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, colour_count, 0, 1,
                               bits, len(blob), offset)
        offset += len(blob)
        blobs += blob
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + entries + blobs)


def on_face(rgba):
    face = Image.new("RGBA", rgba.size, BUTTON_FACE + (255,))
    return Image.alpha_composite(face, rgba).convert("RGB")


# ---------------------------------------------------------------------------------------
# The toolbar pictures: 24 x 23, drawn on the button face

def draw_new():
    """A blank page with its top-right corner folded over, drawn pixel by pixel."""
    image = Image.new("RGB", (24, 23), BUTTON_FACE)
    d = ImageDraw.Draw(image)
    outline, paper, fold, shadow = (70, 70, 80), (255, 255, 255), (200, 210, 226), (196, 196, 200)
    left, top, right, bottom, corner = 5, 1, 18, 21, 5
    d.line([(right + 1, top + corner + 1), (right + 1, bottom + 1), (left + 1, bottom + 1)],
           fill=shadow)
    d.polygon([(left, top), (right - corner, top), (right, top + corner), (right, bottom),
               (left, bottom)], fill=paper, outline=outline)
    # The folded flap: a triangle under the diagonal edge.
    d.polygon([(right - corner, top), (right - corner, top + corner), (right, top + corner)],
              fill=fold, outline=outline)
    return image


def draw_open():
    """An open manila folder with a curved arrow rising out of it."""
    c = Canvas(24, 23)
    outline = (120, 80, 10, 255)
    back, front = (232, 178, 52, 255), (252, 214, 98, 255)
    # The back of the folder with its tab.
    c.polygon([(1, 9), (1, 21), (18, 21), (18, 11), (9, 11), (7.5, 9)], outline)
    c.polygon([(2, 10), (2, 20), (17, 20), (17, 12), (8.6, 12), (7.1, 10)], back)
    # A sheet of paper sticking out.
    c.rect((4, 12, 15, 14), (255, 255, 255, 255))
    # The curved arrow: out of the folder, up and over to the right, ending in a head.
    arrow = (20, 130, 40, 255)
    c.arc((9, 4, 25, 20), 180, 268, arrow, 2.2)
    c.polygon([(16.5, 0.5), (21.5, 4.5), (16.5, 8.5)], arrow)
    # The front flap, leaning open, in front of the arrow's foot.
    c.polygon([(1, 21), (5, 14), (22, 14), (18, 21)], outline)
    c.polygon([(2.6, 20), (5.7, 15), (20.4, 15), (17.4, 20)], front)
    return on_face(c.result())


def draw_save():
    """A floppy disk: blue case, metal shutter, white label."""
    c = Canvas(24, 23)
    outline, case, shade = (20, 30, 90, 255), (52, 84, 190, 255), (36, 60, 150, 255)
    left, top, right, bottom = 2, 1, 22, 21
    c.polygon([(left, top), (right - 2, top), (right, top + 2), (right, bottom),
               (left, bottom)], outline)
    c.polygon([(left + 1, top + 1), (right - 2.4, top + 1), (right - 1, top + 2.4),
               (right - 1, bottom - 1), (left + 1, bottom - 1)], case)
    # The shutter at the top, with its window.
    c.framed_rect((7, top, 17, 8), outline, (200, 206, 216, 255))
    c.rect((13, 2, 15, 7), shade)
    # The label at the bottom, with two written lines.
    c.framed_rect((5, 11, 19, bottom), outline, (250, 250, 250, 255))
    c.rect((7, 14, 17, 15), (150, 160, 190, 255))
    c.rect((7, 17, 14, 18), (150, 160, 190, 255))
    return on_face(c.result())


# ---------------------------------------------------------------------------------------
# The run arrow: 32 x 32 and 16 x 16, 16 colours

def run_arrow_pixels(size):
    """The pixels of an arrow pointing right, filling a size x size square."""
    if size >= 32:
        shaft_rows, shaft_from, head_at, head_top = range(11, 21), 2, 16, 3
    else:
        shaft_rows, shaft_from, head_at, head_top = range(5, 11), 1, 8, 1
    pixels = {(x, y) for y in shaft_rows for x in range(shaft_from, head_at)}
    # The head narrows by one row at each edge per column, to a point at the middle.
    for k in range(size):
        rows = range(head_top + k, size - head_top - k)
        if not rows:
            break
        pixels |= {(head_at + k, y) for y in rows}
    return pixels


def draw_run(size):
    """A green arrow pointing right: dark outline, lit upper half, pixel by pixel."""
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    shape = run_arrow_pixels(size)
    outline, lit, body = (10, 80, 20, 255), (110, 215, 95, 255), (40, 165, 50, 255)
    for x, y in shape:
        edge = any(n not in shape for n in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)))
        if edge:
            colour = outline
        elif size >= 32 and (x, y - 2) not in shape:
            colour = (190, 245, 170, 255)  # a glint along the upper edges
        else:
            colour = lit if y < size // 2 else body
        image.putpixel((x, y), colour)
    return image


# ---------------------------------------------------------------------------------------
# The window icon: a code page with a bold "K", drawn afresh at every size

def draw_korvane_16():
    """The window icon's design at 16 pixels, where every pixel must be placed by hand."""
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    outline, paper, fold = (40, 50, 80, 255), (255, 252, 238, 255), (214, 208, 186, 255)
    blue, light = (30, 80, 200, 255), (255, 255, 255, 255)
    d.polygon([(1, 0), (8, 0), (11, 3), (11, 15), (1, 15)], fill=paper, outline=outline)
    d.polygon([(8, 0), (8, 3), (11, 3)], fill=fold, outline=outline)
    d.line([(3, 2), (6, 2)], fill=(150, 60, 150, 255))
    d.line([(3, 4), (9, 4)], fill=(150, 150, 170, 255))
    d.rounded_rectangle([5, 5, 15, 15], radius=1, fill=blue, outline=outline)
    d.rectangle([7, 7, 8, 13], fill=light)
    arm = {7: (11, 12), 8: (10, 11), 9: (9, 10), 10: (9, 9), 11: (9, 10), 12: (10, 11),
           13: (11, 12)}
    for y, (x0, x1) in arm.items():
        d.line([(x0, y), (x1, y)], fill=light)
    return image


def draw_korvane(size):
    """A page with a folded corner, lines of code, and a bold blue K across it.

    Smaller sizes drop the details that would only blur: the shadow and the coloured code
    below 48 pixels; at 16 the design is set pixel by pixel.
    """
    if size <= 16:
        return draw_korvane_16()
    c = Canvas(size, size)
    u = size / 32.0
    def pts(points):
        return [(x * u, y * u) for x, y in points]
    outline = (40, 50, 80, 255)
    paper = (255, 252, 238, 255)
    fold = (214, 208, 186, 255)
    edge = max(1.0, u)  # the outline stays at least one pixel wide

    left, top, right, bottom, corner = 4, 1, 26, 31, 7
    page = [(left, top), (right - corner, top), (right, top + corner), (right, bottom),
            (left, bottom)]
    if size >= 48:
        c.polygon(pts([(x + 1.2, y + 1.2) for x, y in page]), (0, 0, 0, 60))
    c.polygon(pts(page), outline)
    e = edge / u
    inner = [(left + e, top + e), (right - corner - e * 0.4, top + e),
             (right - e, top + corner + e * 0.4), (right - e, bottom - e), (left + e, bottom - e)]
    c.polygon(pts(inner), paper)
    c.polygon(pts([(right - corner, top), (right - corner, top + corner), (right, top + corner)]),
              outline)
    c.polygon(pts([(right - corner + e, top + e * 2.4), (right - corner + e, top + corner - e),
                   (right - e * 2.4, top + corner - e)]), fold)

    if size >= 32:
        # Lines of code: a keyword, indented statements, the closing keyword.
        keyword = (150, 60, 150, 255) if size >= 48 else (150, 150, 170, 255)
        plain = (150, 150, 170, 255)
        lines = [(7, 6, 15, keyword), (9, 9, 17, plain), (9, 12, 14, plain),
                 (9, 24, 20, plain), (7, 27, 12, keyword)]
        for x0, y, x1, colour in lines:
            c.rect((x0 * u, y * u, x1 * u, y * u + max(1, round(1.5 * u))), colour)

    # The K, leaning out of the page to the right, on a blue rounded block.
    blue, light = (30, 80, 200, 255), (255, 255, 255, 255)
    bl, bt, br, bb = 11, 12, 31, 31
    radius = 3 * u
    c.draw.rounded_rectangle([bl * u * c.s, bt * u * c.s, br * u * c.s - 1, bb * u * c.s - 1],
                             radius=radius * c.s, fill=outline)
    inset = edge / u
    c.draw.rounded_rectangle([(bl + inset) * u * c.s, (bt + inset) * u * c.s,
                              (br - inset) * u * c.s - 1, (bb - inset) * u * c.s - 1],
                             radius=max(0, radius - edge) * c.s, fill=blue)
    stem = 3.6 if size >= 32 else 4.2
    kx, ky0, ky1 = 15, 15, 28
    c.polygon(pts([(kx, ky0), (kx + stem, ky0), (kx + stem, ky1), (kx, ky1)]), light)
    mid = (ky0 + ky1) / 2
    c.polygon(pts([(kx + stem - 0.4, mid - 1.4), (kx + 9.0, ky0), (kx + 13.4, ky0),
                   (kx + stem + 2.6, mid + 1.2)]), light)
    c.polygon(pts([(kx + stem + 0.6, mid - 0.6), (kx + stem + 3.8, mid - 1.6),
                   (kx + 13.6, ky1), (kx + 9.2, ky1)]), light)
    return c.result()


# ---------------------------------------------------------------------------------------
# The title picture: 417 x 312

TITLE_SIZE = (417, 312)
# The dark band ends above this row. Below it the picture stays light, because the
# windows that show it write blue labels there.
LIGHT_FROM_Y = 192


def draw_title():
    width, height = TITLE_SIZE
    image = Image.new("RGB", TITLE_SIZE, (250, 248, 238))
    draw = ImageDraw.Draw(image)

    # The upper part: a deep blue band darkening towards the top-left, ending in a wave.
    top_left, bottom_right = (14, 24, 64), (28, 96, 150)
    band = Image.new("RGB", (width, LIGHT_FROM_Y))
    band_pixels = band.load()
    for y in range(LIGHT_FROM_Y):
        for x in range(width):
            t = min(1.0, (x / width) * 0.55 + (y / LIGHT_FROM_Y) * 0.6)
            band_pixels[x, y] = tuple(round(a + (b - a) * t) for a, b in zip(top_left, bottom_right))
    mask = Image.new("L", (width * 4, LIGHT_FROM_Y * 4), 0)
    mask_draw = ImageDraw.Draw(mask)
    wave = [(0, 0), (width * 4, 0), (width * 4, 150 * 4)]
    steps = 60
    for i in range(steps + 1):
        x = width * (1 - i / steps)
        # A gentle S-curve from y=150 on the right to y=182 on the left.
        t = i / steps
        y = 150 + 32 * (3 * t * t - 2 * t * t * t)
        wave.append((x * 4, y * 4))
    wave.append((0, 0))
    mask_draw.polygon(wave, fill=255)
    mask = mask.resize(band.size, Image.Resampling.BOX)
    image.paste(band, (0, 0), mask)
    # A thin gold line follows the wave.
    gold = (232, 184, 74)
    for i in range(steps):
        t0, t1 = i / steps, (i + 1) / steps
        y0 = 150 + 32 * (3 * t0 * t0 - 2 * t0 ** 3) + 3
        y1 = 150 + 32 * (3 * t1 * t1 - 2 * t1 ** 3) + 3
        draw.line([(width * (1 - t0), y0), (width * (1 - t1), y1)], fill=gold, width=2)

    # Faint braces and keywords in the background of the band, like a page seen through.
    ghost = Image.new("RGBA", TITLE_SIZE, (0, 0, 0, 0))
    ghost_draw = ImageDraw.Draw(ghost)
    ghost_draw.text((226, -18), "{ }", font=font(MONO_BOLD, 120), fill=(255, 255, 255, 18))
    ghost_draw.text((250, 118), "begin  end.", font=font(MONO, 15), fill=(255, 255, 255, 60))
    image.paste(ghost, (0, 0), ghost)

    # The window icon's design, large, on the right.
    emblem = draw_korvane(96)
    image.paste(emblem, (296, 22), emblem)

    # The name.
    draw.text((24, 32), "KORVANE", font=font(SANS_BOLD, 44), fill=(255, 255, 255))
    name_font_latin, name_font_cjk = font(SANS_BOLD, 24), font(CJK, 28)
    x = 26
    draw.text((x, 94), "PASCAL", font=name_font_latin, fill=gold)
    x += draw.textlength("PASCAL", font=name_font_latin) + 6
    # The Chinese is drawn twice, a pixel apart, to give the thin Ming strokes weight.
    for dx in (0, 1):
        draw.text((x + dx, 91), "语言编辑器", font=name_font_cjk, fill=gold)

    # The lower part: a code page. Its rows keep clear of the blue label bands
    # (y 200..217 across, and y 264..297 right of x 260).
    margin = (222, 160, 150)
    draw.line([(20, LIGHT_FROM_Y + 4), (20, height)], fill=margin, width=1)
    mono, mono_bold = font(MONO, 12), font(MONO_BOLD, 12)
    keyword, string, plain, number = (120, 60, 140), (170, 100, 40), (110, 110, 120), (190, 180, 160)
    listing = [
        [("program", keyword), (" Hello;", plain)],
        [("begin", keyword)],
        [("  writeln(", plain), ("'你好, Pascal'", string), (");", plain)],
        [("  readln;", plain)],
        [("end.", keyword)],
    ]
    cjk_small = font(CJK, 12)
    for row, parts in enumerate(listing):
        y = 222 + row * 15
        draw.text((6, y), str(row + 1), font=font(MONO, 9), fill=number)
        x = 26
        for text, colour in parts:
            for ch in text:
                face = cjk_small if ord(ch) > 0x2E80 else (mono_bold if colour == keyword else mono)
                draw.text((x, y), ch, font=face, fill=colour)
                x += draw.textlength(ch, font=face)
    return image


# ---------------------------------------------------------------------------------------

def main():
    draw_title().save(os.path.join(HERE, "title.jpg"), "JPEG", quality=92, subsampling=0)
    write_bmp_8bit(draw_new(), "new.bmp")
    write_bmp_8bit(draw_open(), "open.bmp")
    write_bmp_8bit(draw_save(), "save.bmp")
    write_ico([draw_run(32), draw_run(16)], 4, "run.ico")
    write_ico([draw_korvane(32)], 8, "korvane.ico")
    for size in (16, 32, 48, 64, 128, 256):
        folder = os.path.join(HERE, "icons", "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        draw_korvane(size).save(os.path.join(folder, "korvane.png"), "PNG")


if __name__ == "__main__":
    main()
