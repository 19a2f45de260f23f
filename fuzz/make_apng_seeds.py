#!/usr/bin/env python3
"""Writes the animated PNG seeds in fuzz/corpus-apng: small files that reach every path of the
chunk reader and the compositing (palette and RGBA, every blend and dispose, a hidden default
image, a cut frame, a frame outside the canvas)."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus-apng")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def ihdr(w, h, colour_type):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0))


def rows(w, h, pixel):
    return zlib.compress(b"".join(b"\0" + pixel * w for _ in range(h)))


def fctl(seq, w, h, x, y, dispose, blend, num=1, den=10):
    return chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, w, h, x, y, num, den, dispose, blend))


def fdat(seq, data):
    return chunk(b"fdAT", struct.pack(">I", seq) + data)


def png(*chunks):
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks) + chunk(b"IEND", b"")


def rgba_frames(hidden=False):
    out = [ihdr(4, 3, 6), chunk(b"acTL", struct.pack(">II", 4, 2))]
    if hidden:
        out.append(chunk(b"IDAT", rows(4, 3, b"\0\0\xff\xff")))
        out += [fctl(0, 4, 3, 0, 0, 0, 0), fdat(1, rows(4, 3, b"\xff\0\0\xff"))]
        seq = 2
    else:
        out += [fctl(0, 4, 3, 0, 0, 0, 0), chunk(b"IDAT", rows(4, 3, b"\xff\0\0\xff"))]
        seq = 1
    for dispose, blend, x, y, pixel in ((1, 1, 1, 1, b"\0\0\xff\x80"), (2, 0, 2, 0, b"\0\xff\0\xff"),
                                        (0, 1, 0, 2, b"\0\xff\0\x40")):
        out.append(fctl(seq, 2, 1, x, y, dispose, blend))
        out.append(fdat(seq + 1, rows(2, 1, pixel)))
        seq += 2
    return png(*out)


def palette_frames():
    plte = chunk(b"PLTE", b"\xff\0\0\0\xff\0\0\0\xff")
    trns = chunk(b"tRNS", b"\xff\x80\0")
    return png(ihdr(3, 2, 3), chunk(b"acTL", struct.pack(">II", 3, 0)), plte, trns,
               fctl(0, 3, 2, 0, 0, 2, 0), chunk(b"IDAT", rows(3, 2, b"\0")),
               fctl(1, 1, 1, 1, 0, 1, 1), fdat(2, rows(1, 1, b"\1")),
               fctl(3, 2, 2, 1, 0, 0, 1), fdat(4, rows(2, 2, b"\2")))


def main():
    os.makedirs(HERE, exist_ok=True)
    seeds = {
        "rgba-every-blend-and-dispose.png": rgba_frames(),
        "hidden-default-image.png": rgba_frames(hidden=True),
        "palette-with-alpha.png": palette_frames(),
        "cut-in-third-frame.png": rgba_frames()[:-40],
        "frame-outside-the-canvas.png": png(ihdr(2, 2, 6), chunk(b"acTL", struct.pack(">II", 2, 0)),
                                            fctl(0, 2, 2, 0, 0, 0, 0),
                                            chunk(b"IDAT", rows(2, 2, b"\xff\0\0\xff")),
                                            fctl(1, 2, 2, 1, 1, 0, 0),
                                            fdat(2, rows(2, 2, b"\0\xff\0\xff"))),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
