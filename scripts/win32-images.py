#!/usr/bin/env python3
# The Windows build's images, made from the project's PNGs at build time:
#
#   win32-images.py bmp INPUT.png OUTPUT.bmp   the logo as a 24-bit bitmap (resource BITMAP)
#   win32-images.py ico INPUT.png OUTPUT.ico   the icon, the PNG stored in an .ico
#   win32-images.py png INPUT.bmp OUTPUT.png   a 24-bit bitmap (a screenshot) as PNG
#
# Standard library only. The PNG must be 8 bits per channel, not interlaced.
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    channels = {2: 3, 6: 4, 0: 1, 4: 2}.get(color)
    if depth != 8 or interlace or channels is None:
        raise SystemExit("%s: only 8-bit, non-interlaced grey, RGB or RGBA" % path)
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def to_bmp(src, dst):
    width, height, channels, rows = read_png(src)
    pad = (4 - (width * 3) % 4) % 4
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for x in range(width):
            px = row[x * channels:(x + 1) * channels]
            if channels >= 3:
                r, g, b = px[0], px[1], px[2]
                if channels == 4:  # over the button face's grey
                    alpha = px[3]
                    r, g, b = ((v * alpha + 0xF0 * (255 - alpha)) // 255 for v in (r, g, b))
            else:
                r = g = b = px[0]
            pixels += bytes((b, g, r))
        pixels += b"\0" * pad
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    filehead = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 54)
    write(dst, filehead + header + bytes(pixels))


def to_ico(src, dst):
    png = open(src, "rb").read()
    width, height = struct.unpack(">II", png[16:24])
    if width > 256 or height > 256:
        raise SystemExit("%s: an icon is at most 256 pixels square" % src)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    write(dst, struct.pack("<HHH", 0, 1, 1) + entry + png)


def bmp_to_png(src, dst):
    data = open(src, "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height, _, bits = struct.unpack("<iiHH", data[18:30])
    if bits != 24:
        raise SystemExit("%s: only 24-bit bitmaps" % src)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        row_index = abs(height) - 1 - y if height > 0 else y
        row = data[offset + row_index * stride:offset + row_index * stride + width * 3]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, abs(height), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    write(dst, png)


def write(path, data):
    try:
        if open(path, "rb").read() == data:
            return
    except OSError:
        pass
    open(path, "wb").write(data)


if __name__ == "__main__":
    modes = {"bmp": to_bmp, "ico": to_ico, "png": bmp_to_png}
    if len(sys.argv) != 4 or sys.argv[1] not in modes:
        raise SystemExit("usage: win32-images.py bmp|ico|png INPUT OUTPUT")
    modes[sys.argv[1]](sys.argv[2], sys.argv[3])
