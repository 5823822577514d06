#!/usr/bin/env python3
"""The screenshot reader the end-to-end tests and scripts/run rely on: X window dumps in, PNG out."""

import os
import struct
import sys
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import xwd  # noqa: E402


def make_dump(pixels, width, height, byte_order, bits_per_pixel=32, pad=0,
              masks=(0xFF0000, 0xFF00, 0xFF), visual_class=4, colours=0):
    """A dump as xwd writes it; pixels are 32-bit values, rows padded by `pad` bytes."""
    name = b"navigator\x00"
    header_size = 100 + len(name)
    step = bits_per_pixel // 8
    bytes_per_line = width * step + pad
    header = struct.pack(">25I", header_size, 7, 2, 24, width, height, 0, byte_order, 32, byte_order,
                         32, bits_per_pixel, bytes_per_line, visual_class, masks[0], masks[1], masks[2],
                         8, 256, colours, width, height, 0, 0, 0)
    endian = "little" if byte_order == 0 else "big"
    rows = []
    for y in range(height):
        row = b"".join(value.to_bytes(step, endian) for value in pixels[y * width:(y + 1) * width])
        rows.append(row + b"\xAA" * pad)
    return header + name + b"\x00" * (12 * colours) + b"".join(rows)


PIXELS = [0x112233, 0xFFFFFF, 0x000000, 0x30745F, 0x25353A, 0xDDE9E6]
EXPECTED = [(0x11, 0x22, 0x33), (255, 255, 255), (0, 0, 0), (48, 116, 95), (37, 53, 58),
            (221, 233, 230)]


class ReadXwd(unittest.TestCase):
    def test_reads_both_byte_orders_with_row_padding_and_a_colour_table(self):
        for byte_order in (0, 1):
            for pad, colours in ((0, 0), (4, 0), (8, 3)):
                picture = xwd.read_xwd(make_dump(PIXELS, 3, 2, byte_order, pad=pad, colours=colours))
                self.assertEqual((picture.width, picture.height), (3, 2))
                got = [picture.pixel(x, y) for y in range(2) for x in range(3)]
                self.assertEqual(got, EXPECTED, (byte_order, pad, colours))

    def test_reads_24_bit_pixels_and_other_channel_orders(self):
        picture = xwd.read_xwd(make_dump(PIXELS, 3, 2, 0, bits_per_pixel=24))
        self.assertEqual(picture.pixel(2, 1), (221, 233, 230))
        swapped = xwd.read_xwd(make_dump([0x332211], 1, 1, 1, masks=(0xFF, 0xFF00, 0xFF0000)))
        self.assertEqual(swapped.pixel(0, 0), (0x11, 0x22, 0x33))

    def test_scales_channels_narrower_than_a_byte(self):
        # 10 bits per channel, red in the top bits.
        value = (1023 << 20) | (512 << 10) | 0
        picture = xwd.read_xwd(make_dump([value], 1, 1, 0, masks=(0x3FF00000, 0xFFC00, 0x3FF)))
        self.assertEqual(picture.pixel(0, 0), (255, 127, 0))

    def test_refuses_what_it_cannot_read(self):
        with self.assertRaisesRegex(ValueError, "shorter than its header"):
            xwd.read_xwd(b"\x00" * 20)
        with self.assertRaisesRegex(ValueError, "true-colour"):
            xwd.read_xwd(make_dump(PIXELS, 3, 2, 0, visual_class=3))
        with self.assertRaisesRegex(ValueError, "shorter than its pixels"):
            xwd.read_xwd(make_dump(PIXELS, 3, 2, 0)[:-1])
        picture = xwd.read_xwd(make_dump(PIXELS, 3, 2, 0))
        with self.assertRaises(IndexError):
            picture.pixel(3, 0)

    def test_crops_a_rectangle(self):
        picture = xwd.read_xwd(make_dump(PIXELS, 3, 2, 0))
        part = picture.crop(1, 0, 2, 2)
        self.assertEqual([part.pixel(x, y) for y in range(2) for x in range(2)],
                         [EXPECTED[1], EXPECTED[2], EXPECTED[4], EXPECTED[5]])


class WritePng(unittest.TestCase):
    def test_writes_an_rgb_png_holding_the_pixels(self):
        picture = xwd.read_xwd(make_dump(PIXELS, 3, 2, 0))
        data = xwd.png_bytes(picture)
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        chunks = {}
        at = 8
        while at < len(data):
            (length,) = struct.unpack(">I", data[at:at + 4])
            kind = data[at + 4:at + 8]
            payload = data[at + 8:at + 8 + length]
            (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
            self.assertEqual(crc, zlib.crc32(kind + payload) & 0xFFFFFFFF, kind)
            chunks[kind] = payload
            at += 12 + length
        self.assertEqual(struct.unpack(">IIBBBBB", chunks[b"IHDR"]), (3, 2, 8, 2, 0, 0, 0))
        raw = zlib.decompress(chunks[b"IDAT"])
        rows = [raw[y * 10:(y + 1) * 10] for y in range(2)]
        self.assertEqual([row[0] for row in rows], [0, 0])
        self.assertEqual(rows[0][1:] + rows[1][1:], bytes(c for rgb in EXPECTED for c in rgb))
        self.assertIn(b"IEND", chunks)


if __name__ == "__main__":
    unittest.main(verbosity=2)
