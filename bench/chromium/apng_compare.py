#!/usr/bin/env python3
"""Every frame of some animated PNGs as headless Chromium composites them, against gifinfo's.

Chromium decodes each file with WebCodecs' ImageDecoder (every frame exactly, not a screenshot
at a moment), straight alpha, no colour conversion; gifinfo --frames writes Zoetrel's canvases.
Prints per file how many frames are equal, the largest channel difference and where the
frames differ. Not a CTest test: CI machines have no Chromium. See README.md.
"""
import argparse
import base64
import html
import json
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PAGE = """<!doctype html><meta charset="utf-8"><pre id="out">pending</pre><script>
(async () => {
  const out = document.getElementById('out');
  try {
    const bytes = Uint8Array.from(atob('%s'), c => c.charCodeAt(0));
    const decoder = new ImageDecoder({data: bytes, type: 'image/png',
                                      premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
    await decoder.tracks.ready;
    await decoder.completed;
    const track = decoder.tracks.selectedTrack;
    const frames = [];
    for (let i = 0; i < track.frameCount; ++i) {
      const {image} = await decoder.decode({frameIndex: i, completeFramesOnly: true});
      const w = image.displayWidth, h = image.displayHeight;
      const rgba = new Uint8Array(w * h * 4);
      await image.copyTo(rgba, {format: 'RGBA', colorSpace: 'srgb'});
      frames.push({w, h, format: image.format, duration: image.duration,
                   rgba: btoa(String.fromCharCode(...rgba))});
      image.close();
    }
    out.textContent = JSON.stringify({frames, repetitionCount: track.repetitionCount});
  } catch (e) {
    out.textContent = JSON.stringify({error: String(e)});
  }
})();
</script>"""


def chromium_frames(chromium, png, work):
    page = work / (png.stem + ".html")
    page.write_text(PAGE % base64.b64encode(png.read_bytes()).decode())
    # The decoder works beside the page's virtual time, so the DOM is now and then dumped
    # before it is done: ask again.
    for _ in range(5):
        dom = subprocess.run(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu",
             "--virtual-time-budget=20000", "--dump-dom", page.as_uri()],
            capture_output=True, text=True, timeout=120).stdout
        found = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
        if found and found.group(1) != "pending":
            return json.loads(html.unescape(found.group(1)))
    return {"error": "no output from Chromium"}


def read_png(path):
    """8-bit RGBA or RGB PNG, not interlaced (what gifinfo writes), as width, height, RGBA."""
    data = path.read_bytes()
    at, idat, width, height, kind = 8, b"", 0, 0, 6
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and kind in (2, 6) and interlace == 0, path
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if kind == 6 else 3
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + left) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + up) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind_of_filter == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    pixels = bytearray()
    for line in rows:
        if channels == 4:
            pixels += line
        else:
            for x in range(width):
                pixels += line[x * 3:x * 3 + 3] + b"\xff"
    return width, height, bytes(pixels)


def zoetrel_frames(gifinfo, png, work):
    folder = work / (png.stem + "-frames")
    done = subprocess.run([gifinfo, "--frames", str(folder), str(png)], capture_output=True,
                          text=True, timeout=120)
    if done.returncode != 0:
        return None, done.stdout + done.stderr
    return [read_png(p) for p in sorted(folder.glob("frame-*.png"))], done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=pathlib.Path, help="folder of .png files")
    parser.add_argument("--gifinfo", default="build/dev/tools/gifinfo/gifinfo")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--show", type=int, default=4, help="differing pixels listed per frame")
    args = parser.parse_args()
    totals = {"files": 0, "frames": 0, "equal": 0, "max": 0}
    with tempfile.TemporaryDirectory() as temporary:
        work = pathlib.Path(temporary)
        for png in sorted(args.folder.glob("*.png")):
            totals["files"] += 1
            theirs = chromium_frames(args.chromium, png, work)
            ours, report = zoetrel_frames(args.gifinfo, png, work)
            if "error" in theirs or ours is None:
                said = report.strip().splitlines()[-1] if ours is None else "ok"
                print(f"{png.name}: Chromium: {theirs.get('error', 'ok')}; gifinfo: {said}")
                continue
            lines = []
            if len(theirs["frames"]) != len(ours):
                lines.append(f"  frame counts differ: Chromium {len(theirs['frames'])}, Zoetrel {len(ours)}")
            equal, largest = 0, 0
            for k, (frame, (width, height, pixels)) in enumerate(zip(theirs["frames"], ours)):
                totals["frames"] += 1
                chrome = base64.b64decode(frame["rgba"])
                if (frame["w"], frame["h"]) != (width, height):
                    lines.append(f"  frame {k + 1}: sizes differ: Chromium {frame['w']}x{frame['h']}, Zoetrel {width}x{height}")
                    continue
                differing = []
                for i in range(0, len(pixels), 4):
                    a, b = chrome[i:i + 4], pixels[i:i + 4]
                    # Fully transparent pixels are equal whatever colour they carry.
                    if a == b or (a[3] == 0 and b[3] == 0):
                        continue
                    differing.append((i // 4, a, b, max(abs(x - y) for x, y in zip(a, b))))
                if not differing:
                    equal += 1
                    continue
                worst = max(d[3] for d in differing)
                largest = max(largest, worst)
                lines.append(f"  frame {k + 1}: {len(differing)} of {width * height} pixels differ, largest channel difference {worst}")
                for index, a, b, _ in differing[:args.show]:
                    lines.append(f"    ({index % width},{index // width}) Chromium RGBA {tuple(a)} Zoetrel {tuple(b)}")
            totals["equal"] += equal
            totals["max"] = max(totals["max"], largest)
            print(f"{png.name}: {equal} of {len(ours)} frames equal, largest channel difference {largest}")
            if lines:
                print("\n".join(lines))
    print(f"\nall: {totals['files']} files, {totals['equal']} of {totals['frames']} frames equal, "
          f"largest channel difference {totals['max']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
