#!/usr/bin/env python3
"""Draws the application icon (a circle outline around a "V", black on transparent) and writes
the packaging icons into icons/: 32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico.

Standard library only: PNG is written with zlib and struct; ICO and ICNS wrap the PNG images."""
import math
import pathlib
import struct
import zlib

SAMPLES = 4  # supersampling per axis, for smooth edges


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def covered(x, y):
    """The drawing in unit coordinates (0..1 on both axes)."""
    d = math.hypot(x - 0.5, y - 0.5)
    if 0.47 - 0.06 <= d <= 0.47:
        return True
    half = 0.045
    return (segment_distance(x, y, 0.31, 0.27, 0.5, 0.74) <= half
            or segment_distance(x, y, 0.69, 0.27, 0.5, 0.74) <= half)


def render(size):
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            hits = sum(covered((i + (a + 0.5) / SAMPLES) / size, (j + (b + 0.5) / SAMPLES) / size)
                       for a in range(SAMPLES) for b in range(SAMPLES))
            row += bytes((0, 0, 0, round(255 * hits / (SAMPLES * SAMPLES))))
        rows.append(bytes(row))
    return rows


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + row for row in render(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "icons"
    folder.mkdir(exist_ok=True)
    small, medium, large = png(32), png(128), png(256)
    (folder / "32x32.png").write_bytes(small)
    (folder / "128x128.png").write_bytes(medium)
    (folder / "128x128@2x.png").write_bytes(large)
    (folder / "icon.icns").write_bytes(icns([(b"icp5", small), (b"ic07", medium), (b"ic08", large)]))
    (folder / "icon.ico").write_bytes(ico([(32, small), (128, medium), (256, large)]))


if __name__ == "__main__":
    main()
