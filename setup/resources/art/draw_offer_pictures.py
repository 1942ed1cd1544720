#!/usr/bin/python3
"""Draws the pictures of the partner offer dialogs as 8-bit palettised BMP files.

  toolbar_405x60.bmp         bitmap 12: the toolbar inside a browser window, in a rounded frame
  toolbar_355x52.bmp         bitmap 14: the same, smaller
  desktop_search_338x48.bmp  bitmap 15: the Desktop Search bar with a line of search results
  tray_94x31.bmp             bitmap 16: the partner's swirl icon in the tray beside the clock

Each file is an 8-bit BI_RLE8 DIB: the rows bottom-up, each row a sequence of encoded runs (a
count and an index) and absolute runs (0, a count of 3 or more, the indices, padded to an even
length), ended by an end-of-line code, the last row by the end-of-bitmap code; biSizeImage is the
length of the coded rows. GDI has decoded BI_RLE8 since Windows 3.0, and Windows 95/98's
LoadBitmap (the offer dialogs) and LoadImage without LR_CREATEDIBSECTION (the picture of dialogs
600 and 601, drawn by its static control) accept it for bitmap resources: they hand the header
and the coded rows to CreateDIBitmap, which gives the same device-dependent bitmap as the
uncompressed rows would, so the dialogs' transparency mask and painting see no difference. (A
DIB section takes no coded rows: these pictures must not be loaded with LR_CREATEDIBSECTION.)

Palette entry 0 is pure black, the colour that the offer dialogs paint as transparent: the
corners outside the rounded frames of 12, 14 and 15 use it, and nothing inside them does (the
darkest ink is (24, 24, 32)). Drawing uses only Pillow's built-in bitmap font and no randomness,
so the same Pillow gives the same bytes on every run.

  draw_offer_pictures.py [--check] [FOLDER]   (default FOLDER: the folder of this script)

--check draws into memory and exits 1 when a file in FOLDER differs from what it would write,
or when a file does not decode (with Pillow's BMP reader) to the pixels drawn.
"""
import io
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

# Named palette entries; the order fixes the indices (0 must stay pure black).
PALETTE = [
    ("transparent", (0, 0, 0)),
    ("ink", (24, 24, 32)),
    ("white", (255, 255, 255)),
    ("frame", (112, 120, 136)),
    ("frame_light", (200, 206, 216)),
    ("face", (236, 233, 216)),        # window face of the browser and the taskbar
    ("face_dark", (172, 168, 153)),   # its shadow lines
    ("title_1", (0, 84, 227)),        # title bar, top to bottom
    ("title_2", (16, 100, 236)),
    ("title_3", (36, 120, 244)),
    ("title_4", (60, 140, 250)),
    ("field", (252, 252, 252)),       # text fields
    ("field_edge", (127, 157, 185)),
    ("button", (244, 242, 232)),
    ("blue", (49, 88, 214)),          # the four colours of the partner's swirl and word mark
    ("red", (214, 45, 32)),
    ("yellow", (238, 178, 17)),
    ("green", (0, 146, 70)),
    ("link", (0, 0, 192)),
    ("grey_text", (96, 96, 104)),
    ("page", (248, 250, 255)),        # the browser's page area
    ("tray", (20, 120, 220)),         # the tray and clock area of the task bar
    ("tray_light", (80, 160, 240)),
]
INDEX = {name: i for i, (name, _) in enumerate(PALETTE)}
FONT = ImageFont.load_default()


def new_picture(width, height):
    """A palettised picture filled with the transparent colour."""
    picture = Image.new("P", (width, height), INDEX["transparent"])
    flat = [component for _, rgb in PALETTE for component in rgb]
    flat += [0, 0, 0] * (256 - len(PALETTE))
    picture.putpalette(flat)
    return picture


def text(draw, xy, words, colour="ink"):
    draw.text(xy, words, fill=INDEX[colour], font=FONT)


def word_mark(draw, x, y):
    """The partner's name in its four colours; returns the x after it."""
    for letter, colour in zip("Google", ["blue", "red", "yellow", "blue", "green", "red"]):
        text(draw, (x, y), letter, colour)
        x += draw.textlength(letter, font=FONT) + 1
    return x


def field(draw, box, words=""):
    draw.rectangle(box, fill=INDEX["field"], outline=INDEX["field_edge"])
    if words:
        text(draw, (box[0] + 3, box[1] + (box[3] - box[1] - 10) // 2), words, "grey_text")


def button(draw, box, words):
    draw.rectangle(box, fill=INDEX["button"], outline=INDEX["face_dark"])
    text(draw, (box[0] + 3, box[1] + (box[3] - box[1] - 10) // 2), words)


def rounded_frame(draw, width, height, radius):
    """The rounded outer frame; its corners stay transparent. Returns the inner box."""
    draw.rounded_rectangle((0, 0, width - 1, height - 1), radius, fill=INDEX["frame_light"],
                           outline=INDEX["frame"], width=2)
    return (radius // 2 + 2, 3, width - radius // 2 - 3, height - 4)


def draw_toolbar(width, height):
    """A browser window showing the toolbar: title bar, menu line, the toolbar, the page."""
    picture = new_picture(width, height)
    draw = ImageDraw.Draw(picture)
    left, top, right, bottom = rounded_frame(draw, width, height, radius=height // 4)
    draw.rectangle((left, top, right, bottom), fill=INDEX["face"])
    title_height = max(9, height // 6)
    bands = ["title_1", "title_2", "title_3", "title_4"]
    for row in range(title_height):
        colour = bands[row * len(bands) // title_height]
        draw.line((left, top + row, right, top + row), fill=INDEX[colour])
    y = top + title_height + 1
    text(draw, (left + 4, y), "File  Edit  View  Favorites  Tools  Help")
    y += 12
    draw.line((left, y, right, y), fill=INDEX["face_dark"])
    # The toolbar: word mark, search field, search button, pop-up blocker, AutoFill.
    row_top = y + 2
    row_bottom = min(bottom - 6, row_top + 14)
    x = word_mark(draw, left + 4, row_top + 2) + 4
    field_right = x + (right - left) * 30 // 100
    field(draw, (x, row_top, field_right, row_bottom), "search the web")
    x = field_right + 4
    labels = ["Search Web", "Pop-ups blocked: 12", "AutoFill"]
    for label in labels:
        label_width = int(draw.textlength(label, font=FONT)) + 6
        if x + label_width > right - 2:
            break
        button(draw, (x, row_top, x + label_width, row_bottom), label)
        x += label_width + 4
    page_top = row_bottom + 3
    if page_top < bottom:
        draw.rectangle((left, page_top, right, bottom), fill=INDEX["page"],
                       outline=INDEX["face_dark"])
    return picture


def draw_desktop_search(width, height):
    """The Desktop Search bar and, below it, one line of results by kind."""
    picture = new_picture(width, height)
    draw = ImageDraw.Draw(picture)
    left, top, right, bottom = rounded_frame(draw, width, height, radius=height // 3)
    draw.rectangle((left, top + 1, right, bottom - 1), fill=INDEX["page"])
    bar_top = top + 4
    x = word_mark(draw, left + 4, bar_top + 2)
    text(draw, (x + 2, bar_top + 2), "Desktop", "grey_text")
    x += int(draw.textlength("Desktop", font=FONT)) + 8
    field_right = right - 96
    field(draw, (x, bar_top, field_right, bar_top + 14), "quarterly report")
    button(draw, (field_right + 4, bar_top, right - 4, bar_top + 14), "Search Desktop")
    y = bar_top + 19
    x = left + 4
    for kind, count in [("e-mail", 3), ("files", 12), ("chats", 1), ("web history", 8)]:
        label = "%s (%d)" % (kind, count)
        label_width = int(draw.textlength(label, font=FONT))
        if x + label_width > right - 4:
            break
        text(draw, (x, y), label, "link")
        draw.line((x, y + 10, x + label_width, y + 10), fill=INDEX["link"])
        x += label_width + 10
    return picture


def draw_swirl(draw, cx, cy, radius):
    """The partner's tray icon: a disc of four coloured quarters around a white eye."""
    quarters = ["blue", "red", "yellow", "green"]
    for i, colour in enumerate(quarters):
        draw.pieslice((cx - radius, cy - radius, cx + radius, cy + radius), i * 90 - 90,
                      i * 90, fill=INDEX[colour])
    inner = radius // 2
    draw.ellipse((cx - inner, cy - inner, cx + inner, cy + inner), fill=INDEX["white"])
    draw.ellipse((cx - 1, cy - 1, cx + 1, cy + 1), fill=INDEX["blue"])


def draw_tray(width, height):
    """The right end of the task bar: the tray with three icons, the swirl first, and the clock."""
    picture = new_picture(width, height)
    draw = ImageDraw.Draw(picture)
    draw.rectangle((0, 0, width - 1, height - 1), fill=INDEX["tray"])
    draw.line((0, 0, width - 1, 0), fill=INDEX["tray_light"])
    draw.line((0, 0, 0, height - 1), fill=INDEX["tray_light"])
    cy = height // 2
    draw_swirl(draw, 10, cy, 7)
    # Two plain tray icons beside it: a speaker and a network screen.
    draw.polygon([(22, cy - 2), (25, cy - 2), (29, cy - 6), (29, cy + 6), (25, cy + 2), (22, cy + 2)],
                 fill=INDEX["white"])
    draw.rectangle((34, cy - 5, 42, cy + 2), fill=INDEX["frame_light"], outline=INDEX["white"])
    draw.line((38, cy + 3, 38, cy + 5), fill=INDEX["white"])
    text(draw, (50, cy - 6), "10:42", "white")
    text(draw, (54, cy + 4) if height > 26 else (50, cy + 4), "AM", "white")
    return picture


PICTURES = [
    ("toolbar_405x60.bmp", lambda: draw_toolbar(405, 60)),
    ("toolbar_355x52.bmp", lambda: draw_toolbar(355, 52)),
    ("desktop_search_338x48.bmp", lambda: draw_desktop_search(338, 48)),
    ("tray_94x31.bmp", lambda: draw_tray(94, 31)),
]


BI_RLE8 = 1
END_OF_LINE = b"\x00\x00"
END_OF_BITMAP = b"\x00\x01"
LONGEST_RUN = 255
SHORTEST_ABSOLUTE_RUN = 3   # absolute counts 0, 1 and 2 are the escape codes


def runs(row):
    """The row as (index, count) pairs of equal neighbours, in order."""
    pairs = []
    for index in row:
        if pairs and pairs[-1][0] == index:
            pairs[-1][1] += 1
        else:
            pairs.append([index, 1])
    return pairs


def encoded_run(index, count):
    """count pixels of one index, as encoded runs of at most 255."""
    coded = b""
    while count:
        length = min(count, LONGEST_RUN)
        coded += bytes([length, index])
        count -= length
    return coded


def absolute_runs(pixels):
    """Unlike neighbours: absolute runs of 3 to 255 pixels, each padded to an even length; a
    stretch of 1 or 2 pixels as encoded runs."""
    coded = b""
    while pixels:
        part, pixels = pixels[:LONGEST_RUN], pixels[LONGEST_RUN:]
        if len(part) < SHORTEST_ABSOLUTE_RUN:
            coded += b"".join(encoded_run(index, 1) for index in part)
        else:
            coded += bytes([0, len(part)]) + bytes(part) + b"\x00" * (len(part) % 2)
    return coded


def encode_row(row):
    """One row: runs of 3 or more equal pixels encoded, the pixels between them absolute."""
    coded = b""
    between = []
    for index, count in runs(row):
        if count >= SHORTEST_ABSOLUTE_RUN:
            coded += absolute_runs(between) + encoded_run(index, count)
            between = []
        else:
            between += [index] * count
    return coded + absolute_runs(between)


def encode_rle8(picture):
    """The coded rows of the picture, bottom-up, with the end-of-line and end-of-bitmap codes."""
    width, height = picture.size
    pixels = picture.tobytes()
    rows = [pixels[y * width:(y + 1) * width] for y in reversed(range(height))]
    return END_OF_LINE.join(encode_row(row) for row in rows) + END_OF_BITMAP


def encode(picture):
    """The BMP file: file header, BITMAPINFOHEADER, the 256-entry palette, the coded rows."""
    width, height = picture.size
    palette = b"".join(bytes([b, g, r, 0]) for _, (r, g, b) in PALETTE)
    palette += b"\x00" * (4 * 256 - len(palette))
    image = encode_rle8(picture)
    pixels_per_metre = 3780   # 96 dots per inch
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, BI_RLE8, len(image),
                       pixels_per_metre, pixels_per_metre, 256, 256)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    return header + info + palette + image


def decodes_to(data, picture):
    """Whether the BMP file data reads back as the picture's pixels."""
    try:
        return Image.open(io.BytesIO(data)).tobytes() == picture.tobytes()
    except (OSError, ValueError):   # coded rows that run short or over
        return False


def main(arguments):
    check = "--check" in arguments
    folders = [a for a in arguments if a != "--check"]
    folder = folders[0] if folders else os.path.dirname(os.path.abspath(__file__))
    differing = []
    for name, draw in PICTURES:
        picture = draw()
        data = encode(picture)
        path = os.path.join(folder, name)
        if check:
            if not decodes_to(data, picture):
                differing.append(name + " (its coding does not read back as the picture)")
            try:
                with open(path, "rb") as existing:
                    if existing.read() != data:
                        differing.append(name)
            except OSError:
                differing.append(name)
        else:
            with open(path, "wb") as output:
                output.write(data)
    if differing:
        print("differs from what draw_offer_pictures.py draws: " + ", ".join(differing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
