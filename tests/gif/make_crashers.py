#!/usr/bin/env python3
"""Writes the hostile GIFs of tests/gif/crashers/, each named after the fault it pins.

The files are committed; run this only to add one (python3 tests/gif/make_crashers.py). The engine
test (test_crashers) and the fuzz replay (CTest fuzz.replay) both read every file there.
"""
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "crashers"


def le16(value):
    return struct.pack("<H", value)


def palette(bits):
    """2^bits grey steps."""
    count = 1 << bits
    return b"".join(bytes([i * 255 // max(count - 1, 1)] * 3) for i in range(count))


def screen(width, height, palette_bits=1):
    packed = 0 if palette_bits is None else 0x80 | (palette_bits - 1)
    out = b"GIF89a" + le16(width) + le16(height) + bytes([packed, 0, 0])
    return out if palette_bits is None else out + palette(palette_bits)


def sub_blocks(data):
    out = b""
    for at in range(0, len(data), 255):
        chunk = data[at:at + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\x00"


def pack_codes(codes):
    """(code, width) pairs, least significant bit first."""
    value = bits = 0
    out = bytearray()
    for code, width in codes:
        value |= code << bits
        bits += width
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        out.append(value & 0xFF)
    return bytes(out)


def literal_codes(indices, min_code):
    """An LZW stream of literals only: a clear code before the table can grow a bit wider."""
    clear, end = 1 << min_code, (1 << min_code) + 1
    width = min_code + 1
    run = max((1 << min_code) - 2, 1)
    codes = []
    for at in range(0, len(indices), run):
        codes.append((clear, width))
        codes.extend((i, width) for i in indices[at:at + run])
    codes.append((end, width))
    return pack_codes(codes)


def zero_run(pixels):
    """A code stream of `pixels` zeros at minimum code size 0: after the literal, each code is the
    one the table is about to define (the previous string and one more zero)."""
    codes, width, next_code, have, previous = [(1, 1)], 1, 3, 0, 0
    while have < pixels:
        code, length = (next_code, previous + 1) if previous else (0, 1)
        codes.append((code, width))
        if previous:
            next_code += 1
        if next_code >= 1 << width and width < 12:
            width += 1
        have, previous = have + length, length
    return pack_codes(codes + [(2, width)])


def control(disposal=0, delay_cs=10, transparent=None):
    flags = (disposal << 2) | (1 if transparent is not None else 0)
    return b"\x21\xf9\x04" + bytes([flags]) + le16(delay_cs) + bytes([transparent or 0, 0])


def image(left, top, width, height, data, min_code=2, interlaced=False, local_bits=None):
    packed = (0x40 if interlaced else 0) | (0 if local_bits is None else 0x80 | (local_bits - 1))
    out = b"\x2c" + le16(left) + le16(top) + le16(width) + le16(height) + bytes([packed])
    if local_bits is not None:
        out += palette(local_bits)
    return out + bytes([min_code]) + sub_blocks(data)


def solid(left, top, width, height, index=1, min_code=2, **kw):
    return image(left, top, width, height, literal_codes([index] * (width * height), min_code),
                 min_code, **kw)


EMPTY_DATA = pack_codes([(4, 3), (5, 3)])  # clear, end: no pixel at all
TRAILER = b"\x3b"


def netscape(loops):
    return b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + le16(loops) + b"\x00"


def files():
    yield "screen-65535x65535-in-a-tiny-file", screen(65535, 65535) + solid(0, 0, 1, 1) + TRAILER

    # 40 frames declared 16384 x 16384 with no data on a 1 x 1 screen: under 1 KB that once made
    # a viewer allocate gigabytes, frame after frame.
    giant = b"".join(control(1, 2) + image(0, 0, 16384, 16384, EMPTY_DATA) for _ in range(40))
    yield "frames-16384x16384-on-a-1x1-screen", (screen(1, 1) + netscape(0) + control(1, 2) +
                                                 solid(0, 0, 1, 1) + giant + TRAILER)

    # A zero screen grows to the first frame: the grown canvas must meet the limits at open.
    yield "zero-screen-grown-past-the-limits-by-the-first-frame", (
        screen(0, 0) + image(0, 0, 40000, 40000, EMPTY_DATA) + TRAILER)

    yield "frame-far-outside-the-canvas", (screen(10, 10) + solid(0, 0, 10, 10) +
                                           solid(60000, 60000, 100, 100, 0) + TRAILER)

    yield "zero-size-frames", (screen(4, 4) + solid(0, 0, 4, 4) +
                               image(0, 0, 0, 0, pack_codes([(4, 3), (1, 3), (1, 3), (5, 3)])) +
                               image(2, 2, 0, 7, EMPTY_DATA) + TRAILER)

    yield "lzw-code-beyond-the-table", (
        screen(4, 1, 2) + image(0, 0, 4, 1, pack_codes([(4, 3), (1, 3), (7, 3), (5, 3)])) +
        TRAILER)

    yield "lzw-table-code-right-after-clear", (
        screen(4, 1, 2) + image(0, 0, 4, 1, pack_codes([(4, 3), (6, 3), (5, 3)])) + TRAILER)

    # A minimum code size of 12 makes 13-bit codes, one more than LZW allows.
    yield "lzw-code-size-12", (
        screen(4, 1, 2) +
        image(0, 0, 4, 1, pack_codes([(4096, 13), (1, 13), (4097, 13)]), min_code=12) + TRAILER)

    yield "lzw-code-size-0", screen(4, 1, 2) + image(0, 0, 4, 1, b"\x00\x00", min_code=0) + TRAILER

    # Code size 0 decodes: one literal, a clear code of 1, and codes read one bit wide at first.
    # A whole frame of zeros, then noise read at that size.
    noise = bytes((i * 73 + (i >> 3) * 151) & 0xFF for i in range(3000))
    yield "lzw-code-size-0-noise", (
        screen(64, 64, 2) + image(0, 0, 64, 64, zero_run(64 * 64), min_code=0) +
        image(0, 0, 64, 64, noise, min_code=0, interlaced=True) + TRAILER)

    # A frame that ends without its end code and with no trailer after it.
    yield "lzw-data-ends-without-end-code", (
        screen(3, 1, 2) + image(0, 0, 3, 1, pack_codes([(4, 3), (1, 3), (2, 3)])))

    # Literals 5 to 7 with a 2-colour palette, and a transparent index the palette lacks.
    yield "pixel-indices-beyond-the-palette", (
        screen(8, 1, 1) + image(0, 0, 8, 1, literal_codes([0, 1, 5, 6, 7, 7, 1, 0], 3), 3) +
        TRAILER)
    yield "transparent-index-beyond-the-palette", (
        screen(4, 4, 1) + solid(0, 0, 4, 4) + control(0, 10, 200) + solid(1, 1, 2, 2, 0) + TRAILER)

    # An interlaced frame cut inside its second pass, as by an interrupted download.
    cut = screen(16, 16, 2) + solid(0, 0, 16, 16, 2, interlaced=True)
    yield "interlaced-frame-cut-short", cut[:len(cut) // 2]

    # The first frame cut inside its first pass: whole rows are repeated downwards, a part row not.
    first_pass = screen(16, 16, 2) + solid(0, 0, 16, 16, 2, interlaced=True)
    yield "interlaced-first-frame-cut-in-its-first-pass", first_pass[:13 + 12 + 10 + 1 + 1 + 14]

    # The file ends inside the first frame's local palette: an empty canvas, reported as cut.
    yield "first-frame-cut-in-its-palette", (
        screen(4, 4) + b"\x2c" + le16(0) * 2 + le16(5) * 2 + b"\x82" + palette(3)[:10])

    yield "interlaced-frames-1-to-4-rows-high", (
        screen(3, 4, 2) + b"".join(solid(0, 0, 3, h, h % 4, interlaced=True) for h in (1, 2, 3, 4))
        + TRAILER)

    # A sub-block that promises 255 bytes where the file holds 3.
    yield "sub-block-longer-than-the-file", (
        screen(4, 4) + b"\x2c" + le16(0) * 2 + le16(4) * 2 + b"\x00\x02\xff" + b"\x04\x01\x02")

    yield "restore-to-previous-on-the-first-frame", (
        screen(4, 4) + control(3, 5) + solid(1, 1, 2, 2) + control(0, 5) + solid(0, 0, 4, 4, 0) +
        TRAILER)

    yield "control-and-loop-extensions-cut-short", (
        screen(2, 2) + b"\x21\xff\x0bNETSCAPE2.0\x01\x01\x00" + b"\x21\xf9\x02\x09\x09\x00" +
        solid(0, 0, 2, 2) + b"\x21\xff\x0bNETSCAPE2.0\x02\x01\x05\x00" + solid(0, 0, 2, 2) +
        TRAILER)

    yield "unknown-block-after-a-frame", screen(2, 2) + solid(0, 0, 2, 2) + b"\x99\x00" + TRAILER

    # More frames than any limit the tests and the fuzz target set.
    yield "more-frames-than-the-frame-limit", (
        screen(1, 1) + b"".join(control(0, 0) + solid(0, 0, 1, 1, i & 1) for i in range(1100)) +
        TRAILER)


def main():
    OUT.mkdir(exist_ok=True)
    for name, data in files():
        (OUT / (name + ".gif")).write_bytes(data)
        print(f"{len(data):6} {name}.gif")


if __name__ == "__main__":
    main()
