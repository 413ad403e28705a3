#!/usr/bin/python3
"""Draws the demo's artwork: the logo, the flake and the program icon.

Run with Debian's python (python3-pil, fonts-dejavu-core):

    /usr/bin/python3 assets/draw_assets.py [--preview DIR]

It rewrites logo.bmp, flake.bmp and tessarine.ico next to itself, and the icon
theme's PNGs in icons/: the icon file's own 16, 32 and 48 pixel images, and
larger renderings of the same cube for docks and software centres.  The build
embeds and installs the committed files and never runs this script.  The output depends only
on this script, Pillow's rasteriser and the DejaVu fonts, so rerunning it on
the same Debian release reproduces the same bytes.  --preview also writes
enlarged PNG views of the logo and the icon for looking at the artwork.
"""

import argparse
import io
import math
import pathlib
import struct

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = pathlib.Path(__file__).resolve().parent
FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/dejavu")

LOGO_SIZE = (709, 191)
LOGO_FIELD = 207  # the scene relies on this exact grey; the flakes are the only white
FLAKE_SIZE = (3, 3)
# Every pixel of the flake, and a colour no pixel of the logo has, so that a test
# knows a flake on screen by it. Named here alone: the build hands it to the C++
# tests (assets/FlakeColour.h) by reading this line, the Python tests read it too.
FLAKE_COLOUR = (255, 255, 255)

# Drawing happens at this multiple of the final size and is box-filtered down,
# which gives smooth curves whose edge pixels blend only between grey and black.
LOGO_SUPERSAMPLE = 3


# ---------------------------------------------------------------- file formats


def bmp24(image):
    """An uncompressed, bottom-up 24-bit Windows bitmap of an RGB image."""
    width, height = image.size
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = image.getpixel((x, y))
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    offset = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)  # 96 dpi
    return file_header + info_header + pixels


def ico_entry(indices, opaque, palette, bits):
    """One classic BMP-in-ICO image: header with doubled height, palette, colour
    bits and the one-bit AND mask, all rows bottom-up and padded to 32 bits.

    indices: palette index per pixel, row by row from the top; opaque: bool per pixel.
    """
    size = int(math.isqrt(len(indices)))
    colours = 1 << bits
    assert len(palette) <= colours
    palette = palette + [(0, 0, 0)] * (colours - len(palette))
    xor_stride = ((size * bits + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):
        xor_row, and_row = bytearray(xor_stride), bytearray(and_stride)
        for x in range(size):
            i = y * size + x
            # Transparent pixels carry index 0 (black) so that the classic
            # AND-then-XOR blit leaves the background untouched.
            index = indices[i] if opaque[i] else 0
            bit = x * bits
            xor_row[bit // 8] |= index << (8 - bits - bit % 8)
            if not opaque[i]:
                and_row[x // 8] |= 0x80 >> (x % 8)
        xor_rows.append(bytes(xor_row))
        and_rows.append(bytes(and_row))
    body = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, len(body), 0, 0, 0, 0)
    colour_table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + colour_table + body


def ico(images):
    """An icon file from (size, bits, entry bytes) tuples, in the given order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, bits, entry in images:
        colour_count = 1 << bits if bits < 8 else 0
        entries += struct.pack(
            "<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, bits, len(entry), offset + len(data)
        )
        data += entry
    return directory + entries + data


# ------------------------------------------------------------------- the logo


def font(name, points):
    return ImageFont.truetype(str(FONT_DIR / name), points * LOGO_SUPERSAMPLE)


def erode(mask, steps):
    for _ in range(steps):
        mask = mask.filter(ImageFilter.MinFilter(3))
    return mask


def text_mask(size, anchor_at, text, face, grow=0):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).text(anchor_at, text, font=face, fill=255, anchor="ms", stroke_width=grow, stroke_fill=255)
    return mask


def inline_lettering(ink, centre_x, baseline, text, face, contour, inset, inline):
    """Hollow letters: a contour line just outside each glyph and a thinner line
    running inside its strokes, the engraved look of old title lettering."""
    s = LOGO_SUPERSAMPLE
    at = (centre_x * s, baseline * s)
    glyphs = text_mask(ink.size, at, text, face)
    grown = text_mask(ink.size, at, text, face, grow=round(contour * s))
    inner_edge = erode(glyphs, round(inset * s))
    inner_line = ImageChops.subtract(inner_edge, erode(inner_edge, round(inline * s)))
    outline = ImageChops.subtract(grown, glyphs)
    return ImageChops.lighter(ink, ImageChops.lighter(outline, inner_line))


def line(draw, points, width):
    s = LOGO_SUPERSAMPLE
    scaled = [(x * s, y * s) for x, y in points]
    draw.line(scaled, fill=255, width=round(width * s), joint="curve")
    radius = width * s / 2
    for x, y in scaled:  # round caps, so arms and branches end softly
        draw.ellipse((x - radius, y - radius, x + radius, y + radius), fill=255)


def snow_crystal(draw, cx, cy, radius, width):
    """A six-armed crystal; arms long enough to show them carry side branches."""
    for arm in range(6):
        angle = math.radians(90 + 60 * arm)
        dx, dy = math.cos(angle), -math.sin(angle)
        line(draw, [(cx, cy), (cx + dx * radius, cy + dy * radius)], width)
        if radius < 10:
            continue
        for along, length in ((0.45, 0.32), (0.72, 0.22)):
            bx, by = cx + dx * radius * along, cy + dy * radius * along
            for side in (-1, 1):
                branch = angle + side * math.radians(50)
                ex = bx + math.cos(branch) * radius * length
                ey = by - math.sin(branch) * radius * length
                line(draw, [(bx, by), (ex, ey)], width)


def double_rule(draw, x0, x1, y, gap, width):
    """Two parallel lines ending in small diamonds: the dash of the title."""
    for offset in (-gap / 2, gap / 2):
        line(draw, [(x0, y + offset), (x1, y + offset)], width)
    for x in (x0, x1):
        d = gap
        line(draw, [(x - d, y), (x, y - d), (x + d, y), (x, y + d), (x - d, y)], width)


def draw_logo():
    s = LOGO_SUPERSAMPLE
    ink = Image.new("L", (LOGO_SIZE[0] * s, LOGO_SIZE[1] * s), 0)
    # The window shows columns 10..660 at one end of the sway and 50..700 at the
    # other, so everything that matters stays within 50..660.
    centre = 355
    ink = inline_lettering(
        ink, centre, 100, "Tessarine", font("DejaVuSerif-Bold.ttf", 96), contour=2.0, inset=4, inline=1.3
    )
    ink = inline_lettering(ink, centre, 158, "Vornly", font("DejaVuSerif-Bold.ttf", 48), contour=1.6, inset=3, inline=1)
    draw = ImageDraw.Draw(ink)
    double_rule(draw, 170, 255, 143, gap=4, width=1.3)
    double_rule(draw, 455, 540, 143, gap=4, width=1.3)
    snow_crystal(draw, 128, 143, 17, 1.4)
    snow_crystal(draw, 582, 143, 17, 1.4)
    snow_crystal(draw, 72, 54, 20, 1.5)
    snow_crystal(draw, 638, 54, 20, 1.5)
    for cx, cy, r in ((62, 108, 6), (648, 110, 6), (96, 172, 5), (614, 172, 5), (200, 14, 4), (505, 12, 4)):
        snow_crystal(draw, cx, cy, r, 1.0)
    coverage = ink.reduce(s)
    grey = coverage.point(lambda a: round(LOGO_FIELD * (255 - a) / 255))
    return Image.merge("RGB", (grey, grey, grey))


# ------------------------------------------------------------------- the icon

ICON_SUPERSAMPLE = 8
CUBE_EDGE = (14, 52, 20)
CUBE_TOP = (136, 222, 96)
CUBE_LEFT = (58, 168, 56)
CUBE_RIGHT = (28, 112, 40)
NOTE_ON_TOP = (18, 60, 24)
NOTE_ON_SIDE = (236, 250, 222)


def cube_corners(size):
    """The cube seen from above its front corner, in the 2:1 slopes that pixel
    art uses; returns the seven visible corners in icon pixels."""
    pad = size * 0.02
    half_width = (size - 2 * pad) / 2.155  # a true cube is 1.155 half-widths tall per side
    rise = half_width / 2
    height = half_width * 1.155
    cx, top = size / 2, pad + (size - 2 * pad - (2 * rise + height)) / 2
    return {
        "back": (cx, top),
        "right": (cx + half_width, top + rise),
        "front": (cx, top + 2 * rise),
        "left": (cx - half_width, top + rise),
        "left_low": (cx - half_width, top + rise + height),
        "front_low": (cx, top + 2 * rise + height),
        "right_low": (cx + half_width, top + rise + height),
    }


def face_mapping(origin, u_end, v_end):
    """Maps a point of the unit square onto a face: u runs origin->u_end, v origin->v_end."""
    ux, uy = u_end[0] - origin[0], u_end[1] - origin[1]
    vx, vy = v_end[0] - origin[0], v_end[1] - origin[1]
    return lambda u, v: (origin[0] + u * ux + v * vx, origin[1] + u * uy + v * vy)


def top_face_mapping(c):
    """Notes on the lid stand upright, only squashed to the lid's 2:1 slope: laid
    along its edges they shear beyond recognition at these sizes."""
    half_width, half_height = (c["right"][0] - c["left"][0]) / 2, (c["front"][1] - c["back"][1]) / 2
    cx, cy = c["back"][0], (c["back"][1] + c["front"][1]) / 2
    reach = 0.68
    origin = (cx - reach * half_width, cy - reach * half_height)
    return face_mapping(origin, (cx + reach * half_width, origin[1]), (origin[0], cy + reach * half_height))


def ellipse_points(cx, cy, rx, ry, tilt_degrees, steps=24):
    tilt = math.radians(tilt_degrees)
    points = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x, y = rx * math.cos(t), ry * math.sin(t)
        points.append((cx + x * math.cos(tilt) - y * math.sin(tilt), cy + x * math.sin(tilt) + y * math.cos(tilt)))
    return points


def eighth_note():
    """A single note with a flag, as polygons in the unit square (y down)."""
    head = ellipse_points(0.40, 0.74, 0.17, 0.115, -25)
    stem = [(0.50, 0.70), (0.57, 0.70), (0.57, 0.14), (0.50, 0.14)]
    flag = [(0.57, 0.14), (0.57, 0.26), (0.74, 0.38), (0.76, 0.56), (0.84, 0.44), (0.78, 0.28)]
    return [head, stem, flag]


def beamed_notes():
    """Two notes joined by a beam, as polygons in the unit square (y down)."""
    shapes = []
    for head_x, head_y, top_y in ((0.26, 0.78, 0.26), (0.70, 0.68, 0.16)):
        shapes.append(ellipse_points(head_x, head_y, 0.15, 0.10, -25))
        stem_x = head_x + 0.09
        shapes.append(
            [(stem_x, head_y - 0.02), (stem_x + 0.06, head_y - 0.02), (stem_x + 0.06, top_y), (stem_x, top_y)]
        )
    shapes.append([(0.35, 0.26), (0.85, 0.16), (0.85, 0.28), (0.35, 0.38)])
    return shapes


def draw_cube(size, with_notes):
    """The cube at icon size: colour image and coverage (0..255) per pixel."""
    k = ICON_SUPERSAMPLE
    c = {name: (x * k, y * k) for name, (x, y) in cube_corners(size).items()}
    faces = [
        (CUBE_TOP, [c["back"], c["right"], c["front"], c["left"]], top_face_mapping(c), beamed_notes(), NOTE_ON_TOP),
        (
            CUBE_LEFT,
            [c["left"], c["front"], c["front_low"], c["left_low"]],
            face_mapping(c["left"], c["front"], c["left_low"]),
            eighth_note(),
            NOTE_ON_SIDE,
        ),
        (
            CUBE_RIGHT,
            [c["front"], c["right"], c["right_low"], c["front_low"]],
            face_mapping(c["front"], c["right"], c["front_low"]),
            beamed_notes(),
            NOTE_ON_SIDE,
        ),
    ]
    colour = Image.new("RGB", (size * k, size * k), CUBE_EDGE)
    coverage = Image.new("L", colour.size, 0)
    draw, cover = ImageDraw.Draw(colour), ImageDraw.Draw(coverage)
    for fill, corners, onto_face, notes, note_colour in faces:
        draw.polygon(corners, fill=fill)
        cover.polygon(corners, fill=255)
        if with_notes:
            for shape in notes:
                # Inset the unit square so the notes keep clear of the cube's edges.
                draw.polygon([onto_face(0.14 + 0.72 * u, 0.14 + 0.72 * v) for u, v in shape], fill=note_colour)
    edge_width = max(k, round(size * k / 32))
    silhouette = [c["back"], c["right"], c["right_low"], c["front_low"], c["left_low"], c["left"]]
    draw.line(silhouette + [c["back"]], fill=CUBE_EDGE, width=edge_width, joint="curve")
    for corner in ("left", "right", "front_low"):
        draw.line([c["front"], c[corner]], fill=CUBE_EDGE, width=edge_width)
    return colour.reduce(k), coverage.reduce(k)


def icon_image(size, bits, with_notes):
    """Palette indices, opacity and palette of one icon image.  Index 0 stays
    black for the transparent pixels; the cube's colours get the rest."""
    colour, coverage = draw_cube(size, with_notes)
    paletted = colour.quantize(colors=(1 << bits) - 1, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    used = paletted.getpalette()[: 3 * ((1 << bits) - 1)]
    palette = [(0, 0, 0)] + [tuple(used[i : i + 3]) for i in range(0, len(used), 3)]
    indices = [index + 1 for index in paletted.getdata()]
    opaque = [value >= 128 for value in coverage.getdata()]
    return indices, opaque, palette


ICON_SIZES = ((16, 4, False), (32, 8, True), (48, 8, True))  # the 16 px one has no room for notes
LARGE_ICON_SIZES = (128, 256)


def draw_icon():
    images = []
    for size, bits, with_notes in ICON_SIZES:
        indices, opaque, palette = icon_image(size, bits, with_notes)
        images.append((size, bits, ico_entry(indices, opaque, palette, bits)))
    return ico(images)


def theme_icons(icon_bytes):
    """{size: RGBA image} for the icon theme.  The small sizes are the icon
    file's images as they are, mask and palette included, so a menu shows what
    the title bar shows; the large ones are the cube drawn again at full colour
    with soft edges, where a palette and a one-bit mask would show."""
    icons = {}
    icon = Image.open(io.BytesIO(icon_bytes))
    for size, _, _ in ICON_SIZES:
        icon.size = (size, size)
        icons[size] = icon.convert("RGBA")
    for size in LARGE_ICON_SIZES:
        colour, coverage = draw_cube(size, with_notes=True)
        colour.putalpha(coverage)
        icons[size] = colour
    return icons


# ------------------------------------------------------------------ previews


def icon_preview(icon_bytes):
    """The icon's images side by side, enlarged, on a checkerboard that shows the mask."""
    icon = Image.open(io.BytesIO(icon_bytes))
    sizes = sorted(icon.info["sizes"])
    zoom, gap = 8, 16
    sheet = Image.new("RGB", (sum(w * zoom + gap for w, _ in sizes) + gap, 48 * zoom + 2 * gap), (190, 190, 215))
    x = gap
    for size in sizes:
        icon.size = size
        image = icon.convert("RGBA").resize((size[0] * zoom, size[1] * zoom), Image.NEAREST)
        board = Image.new("RGBA", image.size)
        for by in range(0, image.height, zoom):
            for bx in range(0, image.width, zoom):
                shade = 205 if (bx + by) // zoom % 2 else 170
                board.paste((shade, shade, 225, 255), (bx, by, bx + zoom, by + zoom))
        sheet.paste(Image.alpha_composite(board, image).convert("RGB"), (x, gap))
        x += size[0] * zoom + gap
    return sheet


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--preview", type=pathlib.Path, help="also write preview-logo.png and preview-icon.png into this folder"
    )
    args = parser.parse_args()

    logo = draw_logo()
    icon = draw_icon()
    (HERE / "logo.bmp").write_bytes(bmp24(logo))
    (HERE / "flake.bmp").write_bytes(bmp24(Image.new("RGB", FLAKE_SIZE, FLAKE_COLOUR)))
    (HERE / "tessarine.ico").write_bytes(icon)
    (HERE / "icons").mkdir(exist_ok=True)
    for size, image in theme_icons(icon).items():
        image.save(HERE / "icons" / f"tessarine-{size}.png", optimize=True)
    if args.preview:
        args.preview.mkdir(parents=True, exist_ok=True)
        logo.resize((logo.width * 2, logo.height * 2), Image.NEAREST).save(args.preview / "preview-logo.png")
        icon_preview(icon).save(args.preview / "preview-icon.png")


if __name__ == "__main__":
    main()
