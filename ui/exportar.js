// The Export view of the join result: which fields go into the file, their names and order,
// the format, and the save.
import { llamar } from './adaptador.js';
import { $, estado, nombreDe, num } from './estado.js';
import { html, pintar } from './marcado.js';
import { aviso, ocupado, mostrar, pedirRuta, vacioEstado } from './marco.js';
import { claveVisible } from './vista.js';

// Member of `estado` this view writes: `export`, the choices {campos, formato} (absent
// until the first join result).

export function prepararExport() {
  const inf = estado.informe;
  if (!inf) return;
  const antes = new Map();
  (estado.export?.campos || []).forEach((c, pos) => antes.set(c.origen, { ...c, pos }));
  const campos = inf.columnas.map((origen, k) => {
    const [tabla, columna] = inf.fuentes?.[k] || [null, null];
    const previo = antes.get(origen);
    return {
      origen,
      nombre: previo ? previo.nombre : origen,
      incluir: previo ? previo.incluir : true,
      archivo: nombreDe(tabla),
      tabla,
      columna,
      pos: previo ? previo.pos : 1000000 + k,
    };
  });
  campos.sort((a, b) => a.pos - b.pos);
  estado.export = { campos, formato: estado.export?.formato || 'xlsx' };
  pintarExport();
}

function muestraDe(origen) {
  const k = (estado.informe?.columnas || []).indexOf(origen);
  return k < 0 ? undefined : (estado.muestra || [])[k];
}

function filaExport(c, i, total) {
  const muestra = muestraDe(c.origen);
  return html`<li class="exp-fila${c.incluir ? '' : ' apagada'}">
    <input type="checkbox" data-incluir="${i}"${c.incluir ? html` checked` : ''} aria-label="Include ${c.origen}">
    <input type="text" class="exp-nombre" data-nombre="${i}" value="${c.nombre}" spellcheck="false" aria-label="Name in the file">
    <span class="exp-fuente" title="${c.archivo} · ${c.columna}">from <b>${c.archivo}</b>${c.columna !== c.nombre ? html` · ${c.columna}` : ''}</span>
    ${muestra === undefined || muestra === null
    ? html`<span class="exp-sin-muestra"></span>`
    : html`<span class="chip exp-muestra" title="${muestra}">${claveVisible(muestra)}</span>`}
    <span class="exp-mover">
    <button type="button" data-mover="${i}:-1" title="Move up" aria-label="Move up"${i === 0 ? html` disabled` : ''}>↑</button>
    <button type="button" data-mover="${i}:1" title="Move down" aria-label="Move down"${i === total - 1 ? html` disabled` : ''}>↓</button>
    </span></li>`;
}

export function pintarExport() {
  const vista = $('#vista-exportar');
  const ex = estado.export;
  if (!ex) {
    pintar(vista, vacioEstado('Nothing to export yet', 'Join your files first. Then choose here which fields go in the final file.'));
    return;
  }
  const k = ex.campos.filter((c) => c.incluir).length;
  const m = ex.campos.length;
  pintar(vista, html`<div class="exportar"><div class="exp-cabeza"><div><h3>Choose the fields for your file</h3>
    <div class="lado-etiqueta">${num(k)} of ${num(m)} fields · rename them or change their order</div></div>
    <div class="exp-rapidas"><button type="button" class="boton-chico" data-exp="todos">Select all</button>
    <button type="button" class="boton-chico" data-exp="ninguno">Select none</button>
    <button type="button" class="boton-chico" data-exp="sin-claves" title="The join field appears once per file. Keep only the first one.">Hide repeated join fields</button></div></div>
    <ol class="exp-lista">${ex.campos.map((c, i) => filaExport(c, i, m))}</ol>
    <div class="exp-pie"><div class="formato-elegir" role="group" aria-label="File format">
    <button type="button" data-formato="xlsx" aria-pressed="${ex.formato === 'xlsx'}">Excel (.xlsx)</button>
    <button type="button" data-formato="csv" aria-pressed="${ex.formato === 'csv'}">CSV</button></div>
    <span class="resumen">${num(estado.informe?.filas ?? 0)} rows × ${num(k)} fields</span>
    <button type="button" class="boton" id="exp-guardar"${k ? '' : html` disabled`}>Export…</button></div></div>`);
}

async function guardarExport() {
  const ex = estado.export;
  if (!ex) return;
  const columnas = ex.campos.filter((c) => c.incluir).map((c) => ({ origen: c.origen, nombre: c.nombre.trim() }));
  const xlsx = ex.formato === 'xlsx';
  const ruta = await pedirRuta({
    titulo: 'Save the result',
    nombre: `result.${ex.formato}`,
    filtros: [{ nombre: xlsx ? 'Excel' : 'CSV', extensiones: [xlsx ? 'xlsx' : 'csv'] }],
  });
  if (!ruta) return;
  const n = await ocupado(() => llamar('exportar', { ruta, columnas }));
  if (n === undefined || n === null) return;
  aviso(`Saved ${num(n)} rows × ${num(columnas.length)} fields.`);
}

export function cablearExportar() {
  $('#vista-exportar').addEventListener('change', (e) => {
    const el = e.target;
    if (el.dataset?.incluir === undefined || !estado.export) return;
    const c = estado.export.campos[Number(el.dataset.incluir)];
    if (!c) return;
    c.incluir = el.checked;
    pintarExport();
  });

  $('#vista-exportar').addEventListener('input', (e) => {
    const el = e.target;
    if (el.dataset?.nombre === undefined || !estado.export) return;
    const c = estado.export.campos[Number(el.dataset.nombre)];
    if (c) c.nombre = el.value;
  });

  $('#vista-exportar').addEventListener('click', (e) => {
    const b = e.target.closest('button');
    const ex = estado.export;
    if (!b || !ex || !$('#vista-exportar').contains(b)) return;
    const d = b.dataset;
    if (d.mover !== undefined) {
      const [i, paso] = d.mover.split(':').map(Number);
      const j = i + paso;
      if (!ex.campos[i] || j < 0 || j >= ex.campos.length) return;
      const [c] = ex.campos.splice(i, 1);
      ex.campos.splice(j, 0, c);
    } else if (d.exp === 'todos' || d.exp === 'ninguno') {
      for (const c of ex.campos) c.incluir = d.exp === 'todos';
    } else if (d.exp === 'sin-claves') {
      const repetidas = new Set();
      for (const p of estado.pasos) for (const c of p.claves || []) repetidas.add(JSON.stringify([p.tabla, c.der]));
      for (const c of ex.campos) if (repetidas.has(JSON.stringify([c.tabla, c.columna]))) c.incluir = false;
    } else if (d.formato === 'xlsx' || d.formato === 'csv') {
      ex.formato = d.formato;
    } else if (b.id === 'exp-guardar') {
      guardarExport();
      return;
    } else {
      return;
    }
    pintarExport();
  });

  $('#btn-exportar').addEventListener('click', () => mostrar('exportar'));
}
