#!/usr/bin/env python3
"""Brovanta artwork generator.

Writes the fourteen editable SVG sources temp1.svg ... temp14.svg next to this
file.  Pure Python 3 standard library.  All lettering (logo, digits, MAX, MIN,
DUO) is drawn as vector strokes and polygons, so the rendered pictures never
depend on installed fonts.

The whole editor picture is the front of a vehicle seen head-on:
  * a control tray in the roof strip (power, DUO, colour button) and the logo,
  * a tapered window in the middle behind a louvre grille, in which the
    coloured fill rises with the width value,
  * a handle bar that rides on the fill's top edge, with a rod sliding
    through its hub,
  * louvred side panels, and a bumper with two headlamps and the readout.

Run:  python3 resources/src/gen_svg.py      (resources/render.sh does it for you)
"""
import math
import os

OUT = os.path.dirname(os.path.abspath(__file__))

W, H = 350, 572
CX = 174.0          # centre line of the window, fill, grille, rod and readout

# Indicator LED colours (digits, lit toggles): warm amber.
LED_HOT = "#ffe2a6"
LED = "#ffb02e"
LED_DEEP = "#ff7a12"
LED_GHOST = "#15110a"

# Fill ramps: (top, middle, bottom) per colour index.
RAMPS = [
    ("#2f5dff", "#4b4cff", "#e23df0"),   # 0: blue -> magenta
    ("#1fe05c", "#1fe08e", "#17d9f2"),   # 1: green -> cyan
    ("#ff2a2a", "#ff4a24", "#ffd41e"),   # 2: red -> yellow
]


# --------------------------------------------------------------------------
# small SVG helpers
# --------------------------------------------------------------------------

def fmt(v):
    if isinstance(v, float):
        s = ("%.3f" % v).rstrip("0").rstrip(".")
        return s if s not in ("-0", "") else "0"
    return str(v)


def pts(points):
    return " ".join("%s,%s" % (fmt(float(x)), fmt(float(y))) for x, y in points)


def svg_doc(w, h, defs, body):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
        'viewBox="0 0 %d %d">\n<defs>\n%s\n</defs>\n%s\n</svg>\n'
        % (w, h, w, h, "\n".join(defs), "\n".join(body)))


def lin(id_, x1, y1, x2, y2, stops):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>'
                % (fmt(float(o)), c, (' stop-opacity="%s"' % fmt(float(a))) if a != 1 else "")
                for o, c, a in _stops(stops))
    return ('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" '
            'x2="%s" y2="%s">%s</linearGradient>'
            % (id_, fmt(float(x1)), fmt(float(y1)), fmt(float(x2)), fmt(float(y2)), s))


def rad(id_, cx, cy, r, stops, fx=None, fy=None, sx=1.0, sy=1.0):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>'
                % (fmt(float(o)), c, (' stop-opacity="%s"' % fmt(float(a))) if a != 1 else "")
                for o, c, a in _stops(stops))
    fx = cx if fx is None else fx
    fy = cy if fy is None else fy
    tr = ""
    if sx != 1.0 or sy != 1.0:
        tr = ' gradientTransform="translate(%s %s) scale(%s %s) translate(%s %s)"' % (
            fmt(float(cx)), fmt(float(cy)), fmt(sx), fmt(sy), fmt(-float(cx)), fmt(-float(cy)))
    return ('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s" '
            'fx="%s" fy="%s"%s>%s</radialGradient>'
            % (id_, fmt(float(cx)), fmt(float(cy)), fmt(float(r)), fmt(float(fx)),
               fmt(float(fy)), tr, s))


def _stops(stops):
    for st in stops:
        if len(st) == 2:
            yield st[0], st[1], 1
        else:
            yield st


def blur(id_, sd, extra=""):
    return ('<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%" '
            'color-interpolation-filters="sRGB">'
            '<feGaussianBlur stdDeviation="%s"/>%s</filter>' % (id_, fmt(float(sd)), extra))


def rect(x, y, w, h, fill, rx=0, extra=""):
    r = (' rx="%s"' % fmt(float(rx))) if rx else ""
    return '<rect x="%s" y="%s" width="%s" height="%s"%s fill="%s" %s/>' % (
        fmt(float(x)), fmt(float(y)), fmt(float(w)), fmt(float(h)), r, fill, extra)


def poly(points, fill, extra=""):
    return '<polygon points="%s" fill="%s" %s/>' % (pts(points), fill, extra)


def path(d, fill="none", extra=""):
    return '<path d="%s" fill="%s" %s/>' % (d, fill, extra)


def circle(cx, cy, r, fill, extra=""):
    return '<circle cx="%s" cy="%s" r="%s" fill="%s" %s/>' % (
        fmt(float(cx)), fmt(float(cy)), fmt(float(r)), fill, extra)


def write(name, text):
    with open(os.path.join(OUT, name), "w") as f:
        f.write(text)


# --------------------------------------------------------------------------
# geometry shared by several images
# --------------------------------------------------------------------------

# Fill window (editor coordinates).  The coloured fill is a straight trapezoid
# in its own image (rows 55..342, 260 px wide at the top, 95 px at the bottom).
# The editor crops it from the top and stretches the rest down to y 446, so the
# fill's top corners move along the line (42,123)->(136,446) while its bottom
# stays at x 126..222.  The grille's opening follows the corner line (with one
# pixel to spare) and its frame hides everything outside it.
WIN_TOP, WIN_BOT = 123.0, 446.0


def ap_left(y):        # left edge of the visible opening
    return 43.0 + (137.0 - 43.0) * (y - WIN_TOP) / (WIN_BOT - WIN_TOP)


def frame_left(y):     # outer left edge of the window frame
    return 35.0 + 0.2709 * (y - WIN_TOP)


def fill_left(y):      # the fill's left edge at full width (dark window edge)
    return 42.0 + (125.8 - 42.0) * (y - WIN_TOP) / (WIN_BOT - WIN_TOP)


def mirror(x):
    return 2 * CX - x


FRAME_TOP, FRAME_BOT = 113.0, 458.0


def aperture_poly(dx=0.0, dy=0.0):
    t, b = WIN_TOP, WIN_BOT
    return [(ap_left(t) + dx, t + dy), (mirror(ap_left(t)) + dx, t + dy),
            (mirror(ap_left(b)) + dx, b + dy), (ap_left(b) + dx, b + dy)]


def frame_poly(dx=0.0, dy=0.0):
    t, b = FRAME_TOP, FRAME_BOT
    return [(frame_left(t) + dx, t + dy), (mirror(frame_left(t)) + dx, t + dy),
            (mirror(frame_left(b)) + dx, b + dy), (frame_left(b) + dx, b + dy)]


# --------------------------------------------------------------------------
# vector lettering
# --------------------------------------------------------------------------

def glyph_tech(ch, x, y, w, h):
    """Square technical capitals; centre-line path in the box x..x+w, y..y+h."""
    X = lambda f: fmt(float(x + f * w))
    Y = lambda f: fmt(float(y + f * h))
    if ch == "M":
        return "M%s,%s V%s L%s,%s L%s,%s V%s" % (X(0), Y(1), Y(0), X(.5), Y(.6), X(1), Y(0), Y(1))
    if ch == "A":
        return ("M%s,%s V%s Q%s,%s %s,%s H%s Q%s,%s %s,%s V%s M%s,%s H%s"
                % (X(0), Y(1), Y(.32), X(0), Y(0), X(.32), Y(0), X(.68), X(1), Y(0), X(1), Y(.32),
                   Y(1), X(0), Y(.58), X(1)))
    if ch == "X":
        return "M%s,%s L%s,%s M%s,%s L%s,%s" % (X(0), Y(0), X(1), Y(1), X(1), Y(0), X(0), Y(1))
    if ch == "I":
        return "M%s,%s V%s" % (X(.5), Y(0), Y(1))
    if ch == "N":
        return "M%s,%s V%s L%s,%s V%s" % (X(0), Y(1), Y(0), X(1), Y(1), Y(0))
    if ch == "D":
        return ("M%s,%s H%s Q%s,%s %s,%s V%s Q%s,%s %s,%s H%s Z"
                % (X(0), Y(0), X(.6), X(1), Y(0), X(1), Y(.36), Y(.64), X(1), Y(1), X(.6), Y(1),
                   X(0)))
    if ch == "U":
        return ("M%s,%s V%s Q%s,%s %s,%s H%s Q%s,%s %s,%s V%s"
                % (X(0), Y(0), Y(.64), X(0), Y(1), X(.36), Y(1), X(.64), X(1), Y(1), X(1),
                   Y(.64), Y(0)))
    if ch == "O":
        return ("M%s,%s H%s Q%s,%s %s,%s V%s Q%s,%s %s,%s H%s Q%s,%s %s,%s V%s Q%s,%s %s,%s Z"
                % (X(.36), Y(0), X(.64), X(1), Y(0), X(1), Y(.36), Y(.64), X(1), Y(1), X(.64),
                   Y(1), X(.36), X(0), Y(1), X(0), Y(.64), Y(.36), X(0), Y(0), X(.36), Y(0)))
    raise ValueError(ch)


def tech_text(text, x, y, h, widths, gap, sw):
    """Centre-line path for a word; x, y = top-left of the outer ink box."""
    d = []
    cx = x + sw / 2.0
    for ch in text:
        w = widths.get(ch, widths["*"])
        d.append(glyph_tech(ch, cx, y + sw / 2.0, w - sw, h - sw))
        cx += w + gap
    return " ".join(d)


# Logo letters: rounded, squarish lower-case with a capital B.  Centre-line
# paths, baseline at y 0, x-height 14, cap height 21, drawn with a 4 px pen.
LOGO_GLYPHS = {
    "B": (12, "M0,0 V-21 H7.5 Q11,-21 11,-17.5 V-14 Q11,-10.5 7.5,-10.5 H0 "
              "M7.5,-10.5 H8.5 Q12,-10.5 12,-7 V-3.5 Q12,0 8.5,0 H0"),
    "r": (8, "M0,0 V-10.5 Q0,-14 3.5,-14 H8"),
    "o": (12, "M3.5,-14 H8.5 Q12,-14 12,-10.5 V-3.5 Q12,0 8.5,0 H3.5 Q0,0 0,-3.5 "
              "V-10.5 Q0,-14 3.5,-14 Z"),
    "v": (12, "M0,-14 L6,0 L12,-14"),
    "a": (12, "M0.5,-14 H8.5 Q12,-14 12,-10.5 V0 M12,-7.5 H3.5 Q0,-7.5 0,-3.75 "
              "Q0,0 3.5,0 H12"),
    "n": (12, "M0,0 V-14 H8.5 Q12,-14 12,-10.5 V0"),
    "t": (8, "M2,-20 V-3.5 Q2,0 5.5,0 H8 M-1,-14 H8"),
}


def logo_path(word, x, y, gap):
    d = []
    cx = x
    for ch in word:
        w, g = LOGO_GLYPHS[ch]
        d.append('<path d="%s" transform="translate(%s %s)"/>' % (g, fmt(float(cx)), fmt(float(y))))
        cx += w + gap
    return "\n".join(d), cx - gap


# --------------------------------------------------------------------------
# seven-segment digits (20 x 31 cell)
# --------------------------------------------------------------------------

SEG_X0, SEG_X1, SEG_Y0, SEG_Y1, SEG_T, SEG_GAP = 3.0, 17.0, 2.0, 29.0, 3.0, 0.6
DIGIT_SEGS = {
    0: "abcdef", 1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd",
    6: "afgedc", 7: "abc", 8: "abcdefg", 9: "abcdfg",
}


def seg_polys(ox, oy):
    t, g = SEG_T, SEG_GAP
    h2 = t / 2.0
    xl, xr = SEG_X0 + h2, SEG_X1 - h2
    yt, yb = SEG_Y0 + h2, SEG_Y1 - h2
    ym = (yt + yb) / 2.0

    def hseg(yc):
        a, b = xl + g, xr - g
        return [(a, yc), (a + h2, yc - h2), (b - h2, yc - h2), (b, yc), (b - h2, yc + h2),
                (a + h2, yc + h2)]

    def vseg(xc, y1, y2):
        a, b = y1 + g, y2 - g
        return [(xc, a), (xc + h2, a + h2), (xc + h2, b - h2), (xc, b), (xc - h2, b - h2),
                (xc - h2, a + h2)]

    segs = {"a": hseg(yt), "g": hseg(ym), "d": hseg(yb),
            "f": vseg(xl, yt, ym), "b": vseg(xr, yt, ym),
            "e": vseg(xl, ym, yb), "c": vseg(xr, ym, yb)}
    return {k: [(x + ox, y + oy) for x, y in v] for k, v in segs.items()}


DOT_BOX = (9.0, 26.0, 4.0, 3.0)     # decimal point inside its 20 x 31 cell


# --------------------------------------------------------------------------
# temp1: the background
# --------------------------------------------------------------------------

DECK_H = 64.0
TRAY = (8.0, 6.0, 156.0, 52.0)      # x, y, w, h of the control tray
TRAY_COL = "#0b0c0e"
LAMP_L = (20.0, 494.0, 88.0, 48.0)  # left headlamp housing x, y, w, h
LAMP_Y = 518.0
LENS_MAIN_X, LENS_MAIN_R = 46.0, 15.0
LENS_AUX_X, LENS_AUX_R = 86.0, 10.0
READOUT = (118.0, 496.0, 112.0, 44.0)
BUMPER_Y = 474.0


def louvre_rows():
    rows = []
    y = 152.0
    while y <= 414.0:
        rows.append(y)
        y += 10.0
    return rows


def make_temp1():
    d, b = [], []
    # body and lighting
    d.append(lin("body", 0, 0, 0, H, [(0, "#2b2e33"), (0.12, "#2a2d32"), (0.5, "#222428"),
                                       (0.83, "#1b1d20"), (1, "#141517")]))
    d.append(lin("deck", 0, 0, 0, DECK_H, [(0, "#33373d"), (0.5, "#26292e"), (1, "#1f2125")]))
    d.append(lin("sideshade", 0, 0, W, 0, [(0, "#000", 0.35), (0.09, "#000", 0.0),
                                           (0.91, "#000", 0.0), (1, "#000", 0.35)]))
    d.append(lin("hood", 0, DECK_H, 0, FRAME_TOP, [(0, "#2f3338"), (1, "#26292d")]))
    d.append(lin("panel", 0, 100, 0, 470, [(0, "#282b30"), (1, "#1c1e21")]))
    d.append(lin("slot", 0, 0, 0, 4, [(0, "#030304"), (0.6, "#0b0c0d"), (1, "#15171a")]))
    d.append(lin("chrome", 0, BUMPER_Y, 0, BUMPER_Y + 6,
                 [(0, "#e6eaef"), (0.35, "#9aa1a9"), (0.7, "#4c5158"), (1, "#2a2d31")]))
    d.append(lin("bumper", 0, BUMPER_Y + 6, 0, H,
                 [(0, "#2a2d32"), (0.35, "#212328"), (0.8, "#17181b"), (1, "#0f1012")]))
    d.append(lin("window", 0, WIN_TOP, 0, WIN_BOT, [(0, "#050607"), (1, "#0a0b0d")]))
    d.append(lin("lamphouse", 0, LAMP_L[1], 0, LAMP_L[1] + LAMP_L[3],
                 [(0, "#050506"), (0.5, "#0d0e10"), (1, "#17191c")]))
    d.append(lin("lamprim", 0, LAMP_L[1], 0, LAMP_L[1] + LAMP_L[3],
                 [(0, "#171819"), (0.5, "#676d75"), (1, "#c5cbd2")]))
    d.append(rad("reflector", 0, 0, 1, [(0, "#1b1d21"), (0.45, "#2d3035"), (0.75, "#6b727b"),
                                        (0.9, "#2a2d31"), (1, "#121315")]))
    d.append(lin("readrim", 0, READOUT[1], 0, READOUT[1] + READOUT[3],
                 [(0, "#0c0d0f"), (1, "#8a9098")]))
    d.append(blur("soft1", 1.0))
    d.append(blur("soft2", 2.0))
    d.append(blur("soft4", 4.0))

    b.append(rect(0, 0, W, H, "url(#body)"))

    # ---- roof strip with the control tray
    b.append(rect(0, 0, W, DECK_H, "url(#deck)"))
    b.append(rect(0, 0, W, 1, "#4d535b"))
    b.append(rect(0, DECK_H - 1, W, 1, "#4a4f56"))
    b.append(rect(0, DECK_H, W, 5, "#000", extra='opacity="0.5" filter="url(#soft2)"'))
    tx, ty, tw, th = TRAY
    b.append(rect(tx - 1, ty - 1, tw + 2, th + 2, "#08090a", rx=11))
    b.append(rect(tx - 1, ty, tw + 2, th + 1, "#50565e", rx=11))         # lower lip catches light
    b.append(rect(tx, ty, tw, th, TRAY_COL, rx=10))
    b.append('<g clip-path="url(#trayclip)">' +
             rect(tx - 4, ty - 6, tw + 8, 8, "#000", extra='opacity="0.9" filter="url(#soft2)"')
             + "</g>")
    d.append('<clipPath id="trayclip">%s</clipPath>' % rect(tx, ty, tw, th, "#fff", rx=10))

    # ---- hood between roof strip and window
    b.append(rect(0, DECK_H + 1, W, FRAME_TOP - DECK_H - 1, "url(#hood)", extra='opacity="0.7"'))
    # panel seam across the hood
    b.append(path("M18,92.5 H%s" % fmt(W - 18.0), extra='stroke="#0c0d0e" stroke-width="1"'))
    b.append(path("M18,93.5 H%s" % fmt(W - 18.0), extra='stroke="#3b4046" stroke-width="1"'))
    # clearance marker lamps on the hood (dimly lit amber)
    d.append(lin("marker", 0, 80, 0, 86, [(0, "#ffcf7a"), (0.5, "#ff9a2a"), (1, "#c25a0c")]))
    for (mx, mw) in ((CX - 58, 16), (CX + 42, 16), (CX - 22, 10), (CX + 12, 10)):
        b.append(rect(mx - 3, 78, mw + 6, 10, "#ff8a1a", rx=5,
                      extra='opacity="0.25" filter="url(#soft2)"'))
        b.append(rect(mx - 1, 79, mw + 2, 8, "#0a0a0b", rx=4))
        b.append(rect(mx, 80, mw, 6, "url(#marker)", rx=3, extra='opacity="0.62"'))
        b.append(rect(mx + 2, 80.8, mw - 4, 1.2, "#fff2d8", rx=0.6, extra='opacity="0.6"'))

    # ---- side panels with louvres
    for side in (0, 1):
        def X(x):
            return x if side == 0 else (W - x)     # outer panels mirror about the canvas
        top, bot = 104.0, 470.0
        inner_top = frame_left(top) - 5.0
        inner_bot = frame_left(bot) - 5.0
        p = [(X(5.0), top), (X(inner_top), top), (X(inner_bot), bot), (X(5.0), bot)]
        b.append(poly([(x, y + 1) for x, y in p], "#3a3f45", ''))
        b.append(poly(p, "url(#panel)", 'stroke="#0b0c0d" stroke-width="1"'))
        for y in louvre_rows():
            x1 = 11.0
            x2 = frame_left(y) - 13.0
            if side == 0:
                xa, xb = x1, x2
            else:
                xa, xb = W - x2, W - x1
            if xb - xa < 8:
                continue
            b.append(rect(xa, y + 4, xb - xa, 1, "#43484f", rx=0.5))          # lit lower lip
            b.append(rect(xa, y, xb - xa, 4, "#050506", rx=1.5))
            b.append(rect(xa + 1, y + 2, xb - xa - 2, 2, "#16181b", rx=1))
    # panel screws
    for sx in (11.5, W - 11.5):
        for sy in (112.0, 462.0):
            b.append(circle(sx, sy, 2.5, "#0b0c0d"))
            b.append(circle(sx, sy - 0.4, 1.8, "#4d535a"))
            b.append(path("M%s,%s h2.4" % (fmt(sx - 1.2), fmt(sy - 0.4)),
                          extra='stroke="#1a1b1d" stroke-width="0.8"'))

    # ---- dark window (the grille frame covers its edges)
    win = [(fill_left(WIN_TOP - 2) - 1, WIN_TOP - 2), (mirror(fill_left(WIN_TOP - 2)) + 1, WIN_TOP - 2),
           (mirror(fill_left(WIN_BOT + 3)) + 1, WIN_BOT + 3), (fill_left(WIN_BOT + 3) - 1, WIN_BOT + 3)]
    b.append(poly(win, "url(#window)"))

    # ---- MAX / MIN labels
    lab = 'stroke="#9aa1aa" stroke-width="2" stroke-linecap="butt" stroke-linejoin="miter" stroke-miterlimit="3"'
    widths = {"M": 8, "A": 7, "X": 7, "I": 2, "N": 8, "*": 7}
    b.append(path(tech_text("MAX", 8, 131, 10, widths, 2, 2), extra=lab))
    b.append(path(tech_text("MIN", 92, 432, 10, widths, 2, 2), extra=lab))

    # ---- bumper
    b.append(rect(0, BUMPER_Y - 3, W, 4, "#000", extra='opacity="0.6" filter="url(#soft1)"'))
    b.append(rect(0, BUMPER_Y, W, 6, "url(#chrome)"))
    b.append(rect(0, BUMPER_Y + 6, W, H - BUMPER_Y - 6, "url(#bumper)"))
    b.append(rect(0, BUMPER_Y + 6, W, 3, "#000", extra='opacity="0.45"'))

    # headlamp housings
    lx, ly, lw, lh = LAMP_L
    for side in (0, 1):
        hx = lx if side == 0 else mirror(lx + lw)
        b.append(rect(hx - 2, ly - 2, lw + 4, lh + 4, "url(#lamprim)", rx=13))
        b.append(rect(hx - 1, ly - 1, lw + 2, lh + 2, "#0a0b0c", rx=12))
        b.append(rect(hx, ly, lw, lh, "url(#lamphouse)", rx=11))
        for (ex, er) in ((LENS_MAIN_X, LENS_MAIN_R), (LENS_AUX_X, LENS_AUX_R)):
            cx = ex if side == 0 else mirror(ex)
            gid = "refl%d%d" % (side, int(er))
            d.append(rad(gid, cx, LAMP_Y, er + 2, [(0, "#15171a"), (0.38, "#1d2024"),
                                                   (0.62, "#5d646d"), (0.8, "#2b2e33"),
                                                   (0.93, "#4a5058"), (1, "#0c0d0e")],
                         fx=cx, fy=LAMP_Y - er * 0.45))
            b.append(circle(cx, LAMP_Y, er + 2, "url(#%s)" % gid))
            b.append(circle(cx, LAMP_Y, er * 0.42, "#07080a"))
            b.append(circle(cx - er * 0.12, LAMP_Y - er * 0.16, er * 0.16, "#9aa3ad",
                            extra='opacity="0.55"'))
            b.append(path("M%s,%s A%s,%s 0 0 1 %s,%s" % (
                fmt(cx - er * 0.9), fmt(LAMP_Y - er * 0.35), fmt(er * 0.95), fmt(er * 0.95),
                fmt(cx + er * 0.6), fmt(LAMP_Y - er * 0.75)),
                extra='stroke="#d8dee5" stroke-width="1" opacity="0.45" stroke-linecap="round"'))
        # daytime light strip along the housing's lower edge
        b.append(rect(hx + 10, ly + lh - 7, lw - 20, 3, "#2a2d31", rx=1.5))
        b.append(rect(hx + 11, ly + lh - 6.5, lw - 22, 1.5, "#5c636b", rx=0.75))
        # glass reflection sweep
        b.append(path("M%s,%s Q%s,%s %s,%s" % (fmt(hx + 6), fmt(ly + 9), fmt(hx + lw / 2),
                                               fmt(ly + 2), fmt(hx + lw - 6), fmt(ly + 7)),
                      extra='stroke="#ffffff" stroke-width="1.2" opacity="0.12" stroke-linecap="round"'))

    # readout window (licence-plate position)
    rx_, ry_, rw_, rh_ = READOUT
    b.append(rect(rx_ - 2, ry_ - 2, rw_ + 4, rh_ + 4, "url(#readrim)", rx=6))
    b.append(rect(rx_ - 1, ry_ - 1, rw_ + 2, rh_ + 2, "#0b0c0d", rx=5))
    b.append(rect(rx_, ry_, rw_, rh_, "#060606", rx=4))
    b.append('<g clip-path="url(#readclip)">' +
             rect(rx_ - 4, ry_ - 5, rw_ + 8, 7, "#000", extra='filter="url(#soft2)"') + "</g>")
    d.append('<clipPath id="readclip">%s</clipPath>' % rect(rx_, ry_, rw_, rh_, "#fff", rx=4))
    # unlit segments behind the digits
    ghost = []
    for pos in (124, 144, 164, 204):
        for seg in seg_polys(pos, 502).values():
            ghost.append(poly(seg, LED_GHOST))
    dx, dy, dw, dh = DOT_BOX
    ghost.append(rect(184 + dx, 502 + dy, dw, dh, LED_GHOST, rx=0.8))
    b.append('<g>%s</g>' % "".join(ghost))
    # glass sheen
    b.append(path("M%s,%s H%s" % (fmt(rx_ + 3), fmt(ry_ + 1.5), fmt(rx_ + rw_ - 3)),
                  extra='stroke="#ffffff" stroke-width="1" opacity="0.06"'))

    # lower air intake
    ix0, ix1, iy0, iy1 = 60.0, 288.0, 551.0, 565.0
    b.append(rect(ix0, iy0 + 1, ix1 - ix0, iy1 - iy0, "#3a3f45", rx=6))
    b.append(rect(ix0, iy0, ix1 - ix0, iy1 - iy0, "#060607", rx=6))
    x = ix0 + 8
    while x < ix1 - 6:
        b.append(rect(x, iy0 + 2, 2, iy1 - iy0 - 4, "#1f2125"))
        b.append(rect(x, iy0 + 2, 1, iy1 - iy0 - 4, "#2e3237"))
        x += 8
    # tow eyes
    for tx_ in (26.0, W - 26.0):
        b.append(circle(tx_, 558, 4.5, "#07080a"))
        b.append(circle(tx_, 558, 3.0, "#2a2d31"))

    # edge vignette and outer rim
    b.append(rect(0, 0, W, H, "url(#sideshade)"))
    b.append(rect(0.5, 0.5, W - 1, H - 1, "none", extra='stroke="#0a0b0c" stroke-width="1"'))
    write("temp1.svg", svg_doc(W, H, d, b))


# --------------------------------------------------------------------------
# temp2: colour button
# --------------------------------------------------------------------------

def make_temp2():
    d, b = [], []
    d.append(lin("face", 0, 2, 0, 40, [(0, "#3a3e44"), (0.5, "#2a2d32"), (1, "#1e2024")]))
    d.append(lin("rim", 0, 1, 0, 41, [(0, "#6c737b"), (0.5, "#30343a"), (1, "#121315")]))
    cols = [("#3a6cff", "#6b4dff", "#c447ff"), ("#2ee06a", "#25dda4", "#20d4f0"),
            ("#ff3a36", "#ff6a2a", "#ffce24")]
    for i, (c0, c1, c2) in enumerate(cols):
        d.append(lin("bar%d" % i, 0, 10, 0, 32, [(0, c0), (0.55, c1), (1, c2)]))
    d.append(blur("g", 1.6))
    b.append(rect(0, 0, 42, 42, TRAY_COL))
    b.append(rect(1, 1, 40, 40, "url(#rim)", rx=8))
    b.append(rect(2, 2, 38, 38, "url(#face)", rx=7))
    b.append(rect(3, 2, 36, 1, "#59606a", extra='opacity="0.8"'))
    # recessed well for the bars
    b.append(rect(5, 7, 32, 28, "#0a0b0c", rx=3))
    b.append(rect(5, 34, 32, 1, "#41464d", rx=0.5))
    for i in range(3):
        x = 8 + i * 9
        b.append(rect(x - 1, 9, 8, 24, "url(#bar%d)" % i, rx=1.5,
                      extra='opacity="0.7" filter="url(#g)"'))
        b.append(rect(x, 10, 6, 22, "url(#bar%d)" % i, rx=1))
        b.append(rect(x + 1, 11, 2, 20, "#ffffff", rx=1, extra='opacity="0.28"'))
    write("temp2.svg", svg_doc(42, 42, d, b))


# --------------------------------------------------------------------------
# toggles (temp3 DUO, temp8 power): off in rows 0..43, on in rows 44..87
# --------------------------------------------------------------------------

def toggle_svg(name, icon, opaque):
    d, b = [], []
    d.append(blur("glow", 1.8))
    d.append(blur("glow2", 1.0))
    for state in (0, 1):
        oy = 44.0 * state
        cx, cy = 22.0, oy + 22.0
        d.append(rad("face%d" % state, cx, oy + 10, 22,
                     [(0, "#474c53" if state else "#3a3e44"), (0.6, "#2b2e33" if state else "#25282c"),
                      (1, "#1a1c1f")]))
        d.append(lin("bevel%d" % state, 0, oy + 4, 0, oy + 40,
                     [(0, "#7a818a" if state else "#5f656d"), (0.5, "#2c2f34"), (1, "#0e0f11")]))
        b.append(rect(0, oy, 44, 44, TRAY_COL))
        # LED ring
        if state:
            b.append(circle(cx, cy, 19.2, "none",
                            extra='stroke="%s" stroke-width="2.6" filter="url(#glow)" opacity="0.9"' % LED))
            b.append(circle(cx, cy, 19.2, "none",
                            extra='stroke="%s" stroke-width="1.6"' % LED))
            b.append(circle(cx, cy, 19.2, "none",
                            extra='stroke="%s" stroke-width="0.6" opacity="0.9"' % LED_HOT))
        else:
            b.append(circle(cx, cy, 19.2, "none", extra='stroke="#1c1e21" stroke-width="1.6"'))
        # button body
        b.append(circle(cx, cy, 16.5, "#060607"))
        b.append(circle(cx, cy, 16.0, "url(#bevel%d)" % state))
        b.append(circle(cx, cy, 14.8, "url(#face%d)" % state))
        # icon
        col = LED if state else "#7c838c"
        st = 'stroke="%s" stroke-width="2" stroke-linecap="%s" stroke-linejoin="round"'
        if icon == "power":
            arc = ("M%s,%s A7.2,7.2 0 1 0 %s,%s" % (
                fmt(cx - 4.6), fmt(cy - 4.6), fmt(cx + 4.6), fmt(cy - 4.6)))
            stem = "M%s,%s V%s" % (fmt(cx), fmt(cy - 9), fmt(cy - 1))
            dd = arc + " " + stem
            if state:
                b.append(path(dd, extra=(st % (LED, "round")).replace('stroke-width="2"', 'stroke-width="3"')
                              + ' filter="url(#glow2)" opacity="0.8"'))
            b.append(path(dd, extra=st % (col, "round")))
            if state:
                b.append(path(dd, extra='stroke="%s" stroke-width="0.7" '
                                        'stroke-linecap="round" opacity="0.9"' % LED_HOT))
        else:
            widths = {"D": 7, "U": 7, "O": 7, "*": 7}
            dd = tech_text("DUO", 11, cy - 5, 10, widths, 2, 2)
            if state:
                b.append(path(dd, extra=(st % (LED, "butt")).replace('stroke-width="2"', 'stroke-width="2.8"')
                              + ' filter="url(#glow2)" opacity="0.75"'))
            b.append(path(dd, extra=st % (col, "butt")))
        # glossy highlight
        b.append(path("M%s,%s A13,13 0 0 1 %s,%s" % (fmt(cx - 9.5), fmt(cy - 9.0),
                                                      fmt(cx + 9.5), fmt(cy - 9.0)),
                      extra='stroke="#ffffff" stroke-width="1" opacity="%s" '
                            'stroke-linecap="round"' % ("0.22" if state else "0.12")))
    write(name, svg_doc(44, 88, d, b))


# --------------------------------------------------------------------------
# fills temp4..6
# --------------------------------------------------------------------------

def make_fill(name, ramp):
    top, mid, bot = ramp
    d, b = [], []
    d.append(lin("ramp", 0, 55, 0, 343, [(0, top), (0.42, top), (0.62, mid), (0.9, bot), (1, bot)]))
    d.append(lin("shade", 0, 0, 260, 0, [(0, "#000", 0.34), (0.22, "#000", 0.08),
                                         (0.5, "#000", 0.0), (0.78, "#000", 0.08),
                                         (1, "#000", 0.34)]))
    d.append(lin("core", 0, 0, 260, 0, [(0.3, "#fff", 0.0), (0.5, "#fff", 0.16),
                                        (0.7, "#fff", 0.0)]))
    shape = [(0, 0), (260, 0), (260, 55), (177.5, 343), (82.5, 343), (0, 55)]
    d.append('<clipPath id="trap">%s</clipPath>' % poly(shape, "#fff"))
    b.append('<g clip-path="url(#trap)">')
    b.append(poly(shape, "url(#ramp)"))
    b.append(rect(0, 0, 260, 343, "url(#shade)"))
    b.append(rect(0, 0, 260, 343, "url(#core)"))
    b.append("</g>")
    write(name, svg_doc(260, 343, d, b))


# --------------------------------------------------------------------------
# temp7 decimal point, temp12 digit strip
# --------------------------------------------------------------------------

def lit_group(shapes, gid_blur):
    glow = "".join(s.replace('fill="X"', 'fill="%s"' % LED_DEEP) for s in shapes)
    body = "".join(s.replace('fill="X"', 'fill="url(#segcol)"') for s in shapes)
    return ('<g filter="url(#%s)" opacity="0.75">%s</g><g>%s</g>' % (gid_blur, glow, body))


def seg_defs(oy):
    return lin("segcol", 0, oy + 2, 0, oy + 29, [(0, "#ffd27a"), (0.5, LED), (1, "#ff9a22")])


def make_temp7():
    dx, dy, dw, dh = DOT_BOX
    d = [blur("sb", 1.1), seg_defs(0)]
    b = [lit_group([rect(dx, dy, dw, dh, "X", rx=0.8)], "sb")]
    write("temp7.svg", svg_doc(20, 31, d, b))


def make_temp12():
    d = [blur("sb", 1.1),
         lin("segcol", 0, 0, 0, 31, [(0, "#ffd27a"), (0.5, LED), (1, "#ff9a22")])]
    b = []
    for n in range(10):
        oy = 31 * n
        d.append('<clipPath id="cell%d">%s</clipPath>' % (n, rect(0, oy, 20, 31, "#fff")))
        segs = seg_polys(0, oy)
        shapes = [poly(segs[s], "X") for s in DIGIT_SEGS[n]]
        grad = "segcol%d" % n
        d.append(lin(grad, 0, oy + 2, 0, oy + 29, [(0, "#ffd27a"), (0.5, LED), (1, "#ff9a22")]))
        glow = "".join(s.replace('fill="X"', 'fill="%s"' % LED_DEEP) for s in shapes)
        body = "".join(s.replace('fill="X"', 'fill="url(#%s)"' % grad) for s in shapes)
        b.append('<g clip-path="url(#cell%d)"><g filter="url(#sb)" opacity="0.75">%s</g>%s</g>'
                 % (n, glow, body))
    # cell 10 (rows 310..340) stays empty
    write("temp12.svg", svg_doc(20, 341, d, b))


# --------------------------------------------------------------------------
# temp9 rod
# --------------------------------------------------------------------------

def make_temp9():
    x0, x1 = 172.0, 177.0
    d = [lin("rod", x0, 0, x1, 0, [(0, "#3a3e44"), (0.3, "#c9cfd6"), (0.5, "#f2f5f8"),
                                    (0.75, "#8c939b"), (1, "#2c2f34")]),
         lin("cap", 0, 0, 0, 8, [(0, "#9aa1a9"), (1, "#3a3e44")])]
    b = []
    b.append(rect(x0 - 1, 1, x1 - x0 + 2, 101, "#050506", rx=3, extra='opacity="0.85"'))
    b.append(rect(x0, 2, x1 - x0, 99, "url(#rod)", rx=2.5))
    # end eyes
    for y in (2.0, 93.0):
        b.append(rect(x0 - 2, y, x1 - x0 + 4, 8, "#060607", rx=2))
        b.append(rect(x0 - 1, y + 1, x1 - x0 + 2, 6, "url(#rod)", rx=1.5))
        b.append(rect(x0 - 1, y + 3.5, x1 - x0 + 2, 1, "#1a1c1f"))
    write("temp9.svg", svg_doc(350, 103, d, b))


# --------------------------------------------------------------------------
# temp10 headlamp glow
# --------------------------------------------------------------------------

def make_temp10():
    cy = LAMP_Y - 448.0
    d, b = [], []
    d.append(blur("b3", 3.0))
    d.append(blur("b1", 1.2))
    for side in (0, 1):
        hx = LAMP_L[0] if side == 0 else mirror(LAMP_L[0] + LAMP_L[2])
        hcx = hx + LAMP_L[2] / 2.0
        d.append(rad("halo%d" % side, hcx, cy, 70,
                     [(0, "#eaf4ff", 0.55), (0.35, "#bcdcff", 0.28), (0.7, "#8fbfff", 0.08),
                      (1, "#8fbfff", 0.0)], sx=1.0, sy=0.62))
        b.append(rect(hcx - 72, cy - 46, 144, 92, "url(#halo%d)" % side))
        # horizontal flare, kept short of the readout
        d.append(rad("flare%d" % side, hcx, cy, 60,
                     [(0, "#ffffff", 0.5), (0.6, "#cfe6ff", 0.15), (1, "#cfe6ff", 0.0)],
                     sx=1.0, sy=0.05))
        b.append(rect(hcx - 60, cy - 4, 120, 8, "url(#flare%d)" % side))
        for (ex, er) in ((LENS_MAIN_X, LENS_MAIN_R), (LENS_AUX_X, LENS_AUX_R)):
            cx = ex if side == 0 else mirror(ex)
            gid = "lens%d%d" % (side, int(er))
            d.append(rad(gid, cx, cy, er + 5,
                         [(0, "#ffffff", 1.0), (0.45, "#f4f9ff", 1.0), (0.7, "#d8ecff", 0.8),
                          (1, "#a8d0ff", 0.0)]))
            b.append(circle(cx, cy, er + 5, "url(#%s)" % gid))
            b.append(circle(cx, cy, er * 0.75, "#ffffff", extra='filter="url(#b1)"'))
        # lit day-light strip
        y = LAMP_L[1] + LAMP_L[3] - 6.5 - 448.0
        b.append(rect(hx + 9, y - 1.5, LAMP_L[2] - 18, 4.5, "#cfe6ff",
                      rx=2, extra='filter="url(#b3)" opacity="0.8"'))
        b.append(rect(hx + 11, y, LAMP_L[2] - 22, 1.5, "#ffffff", rx=0.75))
    write("temp10.svg", svg_doc(350, 129, d, b))


# --------------------------------------------------------------------------
# temp11 logo
# --------------------------------------------------------------------------

def make_temp11():
    d, b = [], []
    base_y = 38.0
    glyphs, end = logo_path("Brovanta", 0.0, 0.0, 6.6)
    skew = -12.0
    total = end
    x0 = 6.0
    tr = "translate(%s %s) skewX(%s)" % (fmt(x0), fmt(base_y), fmt(skew))
    d.append(lin("chromeL", 0, -23, 0, 2,
                 [(0, "#ffffff"), (0.38, "#dfe4ea"), (0.5, "#8e959e"), (0.56, "#6f767f"),
                  (0.75, "#c9d0d8"), (1, "#f4f7fa")]))
    d.append(blur("sh", 1.4))
    pen = 'fill="none" stroke-linecap="butt" stroke-linejoin="round"'
    b.append('<g transform="translate(0.8 1.8) %s" %s stroke="#000" stroke-width="5.2" '
             'opacity="0.85" filter="url(#sh)">%s</g>' % (tr, pen, glyphs))
    b.append('<g transform="%s" %s stroke="#0b0c0e" stroke-width="6">%s</g>' % (tr, pen, glyphs))
    b.append('<g transform="%s" %s stroke="url(#chromeL)" stroke-width="4">%s</g>'
             % (tr, pen, glyphs))
    # underline stripe, tapering at both ends, with an amber spark
    y = 45.0
    b.append(poly([(4, y), (20, y - 1), (150, y - 1), (182, y), (150, y + 1), (20, y + 1)],
                  "#0a0b0c", 'transform="translate(0 0.6)"'))
    d.append(lin("stripe", 4, 0, 182, 0, [(0, "#8b929a", 0.0), (0.15, "#b9c0c8"),
                                         (0.7, "#6d747c"), (1, "#6d747c", 0.0)]))
    b.append(poly([(4, y), (20, y - 1), (150, y - 1), (182, y), (150, y + 1), (20, y + 1)],
                  "url(#stripe)"))
    write("temp11.svg", svg_doc(186, 50, d, b))
    return total


# --------------------------------------------------------------------------
# temp13 louvre grille
# --------------------------------------------------------------------------

SLAT_PITCH = 15.0
SLAT_T = 6.0
SLAT_FIRST = 131.0


def slat_rows():
    ys = []
    y = SLAT_FIRST
    while y + SLAT_T <= WIN_BOT - 6:
        ys.append(y)
        y += SLAT_PITCH
    return ys


def make_temp13():
    OX, OY = 33.0, 82.0
    d, b = [], []
    # slat faces let a little of the fill glow through their lower half
    d.append(lin("slat", 0, 0, 0, SLAT_T, [(0, "#6e747c"), (0.17, "#4a4f56"), (0.45, "#2b2e33", 0.96),
                                            (1, "#111214", 0.8)]))
    d.append(lin("frame", 0, FRAME_TOP - OY, 0, FRAME_BOT - OY,
                 [(0, "#4a4f56"), (0.1, "#34383d"), (0.6, "#26292d"), (1, "#1a1c1f")]))
    d.append(blur("sh2", 2.0))
    d.append(blur("sh3", 3.0))
    ap = aperture_poly(-OX, -OY)
    fr = frame_poly(-OX, -OY)
    d.append('<clipPath id="apclip">%s</clipPath>' % poly(ap, "#fff"))
    # slats (each a small separate bar whose ends sit under the frame)
    b.append('<g clip-path="url(#apclip)">')
    for y in slat_rows():
        yy = y - OY
        b.append(rect(0, yy + SLAT_T - 1, 282, 4, "#000", extra='opacity="0.5" filter="url(#sh2)"'))
        b.append('<g transform="translate(0 %s)">%s%s</g>' % (
            fmt(yy), rect(0, 0, 282, SLAT_T, "url(#slat)"),
            rect(0, 0, 282, 1, "#8d949c", extra='opacity="0.8"')))
    # soft inner shadow of the frame onto the fill
    b.append('<path d="M%s Z M%s Z" fill="#000" fill-rule="evenodd" opacity="0.55" '
             'filter="url(#sh3)"/>' % (
                 " L".join("%s,%s" % (fmt(x), fmt(y)) for x, y in
                           [(-20, -20), (302, -20), (302, 420), (-20, 420)]),
                 " L".join("%s,%s" % (fmt(x), fmt(y)) for x, y in ap)))
    b.append("</g>")
    # frame ring
    ring = "M%s Z M%s Z" % (" L".join("%s,%s" % (fmt(x), fmt(y)) for x, y in fr),
                            " L".join("%s,%s" % (fmt(x), fmt(y)) for x, y in ap))
    b.append('<path d="%s" fill="#000" fill-rule="evenodd" opacity="0.55" '
             'transform="translate(0 2)" filter="url(#sh2)"/>' % ring)
    b.append('<path d="%s" fill="url(#frame)" fill-rule="evenodd"/>' % ring)
    # frame highlights: outer top edge and lit lower inner lip
    (a0, a1, a2, a3) = ap
    (f0, f1, f2, f3) = fr
    b.append(path("M%s,%s L%s,%s" % (fmt(f0[0] + 2), fmt(f0[1] + 0.5), fmt(f1[0] - 2), fmt(f1[1] + 0.5)),
                  extra='stroke="#8a919a" stroke-width="1"'))
    b.append(path("M%s,%s L%s,%s" % (fmt(a3[0]), fmt(a3[1] + 0.5), fmt(a2[0]), fmt(a2[1] + 0.5)),
                  extra='stroke="#6b727a" stroke-width="1"'))
    b.append(path("M%s,%s L%s,%s L%s,%s L%s,%s Z" % (
        fmt(a0[0]), fmt(a0[1]), fmt(a1[0]), fmt(a1[1]), fmt(a2[0]), fmt(a2[1]), fmt(a3[0]), fmt(a3[1])),
        extra='stroke="#060607" stroke-width="1"'))
    b.append(path("M%s,%s L%s,%s M%s,%s L%s,%s" % (
        fmt(f0[0] + 0.6), fmt(f0[1] + 1), fmt(f3[0] + 0.6), fmt(f3[1]),
        fmt(f1[0] - 0.6), fmt(f1[1] + 1), fmt(f2[0] - 0.6), fmt(f2[1])),
        extra='stroke="#50565e" stroke-width="1" opacity="0.7"'))
    # bolts on the frame
    for (bx, by) in ((f0[0] + 8, f0[1] + 5), (f1[0] - 8, f1[1] + 5),
                     (f3[0] + 10, f3[1] - 6), (f2[0] - 10, f2[1] - 6)):
        b.append(circle(bx, by, 2.2, "#0c0d0e"))
        b.append(circle(bx, by - 0.3, 1.5, "#6a7078"))
    write("temp13.svg", svg_doc(282, 388, d, b))


# --------------------------------------------------------------------------
# temp14 handle (bar centred on row 100)
# --------------------------------------------------------------------------

def make_temp14():
    d, b = [], []
    top, bot = 93.0, 108.0          # rows 93..107, centre row 100
    d.append(lin("bar", 0, top, 0, bot, [(0, "#5c626a"), (0.12, "#3a3e44"), (0.5, "#24272b"),
                                         (1, "#0f1012")]))
    d.append(lin("grip", 0, 92, 0, 109, [(0, "#6a7078"), (0.2, "#43484f"), (0.6, "#2a2d32"),
                                         (1, "#121315")]))
    d.append(lin("hub", 0, 88, 0, 113, [(0, "#7a818a"), (0.15, "#4a4f56"), (0.6, "#2c2f34"),
                                        (1, "#121315")]))
    d.append(lin("line", 0, 0, 350, 0, [(0, "#ffffff", 0.55), (0.08, "#ffffff", 0.95),
                                        (0.92, "#ffffff", 0.95), (1, "#ffffff", 0.55)]))
    d.append(blur("s3", 3.0))
    d.append(blur("s1", 1.0))
    # cast shadow below the bar
    b.append(rect(-10, bot - 2, 370, 6, "#000", extra='opacity="0.5" filter="url(#s3)"'))
    # bar
    b.append(rect(0, top - 1, 350, bot - top + 2, "#060607"))
    b.append(rect(0, top, 350, bot - top, "url(#bar)"))
    # light line on row 100 (the exact fill level), with a faint halo
    b.append(rect(0, 99, 350, 3, "#ffffff", extra='opacity="0.16"'))
    b.append(rect(0, 100, 350, 1, "url(#line)"))
    # slim end caps (kept low so the MAX label stays clear)
    for gx in (0.0, 343.0):
        b.append(rect(gx - 1, 91, 9, 19, "#060607", rx=2))
        b.append(rect(gx, 92, 7, 17, "url(#grip)", rx=1.5))
        b.append(rect(gx + 1, 100, 5, 1, "#ffffff", extra='opacity="0.9"'))
    # hub the rod slides through
    hx0, hx1 = CX - 13.0, CX + 14.0
    b.append(rect(hx0 - 1, 87, hx1 - hx0 + 2, 27, "#060607", rx=4))
    b.append(rect(hx0, 88, hx1 - hx0, 25, "url(#hub)", rx=3.5))
    b.append(rect(hx0 + 2, 88.5, hx1 - hx0 - 4, 1, "#a2a9b1", extra='opacity="0.7"'))
    b.append(rect(hx0 + 3, 100, hx1 - hx0 - 6, 1, "#ffffff", extra='opacity="0.9"'))
    for sx in (hx0 + 5, hx1 - 5):
        b.append(circle(sx, 94, 1.6, "#0b0c0d"))
        b.append(circle(sx, 93.8, 1.0, "#7e858d"))
        b.append(circle(sx, 107, 1.6, "#0b0c0d"))
        b.append(circle(sx, 106.8, 1.0, "#7e858d"))
    write("temp14.svg", svg_doc(350, 167, d, b))


def main():
    make_temp1()
    make_temp2()
    toggle_svg("temp3.svg", "duo", True)
    for i, r in enumerate(RAMPS):
        make_fill("temp%d.svg" % (4 + i), r)
    make_temp7()
    toggle_svg("temp8.svg", "power", True)
    make_temp9()
    make_temp10()
    make_temp11()
    make_temp12()
    make_temp13()
    make_temp14()


if __name__ == "__main__":
    main()
