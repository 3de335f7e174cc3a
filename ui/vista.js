// The Preview view: the first rows of an open file or of the join result, and how a key or
// cell value is shown (its leading and trailing spaces made visible).
import { llamar } from './adaptador.js';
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
  const anchos = anchosColumnas(vista.columnas, vista.filas, getComputedStyle(contenedor).fontFamily);
  const cabeza = html`<thead role="rowgroup"><tr role="row"><th class="n" role="columnheader">#</th>${vista.columnas.map((c) => html`<th role="columnheader" title="${c}">${c}</th>`)}</tr></thead>`;
  const filas = vista.filas.map((fila, i) => html`<tr role="row"><td class="n" role="cell">${i + 1}</td>${fila.map((v) => (v === null
    ? html`<td class="nulo" role="cell">—</td>`
    : html`<td role="cell" title="${v}">${v}</td>`))}</tr>`);
  pintar(contenedor, html`<table class="previa" role="table">${cabeza}<tbody role="rowgroup">${filas}</tbody></table>`);
  contenedor.firstElementChild.style.setProperty('--columnas', anchos.map((a) => a + 'px').join(' '));
  contenedor.scrollTop = 0;
  contenedor.scrollLeft = 0;
  let cuenta = (id === 'resultado' ? 'Result' : nombreDe(id)) + ': ' + num(vista.total) + ' rows';
  if (vista.total > vista.filas.length) cuenta += ' · showing ' + num(vista.filas.length);
  $('#cuenta').textContent = cuenta;
  return true;
}

// ----- column widths -----
// The preview is laid out row by row, each row a grid of the same column widths, and a row
// only when it is seen; so the widths are measured here, once, as the table's own layout
// would give them: the widest text of each column (header in its weight, row numbers in
// their size) plus the cell's padding and border, clamped to the cells' max-width (320px,
// border included).
const RELLENO = 2 * 12 + 1;
const ANCHO_MAX = 320;
const BLANCOS = /[ \t\n\r\f]{2,}|^[ \t\n\r\f]|[ \t\n\r\f]$|[\t\n\r\f]/;

let lienzo = null;

function anchosColumnas(columnas, filas, familia) {
  lienzo ??= document.createElement('canvas').getContext('2d');
  const ctx = lienzo;
  // A cell shows its text on one line, runs of blanks as one space and none at either end.
  const ancho = (v) => ctx.measureText(BLANCOS.test(v) ? v.replace(/[ \t\n\r\f]+/g, ' ').trim() : v).width;
  const ajustar = (w) => Math.min(ANCHO_MAX, Math.ceil(w) + RELLENO);
  ctx.font = '600 12px ' + familia;
  const cabeza = ['#', ...columnas].map(ancho);
  ctx.font = '11px ' + familia;
  let n = cabeza[0];
  for (let i = 1; i <= filas.length; i++) n = Math.max(n, ancho(String(i)));
  const r = [ajustar(n)];
  ctx.font = '12px ' + familia;
  const nulo = ancho('—');
  for (let c = 0; c < columnas.length; c++) {
    let w = cabeza[c + 1];
    for (const fila of filas) {
      const v = fila[c];
      const x = v === null ? nulo : ancho(String(v));
      if (x > w) w = x;
    }
    r.push(ajustar(w));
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
