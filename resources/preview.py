#!/usr/bin/python3
"""Compose the Brovanta editor picture from the rendered PNGs, the same way
the editor paints it, and write the result to a PNG.

Usage (Debian python3 + python3-pil):
  /usr/bin/python3 resources/preview.py --value 0.5 --colour 1 --enable 1 --duo 0 -o /tmp/p.png
  /usr/bin/python3 resources/preview.py --sheet -o /tmp/sheet.png
      (a contact sheet: width 0, 0.15, 0.5, 1 across, colours 0/1/2 down)
"""
import argparse
import os
import struct

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 350, 572


def f32(x):
    """Round a Python float to single precision."""
    return struct.unpack("f", struct.pack("f", x))[0]


def load(name):
    return Image.open(os.path.join(HERE, name)).convert("RGBA")


def paste(canvas, img, x, y, opacity=1.0):
    """Alpha-composite img onto canvas at x, y (clipped to the canvas)."""
    if opacity <= 0.0:
        return
    if opacity < 1.0:
        a = img.getchannel("A").point(lambda p: int(p * opacity + 0.5))
        img = img.copy()
        img.putalpha(a)
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    layer.paste(img, (x, y))
    canvas.alpha_composite(layer)


def compose(value, colour=0, enable=True, duo=False, images=None):
    im = images or {}

    def get(n):
        if n not in im:
            im[n] = load("temp%d.png" % n)
        return im[n]

    v = float(value)
    handle_offset = f32(f32(f32(1.0 - v) * f32(338.0)) - f32(45.0))
    crop_top = f32(f32(100.0) + handle_offset)

    canvas = Image.new("RGBA", (W, H), (0, 0, 0, 255))

    # 1. background
    paste(canvas, get(1), 0, 0)

    # 2. readout
    text = "%.1f" % (v * 100.0)
    x = (5 - len(text)) * 20 + 124
    digits = get(12)
    for ch in text:
        if ch == ".":
            paste(canvas, get(7), x, 502)
        elif ch.isdigit():
            d = int(ch)
            paste(canvas, digits.crop((0, d * 31, 20, d * 31 + 31)), x, 502)
        x += 20

    # 4. coloured trapezoid, cropped at the top and stretched
    trap = get(4 + int(colour))
    h = f32(343.0)
    if f32(h - f32(crop_top - 35.0)) > 0 and f32(h - crop_top) > 0:
        sy, sh = int(crop_top), int(f32(h - crop_top))
        dy, dh = int(f32(68.0 + crop_top)), int(f32(h - f32(crop_top - 35.0)))
        if sh > 0 and dh > 0:
            part = trap.crop((0, sy, 260, sy + sh)).resize((264, dh), Image.BILINEAR)
            paste(canvas, part, 42, dy)

    # 5. louvre grille
    paste(canvas, get(13), 33, 82)

    # 6. rod (moves at 0.8 x the handle's speed)
    rod_y = int(f32(f32(f32(f32(0.8 * handle_offset) + 70.0) + 68.0) - 9.0))
    paste(canvas, get(9), 0, rod_y)

    # 7. handle
    paste(canvas, get(14), 0, int(f32(handle_offset + 68.0)))

    # 8./9. toggles
    t8 = get(8).crop((0, 44, 44, 88) if enable else (0, 0, 44, 44))
    paste(canvas, t8, 13, 10)
    t3 = get(3).crop((0, 44, 44, 88) if duo else (0, 0, 44, 44))
    paste(canvas, t3, 67, 10)

    # 10. colour button, 11. logo
    paste(canvas, get(2), 118, 11)
    paste(canvas, get(11), 162, 2)

    # 12. headlamp glow, opacity = width value
    paste(canvas, get(10), 0, 448, opacity=max(0.0, min(1.0, v)))

    return canvas.convert("RGB")


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--value", "-v", type=float, default=0.5, help="width 0..1")
    ap.add_argument("--colour", "-c", type=int, default=0, choices=(0, 1, 2))
    ap.add_argument("--enable", "-e", type=int, default=1, choices=(0, 1))
    ap.add_argument("--duo", "-d", type=int, default=0, choices=(0, 1))
    ap.add_argument("--sheet", action="store_true",
                    help="contact sheet of several values and all colours")
    ap.add_argument("--values", default="0,0.15,0.5,1",
                    help="values for --sheet (comma separated)")
    ap.add_argument("--scale", type=int, default=1, help="integer zoom of the output")
    ap.add_argument("-o", "--out", default="/tmp/brovanta_preview.png")
    a = ap.parse_args()

    if a.sheet:
        vals = [float(s) for s in a.values.split(",")]
        gap = 8
        sheet = Image.new("RGB", (len(vals) * (W + gap) - gap, 3 * (H + gap) - gap),
                          (60, 60, 60))
        cache = {}
        for row in range(3):
            for col, v in enumerate(vals):
                en = (col + row) % 2 == 0
                duo = (col + row) % 3 == 1
                sheet.paste(compose(v, row, en, duo, cache), (col * (W + gap), row * (H + gap)))
        out = sheet
    else:
        out = compose(a.value, a.colour, bool(a.enable), bool(a.duo))

    if a.scale > 1:
        out = out.resize((out.width * a.scale, out.height * a.scale), Image.NEAREST)
    out.save(a.out)
    print(a.out)


if __name__ == "__main__":
    main()
