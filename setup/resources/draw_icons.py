#!/usr/bin/env python3
"""Draws the installer's application icon, setup.ico (icon group 10 of SETUP.exe).

Nine images: 48, 32 and 16 pixels square, each in 16 colours (the standard VGA palette),
256 colours (an adaptive palette) and 32-bit colour with alpha. Every image is a classic
BMP-format icon image (XOR bitmap plus AND mask), which every Windows version reads.
Run: python3 draw_icons.py [output path]   (needs python3-pil)
"""
import struct
import sys

from PIL import Image, ImageDraw

SIZES = (48, 32, 16)
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def draw(size):
    """The picture at `size` pixels: a box with a zipper and an arrow into it, drawn at four
    times the size and scaled down."""
    s = size * 4
    image = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    u = s / 48.0
    # The box.
    d.rounded_rectangle([4 * u, 14 * u, 44 * u, 44 * u], radius=4 * u, fill=(0, 110, 140, 255),
                        outline=(0, 40, 60, 255), width=int(2 * u))
    d.rectangle([4 * u, 14 * u, 44 * u, 22 * u], fill=(0, 150, 180, 255))
    # The zipper down the middle.
    d.rectangle([21 * u, 14 * u, 27 * u, 44 * u], fill=(230, 200, 40, 255))
    for k in range(6):
        y = (16 + 5 * k) * u
        d.rectangle([22 * u, y, 26 * u, y + 2 * u], fill=(120, 90, 0, 255))
    # The arrow pointing into the box.
    d.polygon([(24 * u, 16 * u), (12 * u, 4 * u), (19 * u, 4 * u), (19 * u, 0),
               (29 * u, 0), (29 * u, 4 * u), (36 * u, 4 * u)], fill=(200, 30, 30, 255),
              outline=(90, 0, 0, 255))
    return image.resize((size, size), Image.LANCZOS)


def mask_rows(image):
    """AND mask, bottom-up, 1 bit a pixel, rows padded to 4 bytes: 1 where transparent."""
    w, h = image.size
    stride = ((w + 31) // 32) * 4
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if image.getpixel((x, y))[3] < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def header(size, bits, colours):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def indexed_image(rgba, palette_rgb, bits):
    """XOR bitmap in `bits` per pixel over the given palette; transparent pixels are black."""
    size = rgba.size[0]
    flat = rgba.convert("RGB")  # the straight colours: edge pixels keep their hue, not black
    pal = Image.new("P", (1, 1))
    entries = list(palette_rgb) + [(0, 0, 0)] * (256 - len(palette_rgb))
    pal.putpalette([c for rgb in entries for c in rgb])
    indexed = flat.quantize(palette=pal, dither=Image.NONE)
    stride = ((size * bits + 31) // 32) * 4
    pixels = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray(stride)
        for x in range(size):
            i = indexed.getpixel((x, y))
            if rgba.getpixel((x, y))[3] < 128:
                i = 0  # black under the mask: the screen shows through
            if bits == 4:
                row[x // 2] |= i << (4 if x % 2 == 0 else 0)
            else:
                row[x] = i
        pixels += row
    colours = 1 << bits
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in entries[:colours])
    return header(size, bits, colours) + table + bytes(pixels) + mask_rows(rgba)


def adaptive_palette(rgba):
    flat = rgba.convert("RGB")
    q = flat.quantize(colors=255, method=Image.MEDIANCUT)
    p = q.getpalette()[: 3 * 255]
    return [(0, 0, 0)] + [tuple(p[i:i + 3]) for i in range(0, len(p), 3)]


def true_colour_image(rgba):
    size = rgba.size[0]
    pixels = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = rgba.getpixel((x, y))
            pixels += bytes((b, g, r, a))
    return header(size, 32, 0) + bytes(pixels) + mask_rows(rgba)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "setup.ico"
    images = []  # (size, colour count in the directory, bits, data)
    for size in SIZES:
        picture = draw(size)
        images.append((size, 16, 4, indexed_image(picture, VGA16, 4)))
        images.append((size, 0, 8, indexed_image(picture, adaptive_palette(picture), 8)))
        images.append((size, 0, 32, true_colour_image(picture)))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, colours, bits, image in images:
        data += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(image), offset)
        offset += len(image)
    data += b"".join(image for _, _, _, image in images)
    with open(output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
