#!/usr/bin/python3
"""Draws the page's decorative plate: a natural-history engraving of flies, 634 x 868 RGBA.

Every specimen is built from a few primitives and shaded the way an engraver works: forms are
modelled by parallel hatching that follows the body and thickens in the shade, cross-hatching
for the darkest parts, stippling for the compound eyes and the wing membranes, and a firm
contour. Ink is drawn at twice the size and reduced, so the lines stay fine. The paper is left
transparent: the page lays the plate over its own paper colour. The file holds the plate as the
page shows it, toned like an old print and faint, so the page draws it as it is: as a CSS filter
and opacity, both were worked out again at every repaint of the visual band that lies over the
plate, thirty times a second while a note plays. A fixed seed makes the file reproducible byte
for byte.

    make-plate.py OUTPUT_PNG LABEL_FONT_TTF
"""

import math
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 634, 868
SCALE = 2  # drawn at twice the size, then reduced with a box filter
INK_RGB = (40, 29, 20)
OPACITY = 0.16
LIGHT = np.array([-0.55, -0.65, 0.52])
LIGHT = LIGHT / np.linalg.norm(LIGHT)


class Plate:
    def __init__(self, seed):
        self.w, self.h = WIDTH * SCALE, HEIGHT * SCALE
        self.ink = np.zeros((self.h, self.w), np.float32)
        self.rng = np.random.default_rng(seed)

    # ---- primitives --------------------------------------------------------------------------
    def window(self, x0, y0, x1, y1):
        """Clipped pixel window and its pixel-centre coordinates."""
        ix0, iy0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        ix1, iy1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        if ix1 <= ix0 or iy1 <= iy0:
            return None
        ys, xs = np.mgrid[iy0:iy1, ix0:ix1].astype(np.float32)
        return (slice(iy0, iy1), slice(ix0, ix1)), xs + 0.5, ys + 0.5

    def stroke(self, points, w0, w1=None, strength=1.0):
        """A polyline whose width tapers from w0 to w1, with a soft (anti-aliased) edge."""
        w1 = w0 if w1 is None else w1
        pts = np.asarray(points, np.float32)
        lengths = np.r_[0, np.cumsum(np.hypot(*np.diff(pts, axis=0).T))]
        total = max(lengths[-1], 1e-6)
        for i in range(len(pts) - 1):
            (ax, ay), (bx, by) = pts[i], pts[i + 1]
            wa = w0 + (w1 - w0) * lengths[i] / total
            wb = w0 + (w1 - w0) * lengths[i + 1] / total
            r = max(wa, wb) / 2 + 1
            win = self.window(min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)
            if win is None:
                continue
            sl, xs, ys = win
            dx, dy = bx - ax, by - ay
            seg = max(dx * dx + dy * dy, 1e-6)
            t = np.clip(((xs - ax) * dx + (ys - ay) * dy) / seg, 0, 1)
            dist = np.hypot(xs - (ax + t * dx), ys - (ay + t * dy))
            half = (wa + (wb - wa) * t) / 2
            cover = np.clip(half - dist + 0.5, 0, 1) * strength
            self.ink[sl] = np.maximum(self.ink[sl], cover)

    def dot(self, x, y, r, strength=1.0):
        win = self.window(x - r - 1, y - r - 1, x + r + 1, y + r + 1)
        if win is not None:
            sl, xs, ys = win
            cover = np.clip(r - np.hypot(xs - x, ys - y) + 0.5, 0, 1) * strength
            self.ink[sl] = np.maximum(self.ink[sl], cover)

    def contour(self, mask, sl, width=2):
        """Firm outline along the inside of a mask."""
        inner = mask.copy()
        for _ in range(width):
            shrunk = inner.copy()
            shrunk[1:, :] &= inner[:-1, :]
            shrunk[:-1, :] &= inner[1:, :]
            shrunk[:, 1:] &= inner[:, :-1]
            shrunk[:, :-1] &= inner[:, 1:]
            inner = shrunk
        edge = mask & ~inner
        self.ink[sl] = np.maximum(self.ink[sl], edge.astype(np.float32))

    # ---- modelled forms ------------------------------------------------------------------------
    def ellipse(self, frame, cx, cy, a, b, reach=1.0, taper=0.0):
        """Pixels around an ellipse of the specimen's frame, in its normalised axes (u across,
        v along; inside where u^2 + v^2 <= 1), with how much each faces away from the light."""
        gx, gy = frame.to_global(cx, cy)
        A, B = a * frame.s, b * frame.s
        r = max(A, B) * reach + 2
        win = self.window(gx - r, gy - r, gx + r, gy + r)
        if win is None:
            return None
        sl, xs, ys = win
        u, v = frame.to_local_axes(xs - gx, ys - gy)
        u, v = u / A, v / B
        u = u / np.maximum(1 + taper * v, 0.2)  # a pear shape: wider towards +v when taper > 0
        rr = u * u + v * v
        z = np.sqrt(np.clip(1 - rr, 0, 1))
        nx, ny = frame.local_dir_to_global(u, v)
        shade = 1 - np.clip(nx * LIGHT[0] + ny * LIGHT[1] + z * LIGHT[2], 0, 1)
        return sl, u, v, rr, shade

    def body(self, frame, cx, cy, a, b, tone=0.45, bands=None, cross=0.72, spacing=7.0,
             curve=0.35, hair=0, taper=0.0):
        """An ellipsoidal body part in the specimen's frame (a across, b along its axis).

        Hatching runs across the axis and bends with the surface; `bands` lists (start, end,
        extra tone) along the axis for the segments and stripes of an abdomen.
        """
        field = self.ellipse(frame, cx, cy, a, b, reach=1.05, taper=taper)
        if field is None:
            return
        sl, u, v, rr, shade = field
        A, B = a * frame.s, b * frame.s
        mask = rr <= 1
        if not mask.any():
            return
        value = np.clip(tone * 0.55 + shade * 0.75 - 0.25, 0, 1)
        if bands:
            for start, end, extra in bands:
                inside = (v >= start) & (v < end)
                value = np.where(inside, np.clip(value + extra, 0, 1), value)
        # Hatching across the axis, bowed by the surface; the line thickens with the shade.
        phase = (v * B + curve * B * (u * u)) / spacing
        frac = phase - np.floor(phase)
        hatch = (np.abs(frac - 0.5) * 2 > 1 - value * 0.95).astype(np.float32)
        # Cross-hatching in the deep shade, at an angle to the first set.
        phase2 = (0.72 * u * A + 0.69 * v * B) / (spacing * 0.9)
        frac2 = phase2 - np.floor(phase2)
        deep = np.clip((value - cross) / (1 - cross + 1e-6), 0, 1)
        hatch = np.maximum(hatch, (np.abs(frac2 - 0.5) * 2 > 1 - deep * 0.8).astype(np.float32))
        # A highlight left as bare paper.
        hatch[shade < 0.12] = 0
        region = self.ink[sl]
        self.ink[sl] = np.where(mask, hatch, region)
        self.contour(mask, sl, width=2)
        for _ in range(hair):
            t = self.rng.uniform(0, 2 * math.pi)
            ex, ey = math.cos(t) * a * 0.98, math.sin(t) * b * 0.98
            length = self.rng.uniform(0.18, 0.42) * min(a, b)
            ox, oy = math.cos(t) * length, math.sin(t) * length
            self.stroke([frame.to_global(cx + ex, cy + ey),
                         frame.to_global(cx + ex + ox, cy + ey + oy * 1.2)], 1.6, 0.6)

    def eye(self, frame, cx, cy, a, b):
        """A compound eye: dense stippling, darker away from the light, with a contour."""
        field = self.ellipse(frame, cx, cy, a, b)
        if field is None:
            return
        sl, u, v, rr, shade = field
        mask = rr <= 1
        noise = self.rng.random(mask.shape, dtype=np.float32)
        stipple = (noise < 0.18 + 0.62 * shade).astype(np.float32)
        self.ink[sl] = np.where(mask, stipple, self.ink[sl])
        self.contour(mask, sl, width=2)

    def wing(self, frame, bx, by, length, width, angle, veins=6, smoky=0.0):
        """A membranous wing from its base: contour, costal edge, veins and light stipple."""
        wf = frame.child(bx, by, angle)
        L, W = length * frame.s, width * frame.s
        gx, gy = wf.to_global(0, 0)
        r = L + W + 4
        win = self.window(gx - r, gy - r, gx + r, gy + r)
        if win is None:
            return
        sl, xs, ys = win
        u, v = wf.to_local_axes(xs - gx, ys - gy)  # v along the wing, u across it
        p = v / L
        half = W * np.clip(np.sin(np.pi * np.clip(p, 0, 1) ** 0.8), 0, 1) ** 0.75
        offset = W * 0.28 * np.sin(np.pi * np.clip(p, 0, 1))
        mask = (p > 0) & (p < 1) & (np.abs(u - offset) < half)
        noise = self.rng.random(mask.shape, dtype=np.float32)
        density = 0.018 + smoky * 0.12 + 0.05 * np.clip((u - offset) / (W + 1e-6), 0, 1)
        stipple = (noise < density).astype(np.float32) * 0.8
        self.ink[sl] = np.where(mask, np.maximum(stipple, self.ink[sl] * 0.55), self.ink[sl])
        self.contour(mask, sl, width=1)
        # The leading (costal) edge: a heavier vein along one side.
        steps = np.linspace(0.0, 0.97, 40)
        edge = [wf.to_global_px(-(W * np.sin(np.pi * s ** 0.8) ** 0.75) + W * 0.28 * np.sin(np.pi * s) + 1.5,
                                s * L) for s in steps]
        self.stroke(edge, 3.0, 1.2)
        # Longitudinal veins fanning from the base, with two cross-veins.
        ends = np.linspace(-0.85, 0.85, veins)
        vein_paths = []
        for k, e in enumerate(ends):
            reach = 0.93 - 0.06 * abs(e)
            path = []
            for s in np.linspace(0.03, reach, 26):
                bend = e * (s ** 0.9) + 0.12 * math.sin(math.pi * s) * (k % 2 - 0.5)
                hw = W * math.sin(math.pi * s ** 0.8) ** 0.75
                path.append(wf.to_global_px(W * 0.28 * math.sin(math.pi * s) + bend * hw * 0.92, s * L))
            vein_paths.append(path)
            self.stroke(path, 2.0, 0.9)
        for at in (0.38, 0.58):
            for k in range(1, veins - 2, 2):
                i = int(at * 25)
                self.stroke([vein_paths[k][i], vein_paths[k + 1][i + 1]], 1.4, 1.4)

    def leg(self, frame, joints, w0=4.0, hairs=4):
        """A jointed leg through points of the specimen's frame, thinning to the tarsus."""
        pts = [frame.to_global(x, y) for x, y in joints]
        unit = frame.s / 100  # leg widths are given for a specimen of 100 px per unit
        self.stroke(pts, w0 * unit, max(1.2, w0 * unit / 3.5))
        for (x0, y0), (x1, y1) in zip(pts[1:-1], pts[2:]):
            for _ in range(hairs):
                t = self.rng.uniform(0.1, 0.9)
                px, py = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
                nx, ny = -(y1 - y0), x1 - x0
                norm = math.hypot(nx, ny) or 1
                side = 1 if self.rng.random() < 0.5 else -1
                ln = self.rng.uniform(3, 7)
                self.stroke([(px, py), (px + side * nx / norm * ln + (x1 - x0) / norm * ln * 0.6,
                                        py + side * ny / norm * ln + (y1 - y0) / norm * ln * 0.6)], 1.1, 0.5)
        for x, y in pts[1:-1]:
            self.dot(x, y, w0 * unit * 0.62)


class Frame:
    """A specimen's own coordinates: origin at the thorax, +y towards the tail, unit = s pixels."""

    def __init__(self, x, y, angle_deg, s):
        self.x, self.y, self.s = x, y, s
        self.c, self.n = math.cos(math.radians(angle_deg)), math.sin(math.radians(angle_deg))

    def to_global(self, lx, ly):
        return (self.x + (lx * self.c - ly * self.n) * self.s, self.y + (lx * self.n + ly * self.c) * self.s)

    def to_global_px(self, lx, ly):
        """As to_global, for offsets already in pixels."""
        return (self.x + lx * self.c - ly * self.n, self.y + lx * self.n + ly * self.c)

    def to_local_axes(self, dx, dy):
        return dx * self.c + dy * self.n, -dx * self.n + dy * self.c

    def local_dir_to_global(self, u, v):
        return u * self.c - v * self.n, u * self.n + v * self.c

    def child(self, lx, ly, angle_deg):
        gx, gy = self.to_global(lx, ly)
        f = Frame(gx, gy, 0, self.s)
        a = math.atan2(self.n, self.c) + math.radians(angle_deg)
        f.c, f.n = math.cos(a), math.sin(a)
        return f


def fly(plate, x, y, angle, size, kind):
    f = Frame(x, y, angle, size)
    k = dict(
        housefly=dict(head=(0.55, 0.34), eye=(0.26, 0.3), thorax=(0.62, 0.6), abdomen=(0.56, 0.78),
                      abd_at=1.28, wing=(2.35, 0.62, 34), legs=(0.8, 0.75, 0.5), bands=4, hair=18),
        hoverfly=dict(head=(0.58, 0.32), eye=(0.3, 0.3), thorax=(0.58, 0.55), abdomen=(0.62, 0.95),
                      abd_at=1.38, wing=(2.2, 0.55, 28), legs=(0.75, 0.7, 0.45), bands=5, hair=8),
        cranefly=dict(head=(0.26, 0.22), eye=(0.13, 0.14), thorax=(0.38, 0.5), abdomen=(0.22, 1.55),
                      abd_at=1.9, wing=(2.9, 0.34, 22), legs=(1.9, 2.1, 1.6), bands=7, hair=0),
    )[kind]
    # Legs first: the body covers their roots.
    fem, tib, tar = k["legs"]
    for side in (-1, 1):
        for j, (root, a1, a2) in enumerate(((-0.3, -35, -20), (0.05, 15, 30), (0.35, 45, 60))):
            rx, ry = side * k["thorax"][0] * 0.7, root
            t1 = math.radians(a1 + (8 if kind == "cranefly" else 0) * j)
            p1 = (rx + side * fem * math.cos(t1), ry + fem * math.sin(t1))
            t2 = math.radians(a2 + 25 + j * 5)
            p2 = (p1[0] + side * tib * math.cos(t2) * 0.6, p1[1] + tib * math.sin(t2) * 0.9)
            p3 = (p2[0] + side * tar * 0.35, p2[1] + tar * 0.55)
            if j == 0:
                p2 = (p1[0] + side * tib * 0.25, p1[1] - tib * 0.8)
                p3 = (p2[0] + side * tar * 0.3, p2[1] - tar * 0.6)
            plate.leg(f, [(rx, ry), p1, p2, p3], w0=4.2 if kind != "cranefly" else 2.6,
                      hairs=3 if kind != "cranefly" else 0)
    ax, ay = k["abdomen"]
    bands = []
    for i in range(k["bands"]):
        start = -1 + 2 * i / k["bands"]
        if kind == "hoverfly":
            bands.append((start, start + 0.9 / k["bands"], 0.45 if i % 2 == 0 else -0.35))
        else:
            bands.append((start + 1.5 / k["bands"], start + 2 / k["bands"], 0.35))
    plate.body(f, 0, k["abd_at"], ax, ay, tone=0.5, bands=bands, taper=-0.15 if kind != "cranefly" else 0,
               spacing=6.5, hair=k["hair"] // 2)
    wl, ww, spread = k["wing"]
    for side in (-1, 1):
        plate.wing(f, side * k["thorax"][0] * 0.55, -0.05, wl, ww, side * spread - 180 + 180,
                   veins=6 if kind != "cranefly" else 5, smoky=0.1 if kind == "housefly" else 0.0)
    tx, ty = k["thorax"]
    stripes = [(-0.95, -0.6, 0.35), (-0.25, 0.15, 0.3), (0.5, 0.9, 0.35)] if kind == "housefly" else None
    plate.body(f, 0, 0, tx, ty, tone=0.62, bands=stripes, spacing=6.0, curve=0.6, hair=k["hair"])
    if kind == "housefly":  # dark longitudinal stripes of the scutum
        for sx in (-0.22, 0.0, 0.22):
            plate.stroke([f.to_global(sx, -ty * 0.8), f.to_global(sx * 1.1, ty * 0.7)], 3.0, 2.0)
    hx, hy = k["head"]
    plate.body(f, 0, -ty - hy * 0.7, hx, hy, tone=0.4, spacing=5.5, curve=0.9)
    ex, ey = k["eye"]
    for side in (-1, 1):
        plate.eye(f, side * (hx - ex * 0.85), -ty - hy * 0.75, ex, ey)
        plate.stroke([f.to_global(side * 0.08, -ty - hy * 1.6), f.to_global(side * 0.2, -ty - hy * 2.3)], 2.2, 1.0)


def loose_wing(plate, x, y, angle, size):
    f = Frame(x, y, angle, size)
    plate.wing(f, 0, 0, 3.0, 0.8, 0, veins=7, smoky=0.05)


def lettering(plate, font_path):
    """Plate number, figure numbers and the title, in the page's own face."""
    img = Image.new("L", (plate.w, plate.h), 0)
    draw = ImageDraw.Draw(img)
    small = ImageFont.truetype(font_path, 26)
    title = ImageFont.truetype(font_path, 38)
    draw.text((plate.w / 2, 84), "DIPTERA.", font=title, fill=255, anchor="mm")
    draw.text((plate.w - 86, 84), "Tab. VII.", font=small, fill=255, anchor="rm")
    for label, (lx, ly) in (("Fig. 1.", (640, 760)), ("Fig. 2.", (300, 1375)), ("Fig. 3.", (960, 1330)),
                            ("Fig. 4.", (250, 1672)), ("Fig. 5.", (900, 1650)), ("Fig. 6.", (640, 1210))):
        draw.text((lx, ly), label, font=small, fill=255, anchor="mm")
    draw.text((plate.w / 2, plate.h - 80), "Musca · Syrphus · Tipula", font=small, fill=255, anchor="mm")
    plate.ink = np.maximum(plate.ink, np.asarray(img, np.float32) / 255)


def frame_rule(plate):
    m, w, h = 44, plate.w, plate.h
    for inset, width in ((m, 3.0), (m + 10, 1.4)):
        corners = [(inset, inset), (w - inset, inset), (w - inset, h - inset), (inset, h - inset), (inset, inset)]
        plate.stroke(corners, width)


def toned(rgb, sepia=0.35, saturation=0.7, brightness=0.95):
    """The colour CSS's sepia(), saturate() and brightness() filters, in that order, make of rgb."""
    k = 1 - sepia
    to_sepia = np.array([[0.393 + 0.607 * k, 0.769 - 0.769 * k, 0.189 - 0.189 * k],
                         [0.349 - 0.349 * k, 0.686 + 0.314 * k, 0.168 - 0.168 * k],
                         [0.272 - 0.272 * k, 0.534 - 0.534 * k, 0.131 + 0.869 * k]])
    s = saturation
    to_saturation = np.array([[0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s],
                              [0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s],
                              [0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s]])
    out = brightness * to_saturation @ to_sepia @ np.asarray(rgb, np.float64)
    return tuple(int(round(c)) for c in np.clip(out, 0, 255))


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    plate = Plate(seed=1764)
    frame_rule(plate)
    fly(plate, 640, 420, 0, 150, "housefly")
    fly(plate, 330, 1060, -24, 70, "cranefly")
    fly(plate, 960, 1030, 18, 105, "hoverfly")
    fly(plate, 330, 1490, 12, 60, "housefly")
    fly(plate, 640, 1090, -6, 45, "hoverfly")
    loose_wing(plate, 760, 1480, -62, 95)
    lettering(plate, argv[2])
    ink = Image.fromarray(np.clip(plate.ink * 255 + 0.5, 0, 255).astype(np.uint8), "L")
    alpha = ink.resize((WIDTH, HEIGHT), Image.BOX).point(lambda a: int(a * OPACITY + 0.5))
    out = Image.new("RGBA", (WIDTH, HEIGHT), toned(INK_RGB) + (0,))
    out.putalpha(alpha)
    out.save(argv[1], format="PNG", optimize=False, compress_level=9)


if __name__ == "__main__":
    main(sys.argv)
