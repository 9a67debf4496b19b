#!/usr/bin/env python3
"""Draws the program's icons and writes them as .ico files into resources/icons/.

Every picture is a list of layers: a signed distance function (negative inside the shape, in the
icon's design units) and a colour. Layers are composited with anti-aliased edges at each size the
icon is written in. The .ico images are BMP (DIB) images with 24-bit colour and a 1-bit AND mask,
which every icon loader reads: a pixel is opaque when the shapes cover enough of it, and the part
of an edge pixel the shapes do not cover is blended with the light grey of a toolbar face.

    python3 resources/draw_icons.py                 write resources/icons/*.ico
    python3 resources/draw_icons.py --sheet X.png   also draw every written icon, read back from
                                                    its .ico file, enlarged into one PNG
Only the Python standard library is used.
"""

import argparse
import math
import os
import struct
import zlib

ICON_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")

# Edge pixels are blended with this colour (the usual 3D face colour), since a 24-bit image with
# a mask has no partial transparency.
EDGE_BACKGROUND = (240, 240, 240)
# Coverage from which a pixel becomes opaque. Below one half, so that thin strokes keep their
# weight at 16 pixels; above a quarter, so that the light edge blend stays a faint fringe.
OPAQUE_FROM = 0.4


# ---------------------------------------------------------------------------------------------
# Signed distance functions. Each shape is a function of a point (x, y) in design units, with y
# growing downwards, giving the distance to the shape's outline: negative inside.


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Not an exact distance, but exact on the outline and close enough near it for the edges.
    k = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * k


def box(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return d


def segment(ax, ay, bx, by, width):
    """A stroke of the given width with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def d(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length2 if length2 else 0.0
        t = min(max(t, 0.0), 1.0)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2

    return d


def polyline(points, width):
    return union(*[segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)])


def polygon(points):
    n = len(points)

    def d(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[i - 1]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = min(max((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0), 1.0)
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -best if inside else best

    return d


def arc(cx, cy, r, start, sweep, width):
    """A round-ended stroke along a circle, from angle start (degrees, clockwise on screen from
    the positive x axis) through sweep degrees clockwise."""
    a0 = math.radians(start)
    span = math.radians(sweep)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0, a0 + span)]

    def d(x, y):
        t = (math.atan2(y - cy, x - cx) - a0) % (2 * math.pi)
        if t <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2

    return d


def arc_point(cx, cy, r, angle):
    a = math.radians(angle)
    return cx + r * math.cos(a), cy + r * math.sin(a)


def arrow_head(tip_x, tip_y, dir_x, dir_y, length, width):
    """A triangle with its point at the tip, pointing in the direction given."""
    n = math.hypot(dir_x, dir_y)
    ux, uy = dir_x / n, dir_y / n
    bx, by = tip_x - ux * length, tip_y - uy * length
    return polygon([(tip_x, tip_y), (bx - uy * width / 2, by + ux * width / 2),
                    (bx + uy * width / 2, by - ux * width / 2)])


def gear(cx, cy, r_body, r_hole, teeth, tooth_len, tooth_width):
    sector = 2 * math.pi / teeth
    body = circle(cx, cy, r_body)
    tooth = box(r_body - 1.0, -tooth_width / 2, r_body + tooth_len, tooth_width / 2, 0.4)

    def d(x, y):
        a = math.atan2(y - cy, x - cx)
        a = (a + sector / 2) % sector - sector / 2
        length = math.hypot(x - cx, y - cy)
        local = tooth(length * math.cos(a), length * math.sin(a))
        return max(min(body(x, y), local), r_hole - length)

    return d


def star(cx, cy, r_outer, r_inner, points, turn=-90.0):
    corners = []
    for i in range(points * 2):
        r = r_outer if i % 2 == 0 else r_inner
        corners.append(arc_point(cx, cy, r, turn + i * 180.0 / points))
    return polygon(corners)


def rotate(shape, cx, cy, angle):
    """The shape, drawn around the origin, turned clockwise by angle degrees about (cx, cy)."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return lambda x, y: shape((x - cx) * c + (y - cy) * s, -(x - cx) * s + (y - cy) * c)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def grow(shape, amount):
    return lambda x, y: shape(x, y) - amount


# ---------------------------------------------------------------------------------------------
# Colours: a fixed (r, g, b) or a function of the point giving one.


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def vertical(top, bottom, y0, y1):
    """A gradient from the top colour at y0 to the bottom colour at y1."""
    top, bottom = rgb(top), rgb(bottom)

    def colour(x, y):
        t = min(max((y - y0) / (y1 - y0), 0.0), 1.0)
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))

    return colour


def radial(inner, outer, cx, cy, r):
    inner, outer = rgb(inner), rgb(outer)

    def colour(x, y):
        t = min(math.hypot(x - cx, y - cy) / r, 1.0)
        return tuple(a + (b - a) * t for a, b in zip(inner, outer))

    return colour


def solid(colour):
    return rgb(colour) if isinstance(colour, str) else colour


def outlined(shape, fill, line, width=1.0):
    """The shape in the line colour with its inside, width units in, in the fill colour."""
    return [(shape, line), (grow(shape, -width), fill)]


# ---------------------------------------------------------------------------------------------
# Shared pictures, in a 24-unit design space.


def page(x0, y0, x1, y1, fold=4.0):
    """A sheet of paper with its top right corner folded down."""
    sheet = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    corner = polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)])
    layers = outlined(sheet, vertical("#ffffff", "#dde6f0", y0, y1), "#5a6b80")
    layers += outlined(grow(corner, 0.5), "#c9d5e3", "#5a6b80", 0.9)
    return layers


def text_lines(x0, x1, y0, count, gap=2.6):
    return [(segment(x0, y0 + i * gap, x1 - (i % 2) * 2.0, y0 + i * gap, 1.1), "#9fb3c8")
            for i in range(count)]


def badge(cx, cy, sign):
    """A round badge, usually over a lower corner: a green plus or a red cross."""
    if sign == "plus":
        ring, fill = "#1d6b1d", vertical("#6ad36a", "#239a23", cy - 5, cy + 5)
        mark = union(segment(cx - 2.6, cy, cx + 2.6, cy, 1.9),
                     segment(cx, cy - 2.6, cx, cy + 2.6, 1.9))
    else:
        ring, fill = "#8c1010", vertical("#f06a5a", "#c62020", cy - 5, cy + 5)
        mark = union(segment(cx - 2.0, cy - 2.0, cx + 2.0, cy + 2.0, 1.8),
                     segment(cx - 2.0, cy + 2.0, cx + 2.0, cy - 2.0, 1.8))
    return outlined(circle(cx, cy, 5.2), fill, ring) + [(mark, "#ffffff")]


def cylinder(x0, x1, top, bottom, rim, line=1.0, disks=3):
    """A stack of disks standing for the database file."""
    cx, rx = (x0 + x1) / 2, (x1 - x0) / 2
    body = union(box(x0, top, x1, bottom), ellipse(cx, bottom, rx, rim), ellipse(cx, top, rx, rim))
    layers = outlined(body, vertical("#5b9be6", "#1f5aa8", top, bottom + rim), "#163f78", line)
    for i in range(1, disks):
        y = top + i * (bottom - top) / disks
        # The lower rim of the disk above: a thin crescent below the line y.
        crescent = subtract(ellipse(cx, y, rx - 0.7, rim), ellipse(cx, y - 1.0, rx - 0.7, rim))
        band = intersect(crescent, box(x0, y, x1, y + rim + 1))
        layers.append((band, "#163f78"))
    lid = vertical("#c4dcfa", "#8bb8ef", top - rim, top + rim)
    layers += outlined(ellipse(cx, top, rx, rim), lid, "#163f78", line)
    return layers


def floppy(x0, y0, x1, y1):
    w = x1 - x0
    body = polygon([(x0, y0), (x1 - 3.0, y0), (x1, y0 + 3.0), (x1, y1), (x0, y1)])
    layers = outlined(grow(body, 0.6), vertical("#4d86d6", "#1c4d96", y0, y1), "#10305f")
    shutter = box(x0 + w * 0.25, y0, x0 + w * 0.72, y0 + (y1 - y0) * 0.33, 0.4)
    layers += outlined(shutter, vertical("#e8edf2", "#b7c2cd", y0, y0 + 6), "#4b5a6a", 0.8)
    slot = box(x0 + w * 0.52, y0 + 1.2, x0 + w * 0.64, y0 + (y1 - y0) * 0.33 - 1.2)
    layers.append((slot, "#1c4d96"))
    label = box(x0 + 2.2, y0 + (y1 - y0) * 0.5, x1 - 2.2, y1 + 0.4, 0.6)
    layers += outlined(label, "#ffffff", "#10305f", 0.8)
    layers += [(segment(x0 + 4.2, y, x1 - 4.2, y, 0.9), "#9fb3c8")
               for y in (y0 + (y1 - y0) * 0.67, y0 + (y1 - y0) * 0.82)]
    return layers


def speaker():
    cone = polygon([(3.0, 9.0), (7.5, 9.0), (13.0, 4.0), (13.0, 20.0), (7.5, 15.0), (3.0, 15.0)])
    return outlined(grow(cone, 0.4), vertical("#8a96a3", "#3d4753", 4, 20), "#1f262e")


# ---------------------------------------------------------------------------------------------
# The icons. Each returns its layers in the design space the table below gives it.


def draw_logo(size):
    # A stack of disks with a quill across it, in a 48-unit space. Below 32 pixels the outlines
    # stay one pixel wide and the small details are left out, so that the picture stays clear.
    pixel = 48.0 / size
    small = size < 32
    disks = cylinder(3.0, 19.0, 7.0, 19.5, 3.0, max(1.0, pixel / 2), 2 if small else 3)
    layers = scaled(disks, 2.0)
    # The feather: a curved blade along the line from the lower left to the upper right.
    blade = intersect(circle(47.0, 33.0, 30.0), circle(19.0, 8.0, 27.0))
    layers += outlined(grow(blade, 0.5), vertical("#fffdf4", "#e9dcb4", 2, 40), "#5c4a24",
                       max(1.6, pixel))
    layers.append((polyline([(13.5, 44.5), (21.0, 33.0), (40.0, 6.0)], max(1.5, 0.8 * pixel)),
                   "#5c4a24"))
    if not small:
        for t in (0.35, 0.55, 0.75):
            x, y = 21.0 + (40.0 - 21.0) * t, 33.0 + (6.0 - 33.0) * t
            layers.append((segment(x, y, x + 4.5, y + 1.4, 0.9), "#b59b5e"))
    layers.append((segment(12.5, 46.0, 16.0, 40.5, max(2.6, 1.2 * pixel)), "#2b2113"))
    return layers


def scaled(layers, k):
    """The layers drawn k times larger."""
    def shape(s):
        return lambda x, y: s(x / k, y / k) * k

    def colour(c):
        return (lambda x, y: c(x / k, y / k)) if callable(c) else c

    return [(shape(s), colour(c)) for s, c in layers]


def draw_xbackup():
    # Two sheets: the original and its copy in front of it, with a green arrow between them.
    layers = page(2.5, 1.5, 14.5, 16.5, 3.5) + text_lines(4.5, 11.0, 7.0, 3)
    layers += page(8.5, 6.5, 21.5, 22.5, 3.5) + text_lines(10.5, 18.0, 12.5, 4)
    layers.append((polyline([(5.5, 17.0), (5.5, 20.0), (9.0, 20.0)], 2.2), "#2e9a2e"))
    layers.append((arrow_head(13.0, 20.0, 1, 0, 4.5, 5.4), "#2e9a2e"))
    return layers


def draw_xfont():
    # A capital A with a coloured bar beneath it.
    a = union(polyline([(4.5, 18.0), (12.0, 2.5), (19.5, 18.0)], 3.2),
              segment(8.0, 12.8, 16.0, 12.8, 2.6))
    layers = [(grow(a, 0.8), "#ffffff"), (a, vertical("#3066c0", "#173a7a", 2, 18))]
    layers += outlined(box(3.0, 19.5, 21.0, 22.5, 0.8), "#d8322a", "#8c1010", 0.7)
    return layers


def draw_xdelete():
    # A red cross.
    cross = union(segment(5.0, 5.0, 19.0, 19.0, 4.2), segment(5.0, 19.0, 19.0, 5.0, 4.2))
    return outlined(grow(cross, 0.9), vertical("#f36b5c", "#b81a1a", 3, 21), "#7a0c0c", 1.1)


def draw_xsettings():
    # Two gears of different sizes.
    big = gear(9.5, 9.5, 5.6, 2.1, 8, 2.2, 2.6)
    small = gear(17.0, 17.0, 3.6, 1.4, 6, 1.9, 2.2)
    layers = outlined(grow(big, 0.4), vertical("#b9c3cd", "#6b7885", 2, 18), "#2f3944")
    layers += outlined(grow(small, 0.4), vertical("#f1c453", "#c48a12", 11, 23), "#6b4a07")
    return layers


def draw_xhelp():
    # A white question mark in a blue disc.
    disc = radial("#6fb0ff", "#1a5ec2", 9.0, 8.0, 13.0)
    layers = outlined(circle(12.0, 12.0, 10.5), disc, "#0f3b80", 1.0)
    hook = union(arc(12.0, 9.0, 3.6, 180.0, 225.0, 2.8),
                 segment(*arc_point(12.0, 9.0, 3.6, 45.0), 12.0, 13.6, 2.8),
                 segment(12.0, 13.6, 12.0, 14.4, 2.8))
    layers.append((hook, "#ffffff"))
    layers.append((circle(12.0, 18.2, 1.75), "#ffffff"))
    return layers


def draw_xsave():
    # A floppy disk.
    return floppy(2.5, 2.5, 21.5, 21.5)


def draw_xadd():
    # A sheet of paper with a green plus.
    return page(3.0, 1.5, 17.5, 21.0) + text_lines(5.5, 14.0, 8.0, 4) + badge(17.0, 17.5, "plus")


def draw_xdeleteoriginal():
    # A sheet of paper with a red cross: the original is removed after storing.
    return page(3.0, 1.5, 17.5, 21.0) + text_lines(5.5, 14.0, 8.0, 4) + badge(17.0, 17.5, "cross")


def draw_xdeleteonrestore():
    # The database with a red cross: its copy is removed after restoring.
    return cylinder(2.5, 17.5, 5.0, 17.5, 2.6) + badge(17.0, 17.5, "cross")


def draw_xrecycle():
    # Three arrows chasing each other round a triangle, each bent round one corner.
    corners = [(12.0, 3.2), (21.0, 19.2), (3.0, 19.2)]
    layers = []
    for i in range(3):
        a, b, c = corners[i - 1], corners[i], corners[(i + 1) % 3]

        def along(p, q, t):
            return p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t

        tip = along(b, c, 0.42)
        shape = union(polyline([along(a, b, 0.62), b, along(b, c, 0.2)], 2.6),
                      arrow_head(tip[0], tip[1], c[0] - b[0], c[1] - b[1], 4.6, 6.4))
        layers += outlined(grow(shape, 0.7), vertical("#5fd05f", "#1f8a1f", 2, 22), "#0f4f0f", 0.8)
    return layers


def draw_xsilent():
    # A loudspeaker with a red cross where its sound would be.
    cross = union(segment(15.5, 8.5, 21.5, 15.5, 2.4), segment(15.5, 15.5, 21.5, 8.5, 2.4))
    return speaker() + outlined(grow(cross, 0.6), "#d8322a", "#7a0c0c", 0.7)


def draw_xundelete():
    # A curved arrow turning back: undo.
    cx, cy, r = 13.0, 13.5, 5.8
    curve = union(arc(cx, cy, r, -90.0, 180.0, 3.2), segment(8.5, cy - r, cx, cy - r, 3.2),
                  segment(cx, cy + r, 6.0, cy + r, 3.2))
    head = arrow_head(2.0, cy - r, -1, 0, 6.8, 9.0)
    fill = vertical("#6fb6ff", "#1a5ec2", 2, 21)
    return outlined(grow(union(curve, head), 0.7), fill, "#0f3b80", 0.9)


def draw_xviewdeleted():
    # An eye.
    lens = intersect(circle(12.0, 5.7, 12.0), circle(12.0, 18.3, 12.0))
    layers = outlined(grow(lens, 0.5), "#ffffff", "#1f262e", 1.2)
    layers += outlined(intersect(circle(12.0, 12.0, 4.7), grow(lens, -0.7)),
                       radial("#7cc4ff", "#1f62b8", 11.0, 11.0, 5.0), "#123f7a", 0.7)
    layers.append((circle(12.0, 12.0, 2.0), "#0b0f14"))
    layers.append((circle(10.6, 10.6, 0.9), "#ffffff"))
    return layers


def draw_xbomb():
    # A round bomb with a lit fuse.
    layers = [(rotate(box(-2.2, -2.0, 2.2, 2.0, 0.6), 14.0, 8.6, 45.0), "#20252b")]
    shine = radial("#6a7480", "#0d1014", 7.5, 11.5, 9.0)
    layers += outlined(circle(10.0, 14.5, 7.5), shine, "#05070a", 0.8)
    layers.append((ellipse(7.4, 11.6, 1.9, 1.2), "#c7ced6"))
    layers.append((arc(19.5, 8.5, 3.6, 150.0, 100.0, 1.3), "#8a5a2b"))
    layers.append((star(19.6, 4.4, 3.6, 1.4, 6), "#ff9a1a"))
    layers.append((star(19.6, 4.4, 2.0, 0.8, 6, -60.0), "#ffe94a"))
    return layers


def draw_xsearch():
    # A magnifying glass.
    layers = [(segment(14.5, 14.5, 21.0, 21.0, 4.4), "#3a2a18"),
              (segment(14.5, 14.5, 21.0, 21.0, 2.6), vertical("#b0773b", "#6b4216", 14, 21))]
    layers.append((circle(9.8, 9.8, 6.0), radial("#f2fbff", "#a9d4f2", 8.0, 8.0, 7.0)))
    rim = subtract(circle(9.8, 9.8, 7.6), circle(9.8, 9.8, 5.6))
    layers.append((rim, vertical("#8b97a4", "#3a4450", 2, 18)))
    layers.append((arc(9.8, 9.8, 3.8, 190.0, 70.0, 1.2), "#ffffff"))
    return layers


def draw_xactions():
    # A lightning bolt.
    bolt = polygon([(14.5, 1.5), (4.5, 13.5), (11.0, 13.5), (8.5, 22.5), (19.5, 9.5), (13.0, 9.5),
                    (16.5, 1.5)])
    return outlined(grow(bolt, 0.5), vertical("#fff06a", "#f2a10f", 1, 23), "#8a5200", 1.0)


def sort_arrow(up):
    # A small grey triangle, in a 16-unit space.
    if up:
        points = [(8.0, 4.5), (13.0, 11.0), (3.0, 11.0)]
    else:
        points = [(3.0, 5.0), (13.0, 5.0), (8.0, 11.5)]
    fill = vertical("#9aa4ae", "#5c6670", 4, 12)
    return outlined(grow(polygon(points), 0.3), fill, "#3c4650", 0.9)


def any_size(draw):
    """A picture drawn the same way at every size."""
    return lambda size: draw()


# The toolbar icons and the sort arrows at 100%, 150% and 200% of their size at 96 DPI: the
# program loads the one that matches its window's DPI. Each size is drawn from the shapes, not
# resampled from a smaller image.
TOOLBAR_SIZES = [24, 36, 48]
ARROW_SIZES = [16, 24, 32]

# name, design size, the layers at a pixel size, the pixel sizes written
ICONS = [
    ("logo", 48, draw_logo, [48, 32, 24, 16]),
    ("xbackup", 24, any_size(draw_xbackup), TOOLBAR_SIZES),
    ("xfont", 24, any_size(draw_xfont), TOOLBAR_SIZES),
    ("xdelete", 24, any_size(draw_xdelete), TOOLBAR_SIZES),
    ("xsettings", 24, any_size(draw_xsettings), TOOLBAR_SIZES),
    ("xhelp", 24, any_size(draw_xhelp), TOOLBAR_SIZES),
    ("xsave", 24, any_size(draw_xsave), TOOLBAR_SIZES),
    ("xadd", 24, any_size(draw_xadd), TOOLBAR_SIZES),
    ("xdeleteoriginal", 24, any_size(draw_xdeleteoriginal), TOOLBAR_SIZES),
    ("xdeleteonrestore", 24, any_size(draw_xdeleteonrestore), TOOLBAR_SIZES),
    ("xrecycle", 24, any_size(draw_xrecycle), TOOLBAR_SIZES),
    ("xsilent", 24, any_size(draw_xsilent), TOOLBAR_SIZES),
    ("xundelete", 24, any_size(draw_xundelete), TOOLBAR_SIZES),
    ("xviewdeleted", 24, any_size(draw_xviewdeleted), TOOLBAR_SIZES),
    ("xbomb", 24, any_size(draw_xbomb), TOOLBAR_SIZES),
    ("xsearch", 24, any_size(draw_xsearch), TOOLBAR_SIZES),
    ("xactions", 24, any_size(draw_xactions), TOOLBAR_SIZES),
    ("xsortup", 16, any_size(lambda: sort_arrow(True)), ARROW_SIZES),
    ("xsortdown", 16, any_size(lambda: sort_arrow(False)), ARROW_SIZES),
]


# ---------------------------------------------------------------------------------------------
# Rendering and the file formats.


def render(layers, design, size):
    """Composites the layers at size x size pixels; returns rows of (r, g, b, coverage)."""
    scale = size / design
    # At small sizes the edges are drawn slightly sharper, so that details do not wash out.
    soften = 1.0 if size >= 24 else 0.85
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            x, y = (i + 0.5) / scale, (j + 0.5) / scale
            r = g = b = a = 0.0
            for shape, colour in layers:
                cover = min(max(0.5 - shape(x, y) * scale / soften, 0.0), 1.0)
                if cover <= 0.0:
                    continue
                c = colour(x, y) if callable(colour) else solid(colour)
                r, g, b = (r * (1 - cover) + c[0] * cover, g * (1 - cover) + c[1] * cover,
                           b * (1 - cover) + c[2] * cover)
                a = a + cover * (1 - a)
            # r, g, b hold colour over nothing (premultiplied); undo that for the pixel's colour.
            row.append((r / a, g / a, b / a, a) if a > 0 else (0.0, 0.0, 0.0, 0.0))
        rows.append(row)
    return rows


def to_masked(rows):
    """Turns coverage into the 24-bit colour and AND mask of an icon image: top-down rows of
    (r, g, b) or None for a transparent pixel."""
    out = []
    for row in rows:
        line = []
        for r, g, b, a in row:
            if a < OPAQUE_FROM:
                line.append(None)
                continue
            blend = [c * a + bg * (1 - a) for c, bg in zip((r, g, b), EDGE_BACKGROUND)]
            line.append(tuple(int(round(min(max(v, 0.0), 255.0))) for v in blend))
        out.append(line)
    return out


def dib(pixels):
    """An icon image: BITMAPINFOHEADER (height doubled for the mask), 24-bit colour rows and the
    1-bit AND mask, both bottom-up with rows padded to four bytes."""
    size = len(pixels)
    colour_row = (size * 3 + 3) // 4 * 4
    mask_row = ((size + 31) // 32) * 4
    colour = bytearray()
    mask = bytearray()
    for line in reversed(pixels):
        row = bytearray()
        bits = bytearray(mask_row)
        for i, p in enumerate(line):
            # A transparent pixel keeps black colour bits, so that XOR leaves the screen as it is.
            b, g, r = (0, 0, 0) if p is None else (p[2], p[1], p[0])
            row += bytes((b, g, r))
            if p is None:
                bits[i // 8] |= 0x80 >> (i % 8)
        row += bytes(colour_row - len(row))
        colour += row
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 24, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico(images):
    """An .ico file: ICONDIR, one ICONDIRENTRY per image, then the images."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for pixels in images:
        body = dib(pixels)
        size = len(pixels)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 24, len(body), offset)
        offset += len(body)
        data += body
    return out + data


def read_ico(path):
    """Reads back the images of one of our .ico files: top-down rows of (r, g, b) or None."""
    with open(path, "rb") as f:
        blob = f.read()
    _, _, count = struct.unpack_from("<HHH", blob, 0)
    images = []
    for n in range(count):
        _, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", blob, 6 + 16 * n)
        _, width, height, _, bits = struct.unpack_from("<IiiHH", blob, offset)
        assert bits == 24 and height == 2 * width
        colour_row = (width * 3 + 3) // 4 * 4
        mask_row = ((width + 31) // 32) * 4
        colour_at = offset + 40
        mask_at = colour_at + colour_row * width
        rows = []
        for j in range(width - 1, -1, -1):
            line = []
            for i in range(width):
                masked = blob[mask_at + j * mask_row + i // 8] & (0x80 >> (i % 8))
                at = colour_at + j * colour_row + i * 3
                b, g, r = blob[at:at + 3]
                line.append(None if masked else (r, g, b))
            rows.append(line)
        images.append(rows)
    return images


def write_png(path, rows):
    """Writes rows of (r, g, b) as an 8-bit RGB PNG."""
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def contact_sheet(path, cell=192):
    """Every image of every written icon, read back from its file: enlarged to the cell size on
    the toolbar grey, and below that at its actual size on toolbar grey, white and dark."""
    backgrounds = [(240, 240, 240), (255, 255, 255), (48, 52, 58)]
    entries = [image for name, _, _, _ in ICONS
               for image in read_ico(os.path.join(ICON_DIR, name + ".ico"))]
    columns = 6
    pitch_x, pitch_y = cell + 8, cell + 48 + 16
    width = columns * pitch_x + 8
    height = (len(entries) + columns - 1) // columns * pitch_y + 8
    canvas = [[(128, 128, 128)] * width for _ in range(height)]

    def put(image, x0, y0, zoom, bg):
        for j, line in enumerate(image):
            for i, p in enumerate(line):
                for y in range(zoom):
                    for x in range(zoom):
                        canvas[y0 + j * zoom + y][x0 + i * zoom + x] = p or bg

    for n, image in enumerate(entries):
        x0, y0 = 8 + n % columns * pitch_x, 8 + n // columns * pitch_y
        size = len(image)
        put(image, x0, y0, cell // size, backgrounds[0])
        for k, bg in enumerate(backgrounds):
            for y in range(48):
                for x in range(56):
                    canvas[y0 + cell + 8 + y][x0 + k * 64 + x] = bg
            put(image, x0 + k * 64 + 4, y0 + cell + 8 + (48 - size) // 2, 1, bg)
    write_png(path, canvas)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sheet", help="also write an enlarged picture of every icon to this PNG")
    args = parser.parse_args()
    os.makedirs(ICON_DIR, exist_ok=True)
    for name, design, draw, sizes in ICONS:
        images = [to_masked(render(draw(size), design, size)) for size in sizes]
        with open(os.path.join(ICON_DIR, name + ".ico"), "wb") as f:
            f.write(ico(images))
    if args.sheet:
        contact_sheet(args.sheet)


if __name__ == "__main__":
    main()
