#!/usr/bin/python3
"""Draws the program's pictures from geometry: the application picture (ui/icono.png and the
desktop icons in shell/escritorio/hicolor/) and the maker's wordmark in two colours
(ui/corvessa-oscuro.png, ui/corvessa-claro.png). Uses only the standard library.

    /usr/bin/python3 scripts/dibujar_imagenes.py
"""
import math
import os
import struct
import zlib

RAIZ = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))


def png(ruta, ancho, alto, pixeles):
    """Writes RGBA rows (a list of bytearrays) as a PNG file."""
    def trozo(tipo, datos):
        c = struct.pack('>I', len(datos)) + tipo + datos
        return c + struct.pack('>I', zlib.crc32(tipo + datos) & 0xffffffff)
    crudo = b''.join(b'\x00' + bytes(fila) for fila in pixeles)
    datos = (b'\x89PNG\r\n\x1a\n'
             + trozo(b'IHDR', struct.pack('>IIBBBBB', ancho, alto, 8, 6, 0, 0, 0))
             + trozo(b'IDAT', zlib.compress(crudo, 9))
             + trozo(b'IEND', b''))
    os.makedirs(os.path.dirname(ruta), exist_ok=True)
    with open(ruta, 'wb') as f:
        f.write(datos)


def color(hexa):
    return tuple(int(hexa[i:i + 2], 16) for i in (1, 3, 5))


def cubrir(d):
    """Coverage of a pixel whose centre lies at signed distance d (pixels) from an edge."""
    return max(0.0, min(1.0, 0.5 - d))


def sobre(fondo, rgb, a):
    """Paints colour rgb with coverage a over an RGBA pixel (premultiplied mixing)."""
    r0, g0, b0, a0 = fondo
    ao = a + a0 * (1 - a)
    if ao <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mezcla = [(c * a + c0 * a0 * (1 - a)) / ao for c, c0 in zip(rgb, (r0, g0, b0))]
    return (mezcla[0], mezcla[1], mezcla[2], ao)


def a_bytes(lienzo):
    filas = []
    for fila in lienzo:
        b = bytearray()
        for r, g, bl, a in fila:
            b += bytes((int(round(r)), int(round(g)), int(round(bl)), int(round(a * 255))))
        filas.append(b)
    return filas


# ---------------------------------------------------------------- application picture
NAVY, AZUL, TEAL, BLANCO = color('#102a43'), color('#4e97d6'), color('#30c4aa'), (255, 255, 255)


def icono(n):
    """n x n: a navy rounded square holding a blue and a teal disc whose overlap is white."""
    lienzo = []
    e = n / 128.0
    radio_esquina = 26 * e
    medio = n / 2.0
    r = 30 * e
    ca = (medio - 17 * e, medio)
    cb = (medio + 17 * e, medio)
    for y in range(n):
        fila = []
        for x in range(n):
            px, py = x + 0.5, y + 0.5
            # rounded square: signed distance to a box inset by the corner radius
            qx = abs(px - medio) - (medio - radio_esquina)
            qy = abs(py - medio) - (medio - radio_esquina)
            d_caja = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radio_esquina
            p = sobre((0, 0, 0, 0), NAVY, cubrir(d_caja))
            da = cubrir(math.hypot(px - ca[0], py - ca[1]) - r)
            db = cubrir(math.hypot(px - cb[0], py - cb[1]) - r)
            p = sobre(p, AZUL, da)
            p = sobre(p, TEAL, db)
            p = sobre(p, BLANCO, min(da, db))
            fila.append(p)
        lienzo.append(fila)
    return a_bytes(lienzo)


# ---------------------------------------------------------------- wordmark
def arco(cx, cy, rx, ry, desde, hasta, pasos=24):
    """Points of an elliptic arc; angles in degrees, 0 to the right, growing clockwise."""
    return [(cx + rx * math.cos(math.radians(desde + (hasta - desde) * i / pasos)),
             cy + ry * math.sin(math.radians(desde + (hasta - desde) * i / pasos))) for i in range(pasos + 1)]


# Letters as stroke paths on a box 0..1 wide (scaled by each letter's width) and 0..1 high.
def letra(c):
    if c == 'C':
        return 0.86, [arco(0.5, 0.5, 0.42, 0.5 - 0.001, 40, 320)]
    if c == 'O':
        return 0.96, [arco(0.5, 0.5, 0.45, 0.5, 0, 360, 40)]
    if c == 'R':
        return 0.80, [[(0.08, 1.0), (0.08, 0.0), (0.5, 0.0)] + arco(0.5, 0.26, 0.36, 0.26, -90, 90)[1:] + [(0.08, 0.52)],
                      [(0.46, 0.52), (0.9, 1.0)]]
    if c == 'V':
        return 0.90, [[(0.0, 0.0), (0.5, 1.0), (1.0, 0.0)]]
    if c == 'E':
        return 0.72, [[(0.92, 0.0), (0.08, 0.0), (0.08, 1.0), (0.92, 1.0)], [(0.08, 0.5), (0.78, 0.5)]]
    if c == 'S':
        return 0.80, [arco(0.5, 0.26, 0.4, 0.26, -25, -270, 20) + arco(0.5, 0.74, 0.42, 0.26, -90, 155, 20)[1:]]
    if c == 'A':
        return 0.94, [[(0.0, 1.0), (0.5, 0.0), (1.0, 1.0)], [(0.22, 0.64), (0.78, 0.64)]]
    if c == 'D':
        return 0.84, [[(0.08, 0.0), (0.08, 1.0), (0.42, 1.0)] + arco(0.42, 0.5, 0.5, 0.5, 90, -90)[1:] + [(0.08, 0.0)]]
    if c == 'T':
        return 0.80, [[(0.0, 0.0), (1.0, 0.0)], [(0.5, 0.0), (0.5, 1.0)]]
    if c == 'L':
        return 0.66, [[(0.08, 0.0), (0.08, 1.0), (0.95, 1.0)]]
    if c == ' ':
        return 0.5, []
    raise ValueError(c)


def segmentos(texto, x0, y0, alto, grosor, espacio):
    """The stroke segments of a line of capitals, each as (x1, y1, x2, y2), and its width."""
    segs = []
    x = x0
    # the stroke's half width stays inside the letter's box
    m = grosor / 2.0
    for c in texto:
        ancho_rel, trazos = letra(c)
        ancho = ancho_rel * (alto - 2 * m)
        for t in trazos:
            pts = [(x + m + px * ancho, y0 + m + py * (alto - 2 * m)) for px, py in t]
            for (ax, ay), (bx, by) in zip(pts, pts[1:]):
                segs.append((ax, ay, bx, by))
        x += ancho + 2 * m + espacio
    return segs, x - espacio - x0


def distancia(px, py, s):
    ax, ay, bx, by = s
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / l2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def cobertura(ancho, alto, trazos):
    """Coverage of every pixel by strokes given as (segments, thickness)."""
    cob = [[0.0] * ancho for _ in range(alto)]
    for segs, grosor in trazos:
        for s in segs:
            x1 = max(0, int(min(s[0], s[2]) - grosor))
            x2 = min(ancho, int(max(s[0], s[2]) + grosor) + 2)
            y1 = max(0, int(min(s[1], s[3]) - grosor))
            y2 = min(alto, int(max(s[1], s[3]) + grosor) + 2)
            for y in range(y1, y2):
                fila = cob[y]
                for x in range(x1, x2):
                    c = cubrir(distancia(x + 0.5, y + 0.5, s) - grosor / 2.0)
                    if c > fila[x]:
                        fila[x] = c
    return cob


def marca():
    ancho, alto = 640, 123
    grande, g_grueso = 72, 16.0
    segs, w = segmentos('CORVESSA', 0, 0, grande, g_grueso, 9)
    desplazar = (ancho - w) / 2.0
    segs = [(a + desplazar, b + 8, c + desplazar, d + 8) for a, b, c, d in segs]
    chico, c_grueso = 19, 3.2
    segs2, w2 = segmentos('DATA TOOLS', 0, 0, chico, c_grueso, 15)
    desplazar2 = (ancho - w2) / 2.0
    segs2 = [(a + desplazar2, b + 98, c + desplazar2, d + 98) for a, b, c, d in segs2]
    return ancho, alto, cobertura(ancho, alto, [(segs, g_grueso), (segs2, c_grueso)])


def pintar(cob, rgb):
    return [bytearray(b for c in fila for b in (*rgb, int(round(c * 255)))) for fila in cob]


def main():
    png(os.path.join(RAIZ, 'ui', 'icono.png'), 128, 128, icono(128))
    for n in (16, 24, 32, 48, 64, 128, 256, 512):
        png(os.path.join(RAIZ, 'shell', 'escritorio', 'hicolor', '%dx%d' % (n, n), 'apps', 'halvenkit-data.png'),
            n, n, icono(n))
    ancho, alto, cob = marca()
    png(os.path.join(RAIZ, 'ui', 'corvessa-oscuro.png'), ancho, alto, pintar(cob, color('#15202b')))
    png(os.path.join(RAIZ, 'ui', 'corvessa-claro.png'), ancho, alto, pintar(cob, color('#e7ebf0')))


if __name__ == '__main__':
    main()
