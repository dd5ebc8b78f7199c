#!/usr/bin/env python3
# Interface pictures of the gameplay scene, drawn with signed distances and written
# as PNG with the standard library only: inventory icons, rounded panel sprites,
# arrows, the joystick, the touch marker, the pointer and the catalogue's
# "nothing chosen" picture. Shapes are white where the scene tints them.
import math, os, struct, zlib

def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v

class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def draw(self, sdf, colour, box=None):
        # Paints colour over the picture where sdf(x, y) < 0, with one pixel of
        # antialiasing; box (x0, y0, x1, y1) limits the pixels looked at.
        r, g, b, a = colour if len(colour) == 4 else (*colour, 1.0)
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0) - 2), max(0, int(y0) - 2)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 2), min(self.h, int(math.ceil(y1)) + 2)
        for y in range(y0, y1):
            for x in range(x0, x1):
                cov = clamp01(0.5 - sdf(x + 0.5, y + 0.5)) * a
                if cov <= 0:
                    continue
                p = self.px[y * self.w + x]
                out_a = cov + p[3] * (1 - cov)
                for i, c in enumerate((r, g, b)):
                    p[i] = (c * cov + p[i] * p[3] * (1 - cov)) / out_a if out_a > 0 else 0
                p[3] = out_a

    def save(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                p = self.px[y * self.w + x]
                raw.extend(int(round(clamp01(c) * 255)) for c in p)

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)

# ---------------------------------------------------------------- distances
def rbox(cx, cy, hw, hh, rad):
    def d(x, y):
        qx, qy = abs(x - cx) - hw + rad, abs(y - cy) - hh + rad
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - rad
    return d

def circle(cx, cy, rad):
    return lambda x, y: math.hypot(x - cx, y - cy) - rad

def ring(cx, cy, rad, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - rad) - width / 2

def segment(ax, ay, bx, by, rad):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = clamp01((px * vx + py * vy) / (vx * vx + vy * vy))
        return math.hypot(px - vx * t, py - vy * t) - rad
    return d

def arc(cx, cy, rad, half_width, a0, a1):
    # A thick arc between angles a0 and a1 in degrees (picture rows run downwards).
    e0 = (cx + rad * math.cos(math.radians(a0)), cy + rad * math.sin(math.radians(a0)))
    e1 = (cx + rad * math.cos(math.radians(a1)), cy + rad * math.sin(math.radians(a1)))
    def d(x, y):
        ang = math.degrees(math.atan2(y - cy, x - cx))
        if a0 <= ang <= a1:
            return abs(math.hypot(x - cx, y - cy) - rad) - half_width
        return min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1])) - half_width
    return d

def outline(sdf, width):
    return lambda x, y: abs(sdf(x, y) + width / 2) - width / 2

def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)

def polygon(points):
    # Convex or not: even-odd inside test with the distance to the nearest edge.
    def d(x, y):
        best, inside = 1e9, False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            vx, vy, px, py = bx - ax, by - ay, x - ax, y - ay
            t = clamp01((px * vx + py * vy) / (vx * vx + vy * vy))
            best = min(best, math.hypot(px - vx * t, py - vy * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -best if inside else best
    return d

# ---------------------------------------------------------------- pictures
def key_card(path):
    s = 96
    p = Picture(s, s)
    p.draw(rbox(48, 50, 42, 28, 7), (0.08, 0.08, 0.1, 0.55))           # shadow
    p.draw(rbox(48, 47, 42, 28, 7), (0.95, 0.78, 0.16))               # card
    p.draw(rbox(48, 30, 42, 6, 0), (0.2, 0.2, 0.24), (6, 24, 90, 36))  # magnetic stripe
    p.draw(rbox(27, 56, 10, 8, 2), (0.85, 0.85, 0.88))                 # chip
    for i in range(3):
        p.draw(rbox(64, 50 + i * 7, 16 - i * 4, 1.6, 1.2), (0.25, 0.2, 0.1))  # printed lines
    p.draw(outline(rbox(48, 47, 42, 28, 7), 2.5), (0.55, 0.42, 0.05))
    p.save(path)

def money(path):
    s = 96
    p = Picture(s, s)
    for i, off in enumerate((8, 0)):
        shade = 0.78 if i == 0 else 1.0
        p.draw(rbox(48 + off * 0.4, 44 + off, 42, 24, 4), (0.22 * shade, 0.62 * shade, 0.3 * shade))
        p.draw(outline(rbox(48 + off * 0.4, 44 + off, 42, 24, 4), 2), (0.1, 0.35, 0.15))
    p.draw(outline(rbox(48, 44, 34, 16, 3), 1.6), (0.7, 0.92, 0.72))
    p.draw(circle(48, 44, 11), (0.7, 0.92, 0.72))
    p.draw(segment(48, 37, 48, 51, 1.8), (0.12, 0.4, 0.18))             # a plain "1" on the note
    p.draw(circle(22, 44, 3.5), (0.7, 0.92, 0.72))
    p.draw(circle(74, 44, 3.5), (0.7, 0.92, 0.72))
    p.save(path)

def cigarette(path):
    s = 96
    p = Picture(s, s)
    body = segment(14, 70, 78, 38, 7)
    p.draw(body, (0.96, 0.95, 0.92))
    along = lambda x, y: ((x - 14) * 64 + (y - 70) * -32) / 71.55   # distance from the filter end
    p.draw(lambda x, y: max(body(x, y), along(x, y) - 20), (0.9, 0.55, 0.2))    # filter
    p.draw(lambda x, y: max(body(x, y), 64 - along(x, y)), (0.45, 0.45, 0.47))  # ash
    p.draw(circle(77, 38.5, 4.5), (1.0, 0.45, 0.12, 0.9))
    for i in range(3):
        p.draw(segment(80 + i * 3, 28 - i * 7, 84 - i * 2, 22 - i * 7, 1.6), (0.8, 0.82, 0.86, 0.75 - i * 0.2))
    p.draw(outline(body, 1.5), (0.35, 0.32, 0.3))
    p.save(path)

def beer(path):
    s = 96
    p = Picture(s, s)
    glass = (0.55, 0.3, 0.08)
    body = union(rbox(48, 64, 17, 26, 7), rbox(48, 28, 7, 16, 3), polygon([(31, 46), (65, 46), (55, 34), (41, 34)]))
    p.draw(body, glass)
    p.draw(rbox(48, 64, 17, 10, 1), (0.95, 0.88, 0.55))                 # label
    p.draw(circle(48, 64, 5), (0.8, 0.2, 0.15))
    p.draw(rbox(48, 11, 8.5, 3.5, 1.2), (0.85, 0.75, 0.2))              # cap
    p.draw(rbox(38, 66, 2.5, 18, 2.5), (1, 0.85, 0.6, 0.35))            # shine
    p.draw(outline(body, 1.8), (0.28, 0.14, 0.03))
    p.save(path)

def item(path):
    # Any other thing a person carries: a small parcel.
    s = 96
    p = Picture(s, s)
    p.draw(rbox(48, 54, 32, 26, 6), (0.72, 0.56, 0.36))
    p.draw(rbox(48, 54, 6, 26, 0), (0.55, 0.4, 0.24), (40, 26, 56, 82))
    p.draw(rbox(48, 40, 32, 4, 0), (0.55, 0.4, 0.24), (14, 34, 82, 46))
    p.draw(outline(rbox(48, 54, 32, 26, 6), 2), (0.35, 0.24, 0.12))
    p.save(path)

def panel(path, w, h, rad):
    # A rounded rectangle drawn at half the size it is shown at (the corners stay soft).
    p = Picture(w // 2, h // 2)
    r2 = rad / 2
    p.draw(rbox(w / 4, h / 4, w / 4, h / 4, r2), (1, 1, 1))
    p.save(path)

def panel_outline(path, w, h, rad, width):
    p = Picture(w // 2, h // 2)
    p.draw(outline(rbox(w / 4, h / 4, w / 4, h / 4, rad / 2), width / 2), (1, 1, 1))
    p.save(path)

def chevron(path, up):
    s = 64
    p = Picture(s, s)
    tip, foot = (22, 42) if up else (42, 22)   # picture rows run downwards
    p.draw(union(segment(16, foot, 32, tip, 5), segment(48, foot, 32, tip, 5)), (1, 1, 1))
    p.save(path)

def joystick(base_path, knob_path):
    s = 256
    p = Picture(s, s)
    p.draw(circle(128, 128, 124), (1, 1, 1, 0.35))
    p.draw(ring(128, 128, 122, 4), (1, 1, 1, 0.9))
    p.draw(ring(128, 128, 70, 2), (1, 1, 1, 0.4))
    for ang in range(4):
        t = ang * math.pi / 2
        cx, cy = 128 + math.cos(t) * 100, 128 + math.sin(t) * 100
        tip = (128 + math.cos(t) * 112, 128 + math.sin(t) * 112)
        l = (cx + math.cos(t + math.pi / 2) * 9, cy + math.sin(t + math.pi / 2) * 9)
        r_ = (cx - math.cos(t + math.pi / 2) * 9, cy - math.sin(t + math.pi / 2) * 9)
        p.draw(polygon([tip, l, r_]), (1, 1, 1, 0.9))
    p.save(base_path)
    k = Picture(128, 128)
    k.draw(circle(64, 66, 60), (0, 0, 0, 0.35))
    k.draw(circle(64, 62, 58), (1, 1, 1))
    k.draw(ring(64, 62, 44, 3), (0.75, 0.75, 0.78))
    k.save(knob_path)

def touch_marker(path):
    s = 128
    p = Picture(s, s)
    p.draw(ring(64, 64, 54, 7), (1, 1, 1))
    p.draw(ring(64, 64, 36, 3), (1, 1, 1, 0.6))
    p.draw(circle(64, 64, 8), (1, 1, 1))
    p.save(path)

def pointer(arrow_path, hand_path):
    s = 64
    p = Picture(s, s)
    tip = polygon([(6, 4), (6, 50), (18, 39), (27, 58), (35, 54), (26, 36), (42, 36)])
    p.draw(lambda x, y: tip(x, y) - 2.5, (0, 0, 0, 0.85))
    p.draw(tip, (1, 1, 1))
    p.save(arrow_path)
    q = Picture(s, s)
    q.draw(ring(32, 32, 20, 6), (0, 0, 0, 0.8))
    q.draw(ring(32, 32, 20, 3), (1, 1, 1))
    for a, b, c, d in ((32, 2, 32, 16), (32, 48, 32, 62), (2, 32, 16, 32), (48, 32, 62, 32)):
        q.draw(segment(a, b, c, d, 3), (0, 0, 0, 0.8))
        q.draw(segment(a, b, c, d, 1.5), (1, 1, 1))
    q.save(hand_path)

def unknown(path):
    # The catalogue's picture when nothing is chosen: a question mark on a plate.
    s = 128
    p = Picture(s, s)
    p.draw(rbox(64, 64, 58, 58, 14), (0.16, 0.18, 0.22))
    p.draw(outline(rbox(64, 64, 58, 58, 14), 3), (0.35, 0.8, 0.95))
    p.draw(union(arc(64, 46, 18, 6, -180, 75), segment(68.7, 63.4, 64, 72, 6), segment(64, 72, 64, 77, 6)),
           (0.35, 0.8, 0.95))
    p.draw(circle(64, 97, 7), (0.35, 0.8, 0.95))
    p.save(path)

def refresh(path):
    s = 64
    p = Picture(s, s)
    p.draw(arc(32, 32, 19, 4, -150, 150), (1, 1, 1))
    p.draw(polygon([(5, 16), (25, 14), (14, 32)]), (1, 1, 1))   # the head at the arc's upper end
    p.save(path)

def cross(path):
    s = 64
    p = Picture(s, s)
    p.draw(union(segment(16, 16, 48, 48, 4), segment(48, 16, 16, 48, 4)), (1, 1, 1))
    p.save(path)

def gear(path):
    # Eight teeth round a wheel with a hole: the view settings.
    s = 64
    p = Picture(s, s)
    teeth = [segment(32 + 15 * math.cos(a), 32 + 15 * math.sin(a), 32 + 24 * math.cos(a), 32 + 24 * math.sin(a), 4.5)
             for a in (i * math.pi / 4 for i in range(8))]
    wheel = union(circle(32, 32, 18), *teeth)
    p.draw(lambda x, y: max(wheel(x, y), -(math.hypot(x - 32, y - 32) - 8)), (1, 1, 1))
    p.save(path)

def fold(path):
    # A bar along the bottom: put the panel away.
    s = 64
    p = Picture(s, s)
    p.draw(segment(16, 44, 48, 44, 4), (1, 1, 1))
    p.draw(union(segment(22, 22, 32, 32, 3.5), segment(42, 22, 32, 32, 3.5)), (1, 1, 1))
    p.save(path)

def find_icon(path):
    # The find button's sight: a ring, four ticks and a dot.
    s = 64
    p = Picture(s, s)
    p.draw(ring(32, 32, 17, 3), (1, 1, 1))
    for a, b, c, d in ((32, 4, 32, 13), (32, 51, 32, 60), (4, 32, 13, 32), (51, 32, 60, 32)):
        p.draw(segment(a, b, c, d, 2.5), (1, 1, 1))
    p.draw(circle(32, 32, 5), (1, 1, 1))
    p.save(path)

def edge_arrow(path):
    # The arrow at the screen's edge towards the saved creature, pointing up, in the
    # marker's yellow with a dark rim so it reads over any picture.
    s = 96
    p = Picture(s, s)
    head = polygon([(48, 8), (86, 62), (60, 54), (60, 88), (36, 88), (36, 54), (10, 62)])
    p.draw(lambda x, y: head(x, y) - 4, (0.02, 0.03, 0.05, 0.9))
    p.draw(head, (1, 0.84, 0.2))
    p.save(path)

def write_all(res):
    ui = os.path.join(res, "UI")
    key_card(os.path.join(ui, "Icons/KeyCard.png"))
    money(os.path.join(ui, "Icons/Money.png"))
    cigarette(os.path.join(ui, "Icons/Cigarette.png"))
    beer(os.path.join(ui, "Icons/Beer.png"))
    item(os.path.join(ui, "Icons/Item.png"))
    chevron(os.path.join(ui, "ArrowUp.png"), True)
    find_icon(os.path.join(ui, "Find.png"))
    edge_arrow(os.path.join(ui, "EdgeArrow.png"))
    chevron(os.path.join(ui, "ArrowDown.png"), False)
    joystick(os.path.join(ui, "JoystickBase.png"), os.path.join(ui, "JoystickKnob.png"))
    touch_marker(os.path.join(ui, "TouchMarker.png"))
    pointer(os.path.join(ui, "Pointer.png"), os.path.join(ui, "PointerAim.png"))
    unknown(os.path.join(ui, "Unknown.png"))
    refresh(os.path.join(ui, "Refresh.png"))
    cross(os.path.join(ui, "Cross.png"))
    gear(os.path.join(ui, "Gear.png"))
    fold(os.path.join(ui, "Fold.png"))

if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    write_all(os.path.join(root, "assets/resources"))
