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
  const cabeza = html`<thead><tr><th class="n">#</th>${vista.columnas.map((c) => html`<th title="${c}">${c}</th>`)}</tr></thead>`;
  const filas = vista.filas.map((fila, i) => html`<tr><td class="n">${i + 1}</td>${fila.map((v) => (v === null
    ? html`<td class="nulo">—</td>`
    : html`<td title="${v}">${v}</td>`))}</tr>`);
  const contenedor = $('#vista-tabla');
  pintar(contenedor, html`<table>${cabeza}<tbody>${filas}</tbody></table>`);
  contenedor.scrollTop = 0;
  contenedor.scrollLeft = 0;
  let cuenta = (id === 'resultado' ? 'Result' : nombreDe(id)) + ': ' + num(vista.total) + ' rows';
  if (vista.total > vista.filas.length) cuenta += ' · showing ' + num(vista.filas.length);
  $('#cuenta').textContent = cuenta;
  return true;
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
