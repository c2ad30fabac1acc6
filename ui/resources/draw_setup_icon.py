#!/usr/bin/env python3
"""Draws setup.exe's program icon and writes it as a .ico file: one 32 x 32 image in 16
colours (4 bits per pixel, the standard VGA palette) with a transparency mask.

The picture is an archive box, an open carton with a band around it, and a green arrow
coming down into it: the setup unpacks the archive onto the disk.

usage: draw_setup_icon.py OUTPUT.ico
"""
import struct
import sys

SIZE = 32
# The 16 colours of the standard VGA palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_YELLOW, DARK_GREEN, GREEN, YELLOW, GREY = 0, 3, 2, 10, 11, 8
CLEAR = None  # transparent pixel


def draw():
    img = [[CLEAR] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                img[y][x] = colour

    def outline(x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            img[y0][x] = img[y1][x] = colour
        for y in range(y0, y1 + 1):
            img[y][x0] = img[y][x1] = colour

    # The carton: front face, shaded right side, open flaps on top.
    fill(4, 16, 23, 29, YELLOW)
    outline(4, 16, 23, 29, BLACK)
    for i in range(5):  # right side in perspective
        for y in range(16 - i, 30 - i):
            img[y][24 + i] = DARK_YELLOW
        img[16 - i][24 + i] = BLACK
        img[29 - i][24 + i] = BLACK
    for y in range(12, 26):
        img[y][28] = BLACK
    for x in range(4, 10):  # left flap, folded outwards
        img[16 - (x - 4) // 2][x - 3] = BLACK
    fill(9, 20, 18, 23, GREY)  # the band around the carton
    outline(9, 20, 18, 23, BLACK)

    # The arrow, coming down into the carton.
    fill(12, 1, 15, 14, GREEN)
    outline(12, 1, 15, 14, DARK_GREEN)
    for row in range(6):
        y = 13 + row
        fill(8 + row, y, 19 - row, y, GREEN)
        img[y][8 + row] = img[y][19 - row] = DARK_GREEN
    return img


def ico_bytes(img):
    row_bytes = SIZE // 2  # 4 bits per pixel, rows already a multiple of 4 bytes
    mask_row_bytes = 4     # 1 bit per pixel, padded to 32 bits
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # DIBs are stored bottom-up
        row = img[y]
        for x in range(0, SIZE, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            xor.append(hi << 4 | lo)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if row[x] is None else 0)
        mask += bits.to_bytes(mask_row_bytes, "big")
    assert len(xor) == SIZE * row_bytes
    image_size = len(xor) + len(mask)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, image_size, 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(ico_bytes(draw()))


if __name__ == "__main__":
    main()
