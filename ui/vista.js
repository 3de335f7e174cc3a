// The Preview view: the first rows of an open file or of the join result, and how a key or
// cell value is shown (its leading and trailing spaces made visible).
import { llamar, enVueloMientras } from './adaptador.js';
import { $, estado, nombreDe, num } from './estado.js';
import { html, pintar } from './marcado.js';
import { mostrar, vacioEstado } from './marco.js';
import { pintarArchivos } from './archivos.js';
import { turnos } from './turno.js';

// Member of `estado` this view writes: `muestra`, the first row of the last preview of the
// join result (absent until one). Every preview request takes a turn; an answer that is no
// longer the newest request is dropped, so a slow preview never draws over a newer one.
const turnoVista = turnos();

export async function verArchivo(id) {
  estado.viendo = id;
  const dibujada = await verTabla(id);
  if (!dibujada) return;
  mostrar('tabla');
  pintarArchivos();
}

// Draws the preview of table `id` ("resultado" for the join result); answers whether it
// was drawn (false when a newer request overtook it).
export async function verTabla(id) {
  const pedido = turnoVista.tomar();
  let vista;
  try {
    vista = await llamar('vista', { id });
  } catch (e) {
    if (!turnoVista.vigente(pedido)) return false;
    throw e;
  }
  if (id === 'resultado') estado.muestra = vista.filas.length > 0 ? vista.filas[0] : [];
  if (!turnoVista.vigente(pedido)) return false;
  const contenedor = $('#vista-tabla');
  const cabeza = html`<thead role="rowgroup"><tr role="row"><th class="n" role="columnheader">#</th>${vista.columnas.map((c) => html`<th role="columnheader" title="${c}">${c}</th>`)}</tr></thead>`;
  const filas = vista.filas.map((fila, i) => html`<tr role="row"><td class="n" role="cell">${i + 1}</td>${fila.map((v) => (v === null
    ? html`<td class="nulo" role="cell">—</td>`
    : html`<td role="cell">${v}</td>`))}</tr>`);
  if (CLASE_TABLA === 'previa') {
    const anchos = anchosColumnas(vista.columnas, vista.filas, getComputedStyle(contenedor).fontFamily);
    hojaAnchos.replaceSync(anchos.map((a, i) => `#vista-tabla .previa :is(th, td):nth-child(${i + 1}) { width: ${a}px; }`).join('\n'));
  }
  pintar(contenedor, html`<table class="${CLASE_TABLA}" role="table">${cabeza}<tbody role="rowgroup">${filas}</tbody></table>`);
  contenedor.scrollTop = 0;
  contenedor.scrollLeft = 0;
  enVueloMientras(() => ponerTitulos(contenedor.querySelector('tbody'), vista.filas, pedido));
  let cuenta = (id === 'resultado' ? 'Result' : nombreDe(id)) + ': ' + num(vista.total) + ' rows';
  if (vista.total > vista.filas.length) cuenta += ' · showing ' + num(vista.filas.length);
  $('#cuenta').textContent = cuenta;
  return true;
}

// Each cell's tooltip is its value. Set once the table has been drawn, a block of rows at a
// time, as work in flight; given up when a newer preview takes over.
const FILAS_POR_BLOQUE = 1000;
const tras = (programar) => new Promise((r) => { programar(r); });

async function ponerTitulos(cuerpo, filas, pedido) {
  await tras(requestAnimationFrame);
  for (let desde = 0; desde < filas.length; desde += FILAS_POR_BLOQUE) {
    await tras(setTimeout);
    if (!turnoVista.vigente(pedido) || !cuerpo.isConnected) return;
    const hasta = Math.min(filas.length, desde + FILAS_POR_BLOQUE);
    for (let i = desde; i < hasta; i++) {
      const fila = filas[i];
      const celdas = cuerpo.rows[i].cells;
      for (let c = 0; c < fila.length; c++) if (fila[c] !== null) celdas[c + 1].title = fila[c];
    }
  }
}

// ----- column widths -----
// The preview is laid out row by row, each row a line of cells at the same column widths,
// and a row only when it is seen; so the widths are measured here, once, as the table's own
// layout would give them: the widest text of each column (header in its weight, row numbers
// in their size) plus the cell's padding and border, clamped to the cells' max-width (320px,
// border included). They reach the cells as one rule a column, in a sheet of their own.
// Not in the window: there the preview stays a plain table (no class), laid out by the
// engine's table layout; its engine's skipping of unseen rows is not relied on, and laying
// out every row of block cells would cost more than the table's own layout.
const CLASE_TABLA = window.webkit?.messageHandlers?.halvenkit ? '' : 'previa';
const hojaAnchos = new CSSStyleSheet();
document.adoptedStyleSheets = [...document.adoptedStyleSheets, hojaAnchos];
const RELLENO = 2 * 12 + 1;
const ANCHO_MAX = 320;
const BLANCOS = /[ \t\n\r\f]{2,}|^[ \t\n\r\f]|[ \t\n\r\f]$|[\t\n\r\f]/;

// measureText shapes its text, too slow for tens of thousands of values. A text of
// characters below U+0300 (the Latin scripts: nothing joins or reorders) is estimated as
// the sum of its characters' advances, each measured once per font and kept; the estimate
// is its width but for kerning, which narrows. The texts whose estimate is within CERCA of
// the widest are measured exactly (at most MEDIDOS different ones; past that the estimates
// stand, a little wide at worst), and so is every text with other characters.
const CERCA = 2;
const MEDIDOS = 16;
const avancesPorFuente = new Map();
let lienzo = null;

function anchoMayor(fuente, textos) {
  lienzo ??= document.createElement('canvas').getContext('2d');
  const ctx = lienzo;
  ctx.font = fuente;
  let avances = avancesPorFuente.get(fuente);
  if (!avances) {
    avances = new Float64Array(0x300).fill(-1);
    avancesPorFuente.set(fuente, avances);
  }
  const medidos = new Map();
  const medir = (v) => {
    let w = medidos.get(v);
    if (w === undefined) {
      w = ctx.measureText(v).width;
      medidos.set(v, w);
    }
    return w;
  };
  const estimados = new Float64Array(textos.length);
  let mayor = 0;
  for (let i = 0; i < textos.length; i++) {
    const v = textos[i];
    let w = 0;
    for (let k = 0; k < v.length; k++) {
      const c = v.charCodeAt(k);
      if (c >= 0x300) {
        w = -1;
        break;
      }
      let a = avances[c];
      if (a < 0) a = avances[c] = ctx.measureText(v[k]).width;
      w += a;
    }
    if (w < 0) w = medir(v);
    estimados[i] = w;
    if (w > mayor) mayor = w;
  }
  let exactos = 0;
  let resultado = 0;
  for (let i = 0; i < textos.length; i++) {
    const v = textos[i];
    let w = estimados[i];
    if (medidos.has(v)) {
      w = medidos.get(v);
    } else if (w >= mayor - CERCA && exactos < MEDIDOS) {
      exactos++;
      w = medir(v);
    }
    if (w > resultado) resultado = w;
  }
  return resultado;
}

// A cell shows its text on one line, runs of blanks as one space and none at either end.
const comoSeVe = (v) => (BLANCOS.test(v) ? v.replace(/[ \t\n\r\f]+/g, ' ').trim() : v);

function anchosColumnas(columnas, filas, familia) {
  const ajustar = (w) => Math.min(ANCHO_MAX, Math.ceil(w) + RELLENO);
  const cabeza = (textos) => anchoMayor('600 12px ' + familia, textos);
  const numeros = Array.from({ length: filas.length }, (_, i) => String(i + 1));
  const r = [ajustar(Math.max(cabeza(['#']), anchoMayor('11px ' + familia, numeros)))];
  for (let c = 0; c < columnas.length; c++) {
    const textos = filas.map((fila) => (fila[c] === null ? '—' : comoSeVe(String(fila[c]))));
    r.push(ajustar(Math.max(cabeza([comoSeVe(columnas[c])]), anchoMayor('12px ' + familia, textos))));
  }
  return r;
}

// ----- copying -----
// The preview's cells are not laid out as table cells, so a copied selection of them is
// written here as the browser writes a table's: the selected part of each row, one row a
// line, its cells tab-separated (a value's own tabs and line breaks as spaces).
function copiarSeleccion(e) {
  const sel = document.getSelection();
  if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return;
  const rango = sel.getRangeAt(0);
  const tabla = $('#vista-tabla table.previa');
  if (!tabla || !tabla.contains(rango.startContainer) || !tabla.contains(rango.endContainer)) return;
  const parte = (celda) => {
    const r = document.createRange();
    r.selectNodeContents(celda);
    if (celda.contains(rango.startContainer)) r.setStart(rango.startContainer, rango.startOffset);
    if (celda.contains(rango.endContainer)) r.setEnd(rango.endContainer, rango.endOffset);
    return r.toString().replace(/[\t\n\r]+/g, ' ');
  };
  let texto = '';
  for (const fila of tabla.rows) {
    if (!rango.intersectsNode(fila)) continue;
    texto += [...fila.cells].filter((c) => rango.intersectsNode(c)).map(parte).join('\t');
    // a row ends its line unless the selection ends inside it
    const entera = document.createRange();
    entera.selectNodeContents(fila);
    if (rango.compareBoundaryPoints(Range.END_TO_END, entera) >= 0) texto += '\n';
  }
  e.clipboardData.setData('text/plain', texto);
  e.preventDefault();
}

export function cablearVista() {
  $('#vista-tabla').addEventListener('copy', copiarSeleccion);
}

export function pintarVacio() {
  turnoVista.saltar();
  pintar($('#vista-tabla'), vacioEstado('Open two files to get started',
    'Drag them into the window or click “Open…”. Halvenkit Data reads them right here, without uploading them anywhere.'));
  $('#cuenta').textContent = '';
}

// A value with its leading and trailing blanks shown as "·" (class `esp`), as markup.
export function claveVisible(texto) {
  const m = /^( *)([\s\S]*?)( *)$/.exec(texto === null || texto === undefined ? '' : String(texto));
  const puntos = (s) => (s === '' ? '' : html`<span class="esp">${'·'.repeat(s.length)}</span>`);
  return html`${puntos(m[1])}${m[2]}${puntos(m[3])}`;
}
