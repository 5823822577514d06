#!/usr/bin/env python3
"""Reads X window dumps (the files `xwd` writes) and writes them as PNG.

Usage: xwd.py INPUT.xwd OUTPUT.png

Only the true-colour dumps of 24- and 32-bit displays are read (what Xvfb and ordinary desktops
give); anything else is refused with a clear error.
"""

import struct
import sys
import zlib

HEADER_FIELDS = 25
ZPIXMAP = 2
TRUE_COLOR = 4
DIRECT_COLOR = 5
XWD_VERSION = 7


class image:
    """An RGB image: `rgb` holds width x height x 3 bytes, row 0 at the top."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) is outside the {self.width} x {self.height} image")
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def crop(self, x, y, width, height):
        rows = []
        for row in range(y, y + height):
            start = (row * self.width + x) * 3
            rows.append(self.rgb[start:start + width * 3])
        return image(width, height, b"".join(rows))


def _mask_shift(mask):
    shift = 0
    while mask and not (mask >> shift) & 1:
        shift += 1
    return shift


def _channel(value, mask, shift):
    bits = bin(mask).count("1")
    level = (value & mask) >> shift
    return level if bits == 8 else (level * 255) // ((1 << bits) - 1)


def read_xwd(data):
    """The image held in the bytes of an X window dump."""
    if len(data) < HEADER_FIELDS * 4:
        raise ValueError("xwd: the dump is shorter than its header")
    fields = struct.unpack(">25I", data[:HEADER_FIELDS * 4])
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, visual_class, red_mask, green_mask,
     blue_mask, _bits_per_rgb, _colormap_entries, colour_count) = fields[:20]
    if version != XWD_VERSION or pixmap_format != ZPIXMAP:
        raise ValueError(f"xwd: unsupported dump (version {version}, format {pixmap_format})")
    if visual_class not in (TRUE_COLOR, DIRECT_COLOR) or bits_per_pixel not in (24, 32) or depth < 24:
        raise ValueError(f"xwd: only true-colour dumps are read (class {visual_class}, "
                         f"{bits_per_pixel} bits per pixel)")
    pixels_at = header_size + colour_count * 12
    if len(data) < pixels_at + bytes_per_line * height:
        raise ValueError("xwd: the dump is shorter than its pixels")
    step = bits_per_pixel // 8
    endian = "little" if byte_order == 0 else "big"
    masks = (red_mask, green_mask, blue_mask)
    row_bytes = width * step
    block = b"".join(data[pixels_at + y * bytes_per_line:pixels_at + y * bytes_per_line + row_bytes]
                     for y in range(height))
    rgb = bytearray(width * height * 3)
    if all(mask in (0xFF << shift for shift in range(0, bits_per_pixel, 8)) for mask in masks):
        # Whole-byte channels: pick every channel's byte out of the block in one slice each.
        for channel, mask in enumerate(masks):
            index = _mask_shift(mask) // 8
            if endian == "big":
                index = step - 1 - index
            rgb[channel::3] = block[index::step]
        return image(width, height, bytes(rgb))
    shifts = [(mask, _mask_shift(mask)) for mask in masks]
    out = 0
    for start in range(0, len(block), step):
        value = int.from_bytes(block[start:start + step], endian)
        for mask, shift in shifts:
            rgb[out] = _channel(value, mask, shift)
            out += 1
    return image(width, height, bytes(rgb))


def _png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(picture):
    """The image as an 8-bit RGB PNG file."""
    stride = picture.width * 3
    raw = b"".join(b"\x00" + picture.rgb[y * stride:(y + 1) * stride] for y in range(picture.height))
    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header) +
            _png_chunk(b"IDAT", zlib.compress(raw, 9)) + _png_chunk(b"IEND", b""))


def main(arguments):
    if len(arguments) != 2:
        print("usage: xwd.py INPUT.xwd OUTPUT.png", file=sys.stderr)
        return 2
    with open(arguments[0], "rb") as source:
        picture = read_xwd(source.read())
    with open(arguments[1], "wb") as target:
        target.write(png_bytes(picture))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        sys.exit(1)
