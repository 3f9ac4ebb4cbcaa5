#!/usr/bin/env python3
"""A generated copper layer as RS-274X for timing `camtool outline --layer 1 --area`: 7 pours with
wavy outlines, each outline also stroked edge by edge with a 6-mil round aperture, and routed
6-mil traces, N trace segments in all: a layer built like that of bench_layer_copper.
usage: copper_layer_gerber.py N OUT.gbr [--shapely]   (--shapely times a union of the same
shapes with shapely, when it is installed, as an outside reference)"""
import math, random, sys, time

def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit():
        print(__doc__)
        sys.exit(0 if len(sys.argv) > 1 and sys.argv[1] in ('-h', '--help') else 2)
    n = int(sys.argv[1]); out = sys.argv[2]
    rng = random.Random(7)
    side = math.sqrt(n / 22610.0) * 8.0  # inches; 22,610 segments on an 8-inch square
    w = 0.006
    pours = []
    for k in range(7):
        x0 = rng.uniform(0, side * 0.75); y0 = rng.uniform(0, side * 0.75)
        pw = rng.uniform(side * 0.1, side * 0.25); ph = rng.uniform(side * 0.1, side * 0.25)
        pts = []
        steps = max(4, n // 56)
        def wave(t): return 0.004 * math.sin(math.pi * t * 40)
        for i in range(steps): t = i / steps; pts.append((x0 + pw * t, y0 + wave(t)))
        for i in range(steps): t = i / steps; pts.append((x0 + pw + wave(t), y0 + ph * t))
        for i in range(steps): t = i / steps; pts.append((x0 + pw * (1 - t), y0 + ph + wave(t)))
        for i in range(steps): t = i / steps; pts.append((x0 + wave(t), y0 + ph * (1 - t)))
        pours.append(pts)
    segs = []
    for p in pours:  # each pour outline stroked edge by edge, as CAD tools write filled zones
        for i in range(len(p)):
            a = p[i]; b = p[(i + 1) % len(p)]
            segs.append((a[0], a[1], b[0], b[1]))
    dirs = [(1, 0), (0, 1), (-1, 0), (0, -1), (0.7071, 0.7071), (-0.7071, 0.7071), (0.7071, -0.7071), (-0.7071, -0.7071)]
    while len(segs) < n:
        x = rng.uniform(0, side); y = rng.uniform(0, side)
        d = rng.randrange(8)
        for _ in range(rng.randint(4, 16)):
            if len(segs) >= n: break
            if rng.random() < 0.4: d = (d + rng.choice((1, 3, 5, 7))) % 8 if d >= 4 else rng.randrange(8)
            L = rng.uniform(0.005, 0.05)
            nx = min(max(x + dirs[d][0] * L, 0), side); ny = min(max(y + dirs[d][1] * L, 0), side)
            segs.append((x, y, nx, ny)); x, y = nx, ny
    c = lambda v: int(round(v * 1e6))
    with open(out, "w") as f:
        f.write("%FSLAX26Y26*%\n%MOIN*%\n%ADD10C,0.006000*%\n%LPD*%\n")
        for p in pours:
            f.write("G36*\n")
            f.write("X%dY%dD02*\n" % (c(p[0][0]), c(p[0][1])))
            for q in p[1:] + p[:1]: f.write("G01X%dY%dD01*\n" % (c(q[0]), c(q[1])))
            f.write("G37*\n")
        f.write("D10*\n")
        last = None
        for (x0, y0, x1, y1) in segs:
            if last != (c(x0), c(y0)): f.write("X%dY%dD02*\n" % (c(x0), c(y0)))
            f.write("X%dY%dD01*\n" % (c(x1), c(y1))); last = (c(x1), c(y1))
        f.write("M02*\n")
    print("%d segments, %d pours, %.2f inch square -> %s" % (len(segs), len(pours), side, out))
    if "--shapely" in sys.argv:
        from shapely.geometry import LineString, Polygon
        from shapely.ops import unary_union
        shapes = [Polygon(p) for p in pours] + [LineString([(a, b), (cc, d)]).buffer(w / 2, 16) for (a, b, cc, d) in segs]
        t = time.perf_counter(); c = time.process_time(); u = unary_union(shapes); t = time.perf_counter() - t; c = time.process_time() - c
        parts = len(u.geoms) if hasattr(u, "geoms") else 1
        print("shapely unary_union of %d shapes: %.2f s wall, %.2f s cpu, %d parts, area %.6f sq in" % (len(shapes), t, c, parts, u.area))

main()
