// Screenshots of the X display of a window test: reads the XWD dump of `xwd -root` and writes
// it as a PNG file, with a few measures for loose checks and the signs that the page is drawn.
import { deflateSync } from 'node:zlib';
import { writeFileSync } from 'node:fs';

// {ancho, alto, rgb: Buffer of ancho*alto*3}
export function leerXwd(b) {
  const u32 = (i) => b.readUInt32BE(i * 4);
  const tamCabecera = u32(0);
  const ancho = u32(4), alto = u32(5), ordenBytes = u32(7), bpp = u32(11), bytesFila = u32(12);
  const mascaras = [u32(14), u32(15), u32(16)];
  const ncolores = u32(19);
  if (u32(1) !== 7 || (bpp !== 32 && bpp !== 24)) throw new Error(`unsupported XWD image (version ${u32(1)}, ${bpp} bits)`);
  const inicio = tamCabecera + ncolores * 12;
  const desplazar = mascaras.map((m) => Math.log2(m & -m));
  const rgb = Buffer.alloc(ancho * alto * 3);
  for (let y = 0; y < alto; y++) {
    for (let x = 0; x < ancho; x++) {
      const i = inicio + y * bytesFila + x * (bpp / 8);
      const p = bpp === 32 ? (ordenBytes === 0 ? b.readUInt32LE(i) : b.readUInt32BE(i))
        : (ordenBytes === 0 ? b.readUIntLE(i, 3) : b.readUIntBE(i, 3));
      for (let c = 0; c < 3; c++) rgb[(y * ancho + x) * 3 + c] = (p & mascaras[c]) >>> desplazar[c];
    }
  }
  return { ancho, alto, rgb };
}

const TABLA_CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const x of buf) c = TABLA_CRC[(c ^ x) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

export function escribirPng(ruta, { ancho, alto, rgb }) {
  const trozo = (tipo, datos) => {
    const t = Buffer.from(tipo, 'latin1');
    const l = Buffer.alloc(4); l.writeUInt32BE(datos.length);
    const c = Buffer.alloc(4); c.writeUInt32BE(crc32(Buffer.concat([t, datos])));
    return Buffer.concat([l, t, datos, c]);
  };
  const cab = Buffer.alloc(13);
  cab.writeUInt32BE(ancho, 0); cab.writeUInt32BE(alto, 4);
  cab[8] = 8; cab[9] = 2; cab[10] = 0; cab[11] = 0; cab[12] = 0;
  const filas = Buffer.alloc((ancho * 3 + 1) * alto);
  for (let y = 0; y < alto; y++) rgb.copy(filas, y * (ancho * 3 + 1) + 1, y * ancho * 3, (y + 1) * ancho * 3);
  writeFileSync(ruta, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    trozo('IHDR', cab), trozo('IDAT', deflateSync(filas)), trozo('IEND', Buffer.alloc(0))]));
}

// How many different colours a rectangle holds (counted up to `tope`).
export function coloresEn({ ancho, rgb }, x0, y0, w, h, tope = 1000) {
  const vistos = new Set();
  for (let y = y0; y < y0 + h; y++) {
    for (let x = x0; x < x0 + w; x++) {
      const i = (y * ancho + x) * 3;
      vistos.add((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
      if (vistos.size >= tope) return vistos.size;
    }
  }
  return vistos.size;
}

// Pixels of the side bar's file badges (green for CSV files) in a column of the side bar.
export function pixelesDeInsignia({ ancho, rgb }) {
  let n = 0;
  for (let y = 200; y < 700; y++) {
    for (let x = 10; x < 60; x++) {
      const i = (y * ancho + x) * 3;
      if (rgb[i + 1] > rgb[i] + 40 && rgb[i + 1] > rgb[i + 2] + 20) n++;
    }
  }
  return n;
}

// How many file badges the side bar shows: runs of rows of that column with badge pixels.
export function contarInsignias({ ancho, rgb }) {
  let n = 0;
  let dentro = false;
  for (let y = 200; y < 700; y++) {
    let verdes = 0;
    for (let x = 10; x < 60; x++) {
      const i = (y * ancho + x) * 3;
      if (rgb[i + 1] > rgb[i] + 40 && rgb[i + 1] > rgb[i + 2] + 20) verdes++;
    }
    if (verdes >= 10 && !dentro) n++;
    dentro = verdes >= 10;
  }
  return n;
}

// Whether the window's page is drawn with at least `archivos` files listed: its side bar and
// its main area are far from blank and as many file badges show.
export function paginaDibujada(imagen, archivos = 1) {
  return coloresEn(imagen, 0, 0, 270, 820) > 40 && coloresEn(imagen, 270, 0, 1010, 820) > 40 &&
    contarInsignias(imagen) >= archivos;
}
