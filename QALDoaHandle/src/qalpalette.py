#!/usr/bin/env python3
"""Generates qalpalette.cpp: the three colour ramps (blue, green, red) through
their reference colours, entries in between interpolated linearly."""
import os

RAINBOW = {0: (123, 3, 2), 19: (148, 13, 1), 38: (203, 42, 5), 57: (234, 79, 13), 76: (254, 134, 37),
           95: (249, 186, 57), 114: (220, 224, 55), 133: (174, 250, 55), 152: (115, 255, 94),
           171: (45, 239, 158), 190: (26, 212, 207), 209: (56, 168, 250), 228: (70, 120, 240),
           247: (65, 70, 171), 265: (47, 18, 62)}
IRON = {0: (0, 0, 0), 37: (49, 9, 27), 74: (58, 11, 65), 111: (54, 12, 102), 148: (59, 20, 149),
        185: (66, 35, 183), 222: (73, 56, 193), 259: (61, 75, 205), 296: (54, 97, 214), 333: (46, 125, 208),
        370: (88, 171, 224), 407: (149, 210, 236), 443: (255, 255, 255)}
GREY = {0: (0, 0, 0), 25: (23, 23, 31), 50: (48, 47, 64), 75: (71, 71, 97), 100: (93, 97, 124),
        125: (116, 127, 147), 150: (138, 159, 170), 175: (161, 191, 193), 200: (193, 216, 217),
        225: (227, 238, 238), 245: (255, 255, 255)}


def expand(rows):
    keys = sorted(rows)
    out = []
    for a, b in zip(keys, keys[1:]):
        for i in range(a, b):
            t = (i - a) / (b - a)
            out.append(tuple(int(rows[a][c] * (1 - t) + rows[b][c] * t + 0.5) for c in range(3)))
    out.append(rows[keys[-1]])
    for k, v in rows.items():
        assert out[k] == v
    return out


def emit(name, rows):
    table = expand(rows)
    text = "const uint8_t k%s[%d][3] = {\n" % (name, len(table))
    for i in range(0, len(table), 6):
        text += "    " + " ".join("{%d, %d, %d}," % e for e in table[i:i + 6]) + "\n"
    return text + "};\n"


HEAD = '''#include "qalpalette_p.h"

#include <cmath>
#include <cstddef>

// Smooth ramps through the reference colours (blue, green, red) listed in
// qalpalette.py beside this file; entries between them are interpolated linearly.
namespace qalpalette {

namespace {

'''

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "qalpalette.cpp")) as f:
        old = f.read()
    tail = old[old.index("inline int nearestIndex"):]
    text = HEAD + emit("Rainbow", RAINBOW) + "\n" + emit("Iron", IRON) + "\n" + emit("Grey", GREY) + "\n" + tail
    with open(os.path.join(here, "qalpalette.cpp"), "w") as f:
        f.write(text)
