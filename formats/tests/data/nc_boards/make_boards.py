#!/usr/bin/env python3
"""Writes the small test boards as pcb-rnd lihata files, from pcb-rnd's own 2-layer default board."""
import re, sys

DEFAULT = open('/usr/share/pcb-rnd/default2.lht').read()

def proto(index, hole, plated, pad):
    shapes = ''
    if pad:
        for side in ('top = 1', 'bottom = 1', 'intern = 1'):
            shapes += ('       ha:ps_shape_v4 {\n        ha:ps_circ { x=0.0; y=0.0; dia=%s; }\n'
                       '        ha:layer_mask { copper = 1; %s; }\n        clearance=0.0\n       }\n') % (pad, side)
    return ('   ha:ps_proto_v6.%d {\n     hdia=%s; hplated=%d; htop=0; hbottom=0;\n     li:shape {\n%s     }\n   }\n'
            % (index, hole, plated, shapes))

def board(protos, holes, slot_lines, outline=None, arcs=()):
    """protos: [(hole, plated, pad)]; holes: [(proto, x, y)]; slot_lines: {layer: [(x1,y1,x2,y2,width)]}."""
    text = DEFAULT
    start = text.index('  li:padstack_prototypes {')
    end = text.index('  }   li:layers {')
    body = '  li:padstack_prototypes {\n' + ''.join(proto(i, *p) for i, p in enumerate(protos))
    objects = '  li:objects {\n'
    for n, (p, x, y) in enumerate(holes):
        objects += ('   ha:padstack_ref.%d { proto=%d; x=%s; y=%s; rot=0; xmirror=0; smirror=0; clearance=0;'
                    ' li:thermal { } ha:flags { } ha:attributes { } }\n' % (1000 + n, p, x, y))
    objects += '  }\n'
    text = text[:start] + body + objects[:0] + '  }\n' + objects + '  li:layers {' + text[end + len('  }   li:layers {'):]
    serial = [2000]
    def layer_objects(items, arcs_here):
        out = ' li:objects {\n'
        for (x1, y1, x2, y2, w) in items:
            serial[0] += 1
            out += ('      ha:line.%d { x1=%s; y1=%s; x2=%s; y2=%s; thickness=%s; clearance=0;'
                    ' ha:flags { } ha:attributes { } }\n' % (serial[0], x1, y1, x2, y2, w))
        for (x, y, r, start_a, delta, w) in arcs_here:
            serial[0] += 1
            out += ('      ha:arc.%d { x=%s; y=%s; width=%s; height=%s; astart=%s; adelta=%s; thickness=%s;'
                    ' clearance=0; ha:flags { } ha:attributes { } }\n' % (serial[0], x, y, r, r, start_a, delta, w))
        return out + '     }'
    for layer, items in slot_lines.items():
        arcs_here = [a[1:] for a in arcs if a[0] == layer]
        pattern = re.compile(r'(ha:%s\s*\{ lid=\d+; group=\d+;[^\n]*?)( \}\n)' % re.escape(layer))
        text = pattern.sub(lambda m: m.group(1) + layer_objects(items, arcs_here) + m.group(2), text, count=1)
    if outline:
        x0, y0, x1, y1 = outline
        lines = [(x0, y0, x1, y0, '0.2mm'), (x1, y0, x1, y1, '0.2mm'), (x1, y1, x0, y1, '0.2mm'), (x0, y1, x0, y0, '0.2mm')]
        pattern = re.compile(r'(ha:outline\s*\{ lid=\d+; group=\d+;)( \}\n)')
        text = pattern.sub(lambda m: m.group(1) + layer_objects(lines, []) + m.group(2), text, count=1)
    return text

boards = {
    # Plated vias and pins of four sizes and two unplated mounting holes, metric placement.
    'holes': board(
        [('0.3mm', 1, '0.6mm'), ('0.8mm', 1, '1.5mm'), ('1.0mm', 1, '1.8mm'), ('3.2mm', 0, None), ('1.6mm', 1, '2.5mm'),
         ('2.0mm', 0, None)],
        [(0, '%.2fmm' % (5 + 1.27 * i), '5mm') for i in range(10)] +
        [(1, '%.2fmm' % (5 + 2.54 * i), '10mm') for i in range(8)] +
        [(2, '%.2fmm' % (5 + 2.54 * i), '%.2fmm' % (14 + 2.54 * j)) for i in range(4) for j in range(2)] +
        [(3, '3.5mm', '25mm'), (3, '36.5mm', '25mm'), (4, '30mm', '15mm'), (5, '20mm', '25mm')],
        {}),
    # Holes on a 100 mil grid as an inch board holds them: two DIP rows and a header.
    'dip_inch': board(
        [('28mil', 1, '60mil'), ('40mil', 1, '70mil'), ('125mil', 0, None)],
        [(0, '%dmil' % (300 + 100 * i), '400mil') for i in range(8)] +
        [(0, '%dmil' % (300 + 100 * i), '700mil') for i in range(8)] +
        [(1, '%dmil' % (1300 + 100 * i), '550mil') for i in range(5)] +
        [(2, '150mil', '150mil'), (2, '1850mil', '950mil')],
        {}),
    # Plated and unplated slots (horizontal, vertical, slanted), round holes beside them, and the
    # routed outline of the board.
    'slots': board(
        [('1.0mm', 1, '1.8mm'), ('2.5mm', 0, None)],
        [(0, '8mm', '8mm'), (0, '20mm', '8mm'), (1, '32mm', '22mm')],
        {'slot-plated': [('5mm', '15mm', '12mm', '15mm', '1.2mm'), ('16mm', '12mm', '16mm', '20mm', '1.0mm')],
         'slot-unplated': [('22mm', '14mm', '30mm', '20mm', '1.5mm'), ('5mm', '24mm', '15mm', '24mm', '2.0mm')]},
        outline=('0mm', '0mm', '40mm', '30mm')),
}

for name, text in boards.items():
    open(name + '.lht', 'w').write(text)
