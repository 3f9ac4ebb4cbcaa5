#!/usr/bin/env python3
"""Moves, copies or scales the image of an RS-274X file, written on its own from the file format so that it
can check the editor's transforms: coordinates of the draw and flash commands (X, Y; I, J are offsets)
and, when scaling, the sizes of the standard apertures in the AD parameters.

Quarter turns and mirrors also turn or mirror the standard apertures and, for mirrors, swap the
arc directions; they need coordinates in multi-quadrant arc mode and refuse macro apertures and
aperture transformations. A turn by any other angle takes only circles and regular polygons as
apertures (their look does not depend on the angle, or only through the polygon's own rotation).

usage: transform_gerber.py IN OUT move DX_MM DY_MM
       transform_gerber.py IN OUT copy DX_MM DY_MM      (the image, then a moved copy of it)
       transform_gerber.py IN OUT scale FX FY [keep]    (about the origin; keep: aperture sizes stay)
       transform_gerber.py IN OUT rotate DEG CX_MM CY_MM  (counter-clockwise)
       transform_gerber.py IN OUT mirror x|y CX_MM CY_MM  (x: x coordinates mirrored about CX)
"""
import math
import re
import sys

COORD = re.compile(r"([XYIJ])([+-]?\d+)")


def blocks(text):
    """The file as ('param', text) and ('data', text) blocks, in order, without the '*' ends."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c in " \r\n\t":
            i += 1
        elif c == "%":
            end = text.index("%", i + 1)
            out.append(("param", text[i + 1:end]))
            i = end + 1
        else:
            end = text.index("*", i)
            out.append(("data", text[i:end]))
            i = end + 1
    return out


def number_format(params):
    for p in params:
        m = re.match(r"FS[LT][AI]X(\d)(\d)Y(\d)(\d)", p)
        if m:
            return int(m.group(2))
    raise SystemExit("no FS parameter")


def scaled_aperture(param, fx, fy):
    m = re.match(r"(ADD\d+)([CROP]),([^*]*)\*?$", param)
    if not m:
        if param.startswith("ADD") and not re.match(r"ADD\d+[CROP][,*]", param):
            raise SystemExit("macro apertures are not scaled: " + param)
        return param
    name, shape, mods = m.groups()
    values = [float(v) for v in mods.split("X")]
    if fx != fy and shape in "CP":
        raise SystemExit("round apertures scale by one factor only")
    if shape == "C":
        values = [v * fx for v in values]
    elif shape in "RO":
        values[0] *= fx
        values[1] *= fy
        values[2:] = [v * fx for v in values[2:]]
    else:
        values[0] *= fx
        if len(values) > 3:
            values[3] *= fx
    return "%s%s,%s*" % (name, shape, "X".join("%.6f" % v for v in values))


def transform_data(block, move, factor):
    if block.startswith("G04"):
        return block

    def one(m):
        axis, value = m.group(1), int(m.group(2))
        f = factor[0] if axis in "XI" else factor[1]
        v = value * f
        if axis in "XY":
            v += move[0] if axis == "X" else move[1]
        return "%s%d" % (axis, round(v))

    return COORD.sub(one, block)


ARC_MODE = re.compile(r"G0?([23])(?!\d)")


def turned_aperture(param, quarters, mirror_axis, degrees=None):
    """The AD parameter of a standard aperture turned by quarter turns, by any angle (degrees) or
    mirrored (axis 'x' or 'y')."""
    m = re.match(r"(ADD\d+)([CROP]),([^*]*)\*?$", param)
    if not m:
        if param.startswith("ADD") and not re.match(r"ADD\d+[CROP][,*]", param):
            raise SystemExit("macro apertures are not turned: " + param)
        return param
    name, shape, mods = m.groups()
    values = mods.split("X")
    if degrees is not None:
        if shape in "RO":
            raise SystemExit("only circles and polygons turn by any angle: " + param)
        if shape == "P":
            rotation = (float(values[2]) if len(values) > 2 else 0.0) + degrees
            values[2:3] = ["%.6f" % (rotation % 360.0)]
        return "%s%s,%s*" % (name, shape, "X".join(values))
    if shape in "RO" and quarters % 2 == 1:
        values[0], values[1] = values[1], values[0]
    elif shape == "P":
        rotation = float(values[2]) if len(values) > 2 else 0.0
        if mirror_axis == "x":
            rotation = 180.0 - rotation
        elif mirror_axis == "y":
            rotation = -rotation
        else:
            rotation += 90.0 * quarters
        rotation %= 360.0
        if len(values) > 2:
            values[2] = "%.6f" % rotation
        else:
            values.append("%.6f" % rotation)
    return "%s%s,%s*" % (name, shape, "X".join(values))


class TURN:
    """Quarter turns or a mirror of the data blocks; tracks the current point, since a block may give
    only one of X and Y and the turned point needs both."""

    def __init__(self, quarters, mirror_axis, centre, degrees=None):
        self.quarters = quarters % 4
        self.mirror_axis = mirror_axis
        self.centre = centre
        self.degrees = degrees
        self.x = self.y = 0

    def vector(self, dx, dy):
        if self.mirror_axis == "x":
            return -dx, dy
        if self.mirror_axis == "y":
            return dx, -dy
        if self.degrees is not None:
            a = math.radians(self.degrees)
            return dx * math.cos(a) - dy * math.sin(a), dx * math.sin(a) + dy * math.cos(a)
        for _ in range(self.quarters):
            dx, dy = -dy, dx
        return dx, dy

    def block(self, block):
        if block.startswith("G04"):
            return block
        if block.startswith("G74"):
            raise SystemExit("single-quadrant arcs are not turned")
        if self.mirror_axis:
            block = ARC_MODE.sub(lambda m: "G0" + ("3" if m.group(1) == "2" else "2"), block)
        found = dict((a, int(v)) for a, v in COORD.findall(block))
        if not found:
            return block
        first = COORD.search(block).start()
        rest = COORD.sub("", block)
        self.x, self.y = found.get("X", self.x), found.get("Y", self.y)
        dx, dy = self.vector(self.x - self.centre[0], self.y - self.centre[1])
        text = "X%dY%d" % (round(self.centre[0] + dx), round(self.centre[1] + dy))
        if "I" in found or "J" in found:
            i, j = self.vector(found.get("I", 0), found.get("J", 0))
            text += "I%dJ%d" % (round(i), round(j))
        return rest[:first] + text + rest[first:]


def turn_file(parts, quarters, mirror_axis, centre, degrees=None):
    turn = TURN(quarters, mirror_axis, centre, degrees)
    out = []
    for kind, text in parts:
        if kind == "param":
            if re.match(r"L[MRS]", text) or (text.startswith("SR") and text not in ("SR", "SRX1Y1I0J0")):
                raise SystemExit("aperture transformations and repeats are not turned: " + text)
            if text.startswith("AD"):
                text = turned_aperture(text, turn.quarters, mirror_axis, degrees)
            out.append("%" + text + "%")
        else:
            out.append(turn.block(text) + "*")
    return out


def main(argv):
    if len(argv) < 6:
        raise SystemExit(__doc__)
    source, target, op = argv[1], argv[2], argv[3]
    with open(source) as f:
        parts = blocks(f.read())
    params = [t for k, t in parts if k == "param"]
    decimals = number_format(params)
    per_mm = 10 ** decimals / (25.4 if any(p.startswith("MOIN") for p in params) else 1.0)
    if op in ("rotate", "mirror"):
        if len(argv) < 7:
            raise SystemExit(__doc__)
        centre = (float(argv[5]) * per_mm, float(argv[6]) * per_mm)
        if op == "rotate":
            degrees = float(argv[4])
            if degrees % 90 == 0:
                out = turn_file(parts, int(degrees // 90), None, centre)
            else:
                out = turn_file(parts, 0, None, centre, degrees)
        else:
            if argv[4] not in ("x", "y"):
                raise SystemExit(__doc__)
            out = turn_file(parts, 0, argv[4], centre)
        with open(target, "w") as f:
            f.write("\n".join(out) + "\n")
        return
    a, b = float(argv[4]), float(argv[5])
    move, factor = (0, 0), (1.0, 1.0)
    if op in ("move", "copy"):
        move = (a * per_mm, b * per_mm)
    elif op == "scale":
        factor = (a, b)
    else:
        raise SystemExit("unknown operation " + op)
    keep_apertures = len(argv) > 6 and argv[6] == "keep"
    body = [i for i, (k, t) in enumerate(parts) if k == "data" and t not in ("M02", "M00") and not t.startswith("G04")]
    first_draw = body[0] if body else len(parts)
    out = []
    for i, (kind, text) in enumerate(parts):
        if kind == "param":
            if op == "scale" and not keep_apertures and text.startswith("AD"):
                text = scaled_aperture(text, *factor)
            out.append("%" + text + "%")
        elif text in ("M02", "M00"):
            if op == "copy":
                # The copy: everything from the first draw again, moved.
                for k, t in parts[first_draw:i]:
                    out.append("%" + t + "%" if k == "param" else transform_data(t, (a * per_mm, b * per_mm), factor) + "*")
            out.append(text + "*")
        else:
            out.append(transform_data(text, (0, 0) if op == "copy" else move, factor) + "*")
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv)
