#!/usr/bin/env python3
"""Draws the agent and plugin logo marks into src/ui/kit/logos/.

The marks are our own: a rounded tile in the engine's tint carrying a simple geometric
figure, one figure per engine or plugin. Engines whose tint is pale get an "onDark" (pale tile) and an
"onLight" (dark tile) variant so the mark reads on both palettes. Run it again after changing
a figure; the PNGs are committed so the build needs no drawing tools.
"""
import math
import os
import struct
import zlib

SIZE = 64
SAMPLES = 4
# The figures are drawn this much larger than their definitions, to read at 13 points.
FIGURE_SCALE = 1.45
OUT = os.path.join(os.path.dirname(__file__), '..', 'src', 'ui', 'kit', 'logos')


def rounded_square(x, y, half, radius):
    qx, qy = abs(x) - half + radius, abs(y) - half + radius
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius


def circle(r):
    return lambda x, y: math.hypot(x, y) - r


def ring(r, w):
    return lambda x, y: abs(math.hypot(x, y) - r) - w


def diamond(r):
    return lambda x, y: (abs(x) + abs(y) - r) / math.sqrt(2)


def triangle(r):
    def f(x, y):
        k = math.sqrt(3)
        x, y = abs(x) - r / 2, -y + r / (2 * k)
        if x + k * y > 0:
            x, y = (x - k * y) / 2, (-k * x - y) / 2
        x -= max(-r, min(0, x))
        return -math.hypot(x, y) * math.copysign(1, y)
    return f


def bars(gap, w, h):
    return lambda x, y: max(abs(abs(x) - gap) - w, abs(y) - h)


def cross(arm, w):
    return lambda x, y: min(max(abs(x) - arm, abs(y) - w), max(abs(x) - w, abs(y) - arm))


def square_ring(half, w):
    return lambda x, y: abs(max(abs(x), abs(y)) - half) - w


def dots(gap, r):
    return lambda x, y: math.hypot(abs(x) - gap, y) - r


def chevron(size, w):
    return lambda x, y: abs(abs(x) * 0.9 + y * 0.9 - size * 0.3) - w if abs(x) < size else 1


def three_bars(w):
    return lambda x, y: min(max(abs(x) - 0.34, abs(y - d) - w) for d in (-0.24, 0, 0.24))


def arc(r, w):
    return lambda x, y: (abs(math.hypot(x, y) - r) - w) if y < 0.12 else math.hypot(abs(x) - r, y - 0.12) - w


def rotated(figure, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return lambda x, y: figure(c * x + s * y, -s * x + c * y)


def union(*figures):
    return lambda x, y: min(f(x, y) for f in figures)


# engine: (tint, figure, variants)
MARKS = {
    'claude': ((0.851, 0.467, 0.341), circle(0.2), False),
    'codex': ((0.72, 0.74, 0.78), ring(0.2, 0.07), True),
    'cursor': ((0.929, 0.925, 0.925), triangle(0.48), True),
    'gemini': ((0.86, 0.88, 0.92), diamond(0.3), True),
    'copilot': ((0.88, 0.89, 0.91), bars(0.13, 0.06, 0.2), True),
    'droid': ((0.9, 0.91, 0.93), square_ring(0.2, 0.06), True),
    'opencode': ((0.86, 0.87, 0.88), three_bars(0.055), True),
    'deepseek': ((0.302, 0.42, 0.996), dots(0.14, 0.1), False),
    'grok': ((0.92, 0.93, 0.94), cross(0.26, 0.07), True),
    'amp': ((0.949, 0.271, 0.216), bars(0.0, 0.07, 0.26), False),
    'antigravity': ((0.35, 0.6, 0.95), arc(0.2, 0.065), False),
    'aider': ((0.88, 0.89, 0.91), chevron(0.32, 0.065), True),
}


def render(tile, figure, ink):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            tile_cover = fig_cover = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = ((px + (sx + 0.5) / SAMPLES) / SIZE - 0.5) * 2
                    y = ((py + (sy + 0.5) / SAMPLES) / SIZE - 0.5) * 2
                    if rounded_square(x, y, 0.92, 0.34) <= 0:
                        tile_cover += 1
                        if figure(x / FIGURE_SCALE, y / FIGURE_SCALE) <= 0:
                            fig_cover += 1
            n = SAMPLES * SAMPLES
            a = tile_cover / n
            f = fig_cover / tile_cover if tile_cover else 0
            rgb = [tile[i] * (1 - f) + ink[i] * f for i in range(3)]
            row += bytes([round(c * 255) for c in rgb] + [round(a * 255)])
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)
    body = zlib.compress(b''.join(rows), 9)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', body) + chunk(b'IEND', b''))


# plugin: (tint, figure, variants). The plugins the catalogue draws with one picture on both
# backgrounds have no variants; every other plugin has an "onDark" and an "onLight" picture.
PLUGIN_MARKS = {
    'x': ((0.9, 0.9, 0.92), rotated(cross(0.28, 0.06), 45), True),
    'apollo': ((0.98, 0.78, 0.2), union(circle(0.1), ring(0.26, 0.05)), False),
    'vidiq': ((0.91, 0.26, 0.33), rotated(triangle(0.42), 90), False),
    'higgsfield': ((0.8, 0.92, 0.35), union(diamond(0.3), circle(0.0)), True),
    'fal': ((0.62, 0.45, 0.98), dots(0.15, 0.11), True),
    'youtube': ((0.93, 0.12, 0.12), rotated(triangle(0.38), 90), False),
    'github': ((0.86, 0.87, 0.9), ring(0.22, 0.08), True),
    'linear': ((0.37, 0.42, 0.86), rotated(three_bars(0.05), -45), True),
    'stripe': ((0.39, 0.36, 0.98), rotated(bars(0.0, 0.07, 0.28), 60), True),
    'revenuecat': ((0.95, 0.35, 0.36), bars(0.14, 0.06, 0.22), True),
    'cloudflare': ((0.96, 0.51, 0.13), arc(0.2, 0.07), True),
    'gmail': ((0.92, 0.26, 0.21), chevron(0.34, 0.07), False),
    'supabase': ((0.24, 0.81, 0.56), rotated(triangle(0.36), 20), True),
    'vercel': ((0.93, 0.93, 0.94), triangle(0.5), True),
    'shopify': ((0.58, 0.75, 0.28), square_ring(0.18, 0.07), True),
    'slack': ((0.29, 0.09, 0.3), rotated(union(bars(0.1, 0.04, 0.28), rotated(bars(0.1, 0.04, 0.28), 90)), 12), False),
    'notion': ((0.92, 0.92, 0.9), square_ring(0.24, 0.05), True),
    'sentry': ((0.45, 0.36, 0.75), rotated(arc(0.22, 0.06), 180), True),
    'resend': ((0.9, 0.9, 0.92), rotated(chevron(0.3, 0.07), -90), True),
    'metaads': ((0.0, 0.45, 0.94), union(ring(0.12, 0.05), lambda x, y: ring(0.12, 0.05)(x - 0.2, y), lambda x, y: ring(0.12, 0.05)(x + 0.2, y)), True),
    'googleads': ((0.26, 0.52, 0.96), triangle(0.44), False),
    'blender': ((0.92, 0.46, 0.0), union(ring(0.2, 0.07), circle(0.07)), False),
    'unreal': ((0.88, 0.89, 0.91), union(ring(0.26, 0.04), circle(0.12)), True),
    'unity': ((0.88, 0.89, 0.91), rotated(square_ring(0.2, 0.06), 45), True),
    'quickbooks': ((0.17, 0.63, 0.11), dots(0.12, 0.09), True),
}


def luminance(rgb):
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]


def write_marks(prefix, marks):
    for name, (tint, figure, variants) in marks.items():
        pale = luminance(tint) > 0.6
        ink = (0.09, 0.09, 0.1) if pale else (1, 1, 1)
        if variants:
            light_tile = tuple(c * 0.22 for c in tint) if pale else tint
            write_png(os.path.join(OUT, f'{prefix}-{name}-onDark.png'), render(tint, figure, ink))
            write_png(os.path.join(OUT, f'{prefix}-{name}-onLight.png'), render(light_tile, figure, (0.97, 0.97, 0.98) if pale else (1, 1, 1)))
        else:
            write_png(os.path.join(OUT, f'{prefix}-{name}.png'), render(tint, figure, ink))


def main():
    os.makedirs(OUT, exist_ok=True)
    for engine, (tint, figure, variants) in MARKS.items():
        if variants:
            dark_tile = tuple(c * 0.22 for c in tint)
            write_png(os.path.join(OUT, f'agent-{engine}-onDark.png'), render(tint, figure, (0.09, 0.09, 0.1)))
            write_png(os.path.join(OUT, f'agent-{engine}-onLight.png'), render(dark_tile, figure, (0.97, 0.97, 0.98)))
        else:
            write_png(os.path.join(OUT, f'agent-{engine}.png'), render(tint, figure, (1, 1, 1)))
    write_marks('plugin', PLUGIN_MARKS)


if __name__ == '__main__':
    main()
