#!/usr/bin/env python3
"""The picture on the installer's finish page: the program's icon (an 8-bit RGBA PNG, not
interlaced) on white, in the 164 x 314 bitmap the page shows. Only the standard library,
and nothing of the build machine in the bytes, so the same icon always gives the same file.

finish_bitmap.py ICON.png OUT.bmp
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 164, 314
BACKGROUND = (255, 255, 255)


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"finish_bitmap.py: {path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None or header[2:] != (8, 6, 0, 0, 0):
        sys.exit(f"finish_bitmap.py: {path} is not an 8-bit RGBA PNG without interlacing")
    width, height = header[0], header[1]
    raw = zlib.decompress(idat)
    stride, rows, prev = width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[x] = (line[x] + pred) & 0xFF
        rows.append(line)
        prev = line
    return width, height, rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    width, height, rows = read_png(sys.argv[1])
    if width > WIDTH or height > HEIGHT:
        sys.exit(f"finish_bitmap.py: the icon is larger than {WIDTH} x {HEIGHT}")
    left, top = (WIDTH - width) // 2, (HEIGHT - height) // 3
    pixels = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    for y, line in enumerate(rows):
        for x in range(width):
            r, g, b, alpha = line[4 * x:4 * x + 4]
            pixels[top + y][left + x] = tuple(
                (v * alpha + bg * (255 - alpha) + 127) // 255 for v, bg in zip((r, g, b), BACKGROUND))
    row_size = (WIDTH * 3 + 3) // 4 * 4
    body = bytearray()
    for row in reversed(pixels):  # a BMP is stored bottom row first
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + bytes(row_size - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    with open(sys.argv[2], "wb") as out:
        out.write(head + info + body)


if __name__ == "__main__":
    main()
