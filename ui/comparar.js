// The Compare tool: two versions of a file matched row by row on a key, the summary of what
// changed, the Changed, Added and Removed tables, and the comparison workbook.
import { llamar } from './adaptador.js';
import { $, estado, nombreDe, num, LIMPIEZAS } from './estado.js';
import { html, pintar } from './marcado.js';
import { aviso, ocupado, irA, pedirRuta, vacioEstado } from './marco.js';
import { adivinarClave, columnasDe, limpiezaCopia, nombreNormal, opciones, opcionesArchivos } from './plan.js';
import { turnos } from './turno.js';

// The Compare state (`estado.cmp`): the two files, their key fields, the key cleanups, the
// last report and the tab shown.
estado.cmp = {
  viejo: null,
  nuevo: null,
  kv: null,
  kn: null,
  limpieza: { espacios: true, mayusculas: false, ceros: false, decimales: false, fechas: false, numeros: false },
  informe: null,
  vista: 'resumen',
};
// The files and keys of the comparison that made the current report: its summary and its
// workbook name those, whatever the set-up shows since.
let corridaCmp = null;
// Each request takes a turn; an answer that is no longer the newest of its kind is dropped.
const turnoComparar = turnos();
const turnoVistaCmp = turnos();

const WEB_FABRICANTE = 'https://corvessa.example';

function pestanasCmp() {
  return document.querySelectorAll('#mod-compare .pestana[data-cmp]');
}

// How many columns of the two files, keys aside, look like the same column.
function columnasCompartidas(viejas, nuevas, kv, kn) {
  const v = viejas.filter((c) => c !== kv).map(nombreNormal);
  const n = nuevas.filter((c) => c !== kn).map(nombreNormal);
  const enNuevas = new Set(n);
  const compartidas = v.filter((c) => enNuevas.has(c)).length;
  const total = new Set([...v, ...n]).size || 1;
  return { compartidas, total };
}

function avisoVersiones(viejas, nuevas) {
  const c = estado.cmp;
  const caja = $('#cmp-aviso');
  if (!c.viejo || !c.nuevo || c.viejo === c.nuevo) {
    caja.hidden = true;
    return;
  }
  const { compartidas, total } = columnasCompartidas(viejas, nuevas, c.kv, c.kn);
  if (compartidas / total >= 0.3) {
    caja.hidden = true;
    pintar(caja, html``);
    return;
  }
  let cuantas;
  if (compartidas === 0) cuantas = `share no columns besides ${c.kv}`;
  else cuantas = `share only ${compartidas} ${compartidas === 1 ? 'column' : 'columns'} besides ${c.kv}`;
  const otro = 'They don’t look like two versions of the same file. Compare shows what changed between versions '
    + '(for example, September’s and October’s payroll). To combine different files, use Join.';
  pintar(caja, html`<p><b>${nombreDe(c.viejo)}</b> and <b>${nombreDe(c.nuevo)}</b> ${cuantas}. ${otro}</p>
    <button type="button" class="boton-chico" id="cmp-ir-join">Go to Join</button>`);
  caja.hidden = false;
}

export function pintarCompare() {
  const c = estado.cmp;
  const ids = estado.archivos.map((a) => a.id);
  if (!ids.includes(c.viejo)) c.viejo = ids.length ? ids[0] : null;
  if (!ids.includes(c.nuevo) || c.nuevo === c.viejo) c.nuevo = ids.find((id) => id !== c.viejo) ?? null;
  pintar($('#cmp-viejo'), html`${opcionesArchivos(ids, c.viejo)}`);
  pintar($('#cmp-nuevo'), html`${opcionesArchivos(ids, c.nuevo)}`);
  if (c.nuevo === null) $('#cmp-nuevo').selectedIndex = -1;

  const viejas = c.viejo ? columnasDe(c.viejo) : [];
  const nuevas = c.nuevo ? columnasDe(c.nuevo) : [];
  if (!viejas.includes(c.kv) || !nuevas.includes(c.kn)) {
    if (viejas.length && nuevas.length) {
      const par = adivinarClave(viejas, nuevas);
      c.kv = par.izq;
      c.kn = par.der;
    } else {
      c.kv = null;
      c.kn = null;
    }
  }
  pintar($('#cmp-clave-viejo'), html`${opciones(viejas.map((x) => ({ valor: x, texto: x })), c.kv)}`);
  pintar($('#cmp-clave-nuevo'), html`${opciones(nuevas.map((x) => ({ valor: x, texto: x })), c.kn)}`);

  pintar($('#cmp-limpieza'), html`<span class="limpieza-titulo">When matching keys:</span>
    ${LIMPIEZAS.map((l) => html`<label class="ficha"><input type="checkbox" data-cmp-limpieza="${l.id}"${c.limpieza[l.id] ? html` checked` : ''}>${l.nombre}</label>`)}`);

  $('#btn-comparar').disabled = !(c.viejo && c.nuevo && c.viejo !== c.nuevo);
  avisoVersiones(viejas, nuevas);
  if (c.informe === null) {
    pintar($('#cmp-vista'), vacioEstado('Compare two versions of a file',
      'Open the older and the newer version (for example, September’s and October’s payroll), choose the field that identifies each row, and click Compare.'));
  }
}

async function comparar() {
  const c = estado.cmp;
  const turno = turnoComparar.tomar();
  const inicio = performance.now();
  const plan = {
    viejo: c.viejo,
    nuevo: c.nuevo,
    claves: [{ izq: c.kv, der: c.kn }],
    limpieza: limpiezaCopia(c.limpieza),
    ignorar_espacios: true,
  };
  const corrida = {
    viejo: c.viejo, nuevo: c.nuevo, kv: c.kv, kn: c.kn,
    nombreViejo: nombreDe(c.viejo), nombreNuevo: nombreDe(c.nuevo),
  };
  const r = await llamar('comparar', { plan });
  if (!turnoComparar.vigente(turno)) return;
  c.informe = r;
  corridaCmp = corrida;
  $('#btn-cmp-exportar').disabled = false;
  await verCmp('resumen');
  const ms = Math.round(performance.now() - inicio);
  aviso(`Compared in ${ms} ms: ${num(r.cambiadas)} changed, ${num(r.nuevas)} added, ${num(r.borradas)} removed.`);
}

// A note of the summary: `negrita` in bold, then `resto` (each a text or markup).
function notaCmp(alerta, negrita, resto) {
  return html`<div class="nota${alerta ? ' alerta' : ''}"><p>${negrita ? html`<b>${negrita}</b>` : ''}${resto}</p></div>`;
}

function resumenCmp() {
  const r = estado.cmp.informe;
  const corrida = corridaCmp || {};
  const viejo = corrida.nombreViejo ?? nombreDe(estado.cmp.viejo);
  const nuevo = corrida.nombreNuevo ?? nombreDe(estado.cmp.nuevo);
  const columnas = r.columnas || [];
  const k = columnas.length;
  const tarjeta = (clase, cifra, etiqueta) =>
    html`<div class="tarjeta${clase}"><span class="cifra">${num(cifra)}</span><span class="lado-etiqueta">${etiqueta}</span></div>`;
  const tarjetas = html`<div class="tarjetas">
    ${tarjeta('', r.iguales, k ? 'rows unchanged' : 'rows matched by key (no columns to compare)')}
    ${tarjeta(' cambio', r.cambiadas, `rows changed · ${num(r.celdas_cambiadas)} cells`)}
    ${tarjeta(' nueva', r.nuevas, 'rows added')}
    ${tarjeta(' borrada', r.borradas, 'rows removed')}
    </div>`;

  const lista = (xs) => (xs || []).join(', ');
  const notas = [];
  if (!k) {
    notas.push(notaCmp(true, 'Nothing was compared.', html` The two files don’t share any columns besides the key, so there are no values to compare — the rows were only matched. To combine their columns, use <b>Join</b>.`));
  }
  if (r.repetidas_viejo || r.repetidas_nuevo) {
    notas.push(notaCmp(true, 'Some keys repeat', ` (${num(r.repetidas_viejo)} in ${viejo}, ${num(r.repetidas_nuevo)} in ${nuevo}). Rows with the same key were matched in the order they appear; extra ones show as added or removed. Check that you chose a field that identifies each row.`));
  }
  if ((r.columnas_ambiguas || []).length) {
    notas.push(notaCmp(true, 'Not compared — ambiguous column names:', ` ${lista(r.columnas_ambiguas)}. Two columns have almost the same name (for example “Sq Ft” and “SqFt”), so they weren’t matched automatically. Rename one so the names match exactly.`));
  }
  if (r.sin_clave_viejo || r.sin_clave_nuevo) {
    notas.push(notaCmp(false, 'Rows without a key were not compared', `: ${num(r.sin_clave_viejo)} in ${viejo}, ${num(r.sin_clave_nuevo)} in ${nuevo}.`));
  }
  if (r.solo_mayusculas) {
    notas.push(notaCmp(false, `${num(r.solo_mayusculas)} of the changed cells only differ in upper/lower case`, ' (for example “Agree” and “agree”). They are counted as changes.'));
  }
  if (r.vacio_vs_nulo) {
    notas.push(notaCmp(false, `${num(r.vacio_vs_nulo)} of the changed cells go between empty and NULL, N/A or “-”.`, ' They are counted as changes.'));
  }
  if (r.mismo_valor) {
    const n = num(r.mismo_valor);
    notas.push(notaCmp(false, r.mismo_valor === 1 ? `${n} cell has the same value written differently` : `${n} cells have the same value written differently`,
      ' (for example 6.22 and $6.22, 1234 and 1,234, 12 and 12.00, or the same date written two ways). They are not counted as changes.'));
  }
  if ((r.solo_viejo || []).length) notas.push(notaCmp(false, '', `Only in ${viejo} (not compared): ${lista(r.solo_viejo)}`));
  if ((r.solo_nuevo || []).length) notas.push(notaCmp(false, '', `Only in ${nuevo} (not compared): ${lista(r.solo_nuevo)}`));
  if (k && !r.cambiadas && !r.nuevas && !r.borradas) {
    notas.push(notaCmp(false, '', `No differences: both versions have the same rows and values in the ${k} columns compared.`));
  }

  const porColumna = r.por_columna || [];
  let barras = '';
  if (porColumna.length) {
    const mayor = Math.max(1, ...porColumna.map((p) => p.cambios));
    barras = html`<h3>Changes by column</h3><div class="barras">
      ${porColumna.slice(0, 15).map((p) => html`<div class="barra-col"><span class="nombre" title="${p.columna}">${p.columna}</span>
        <span class="pista"><i style="width:${((p.cambios / mayor) * 100).toFixed(3)}%"></i></span>
        <span class="n">${num(p.cambios)}</span></div>`)}
      </div>`;
  }
  return html`<div class="cmp-resumen">${tarjetas}
    <div class="lado-etiqueta">${viejo} (${num(r.filas_viejo)} rows) → ${nuevo} (${num(r.filas_nuevo)} rows) · ${k} columns compared</div>
    ${notas}${barras}</div>`;
}

function tablaCmp(cual, v) {
  const cambios = cual === 'cmp_cambios';
  const cabeza = html`<thead><tr><th class="n">#</th>${v.columnas.map((c) => html`<th title="${c}">${c}</th>`)}</tr></thead>`;
  const filas = v.filas.map((fila, i) => {
    const celdas = fila.map((valor, j) => {
      let clase = '';
      if (cambios && j === 2) clase = 'antes';
      else if (cambios && j === 3) clase = 'despues';
      else if (valor === null) clase = 'nulo';
      return html`<td${clase ? html` class="${clase}"` : ''} title="${valor === null ? '' : valor}">${valor === null ? '—' : valor}</td>`;
    });
    return html`<tr><td class="n">${i + 1}</td>${celdas}</tr>`;
  });
  return html`<table>${cabeza}<tbody>${filas}</tbody></table>`;
}

export async function verCmp(cual) {
  const c = estado.cmp;
  const turno = turnoVistaCmp.tomar();
  c.vista = cual;
  for (const tab of pestanasCmp()) tab.setAttribute('aria-selected', tab.dataset.cmp === cual ? 'true' : 'false');
  if (c.informe === null) return;
  const contenedor = $('#cmp-vista');
  if (cual === 'resumen') {
    pintar(contenedor, resumenCmp());
    contenedor.scrollTop = 0;
    $('#cmp-cuenta').textContent = '';
    return;
  }
  const v = await llamar('vista', { id: cual });
  if (!turnoVistaCmp.vigente(turno)) return;
  pintar(contenedor, v.filas.length ? tablaCmp(cual, v) : vacioEstado('Nothing here', 'No rows in this group.'));
  contenedor.scrollTop = 0;
  contenedor.scrollLeft = 0;
  let cuenta = `${num(v.total)} ${cual === 'cmp_cambios' ? 'cell changes' : 'rows'}`;
  if (v.total > v.filas.length) cuenta += ` · showing ${num(v.filas.length)}`;
  $('#cmp-cuenta').textContent = cuenta;
}

function filasResumenCmp() {
  const r = estado.cmp.informe;
  const corrida = corridaCmp || {};
  const viejo = corrida.nombreViejo ?? nombreDe(estado.cmp.viejo);
  const nuevo = corrida.nombreNuevo ?? nombreDe(estado.cmp.nuevo);
  const kv = corrida.kv ?? estado.cmp.kv;
  const kn = corrida.kn ?? estado.cmp.kn;
  const d = (n) => String(n ?? 0);
  return [
    ['Before (older version)', `${viejo} — ${d(r.filas_viejo)} rows`],
    ['After (newer version)', `${nuevo} — ${d(r.filas_nuevo)} rows`],
    ['Rows matched by', `${kv} ↔ ${kn}`],
    ['Rows unchanged', d(r.iguales)],
    ['Rows changed', `${d(r.cambiadas)} (${d(r.celdas_cambiadas)} cells)`],
    ['Same value, different format', `${d(r.mismo_valor)} cells (not counted as changes)`],
    ['Changes that are only upper/lower case', d(r.solo_mayusculas)],
    ['Changes between empty and NULL/N/A', d(r.vacio_vs_nulo)],
    ['Rows without a key (not compared)', `${d(r.sin_clave_viejo)} before · ${d(r.sin_clave_nuevo)} after`],
    ['Rows added', d(r.nuevas)],
    ['Rows removed', d(r.borradas)],
    ['Columns compared', (r.columnas || []).join(', ')],
    ['Created with', `Halvenkit Data · Compare — ${WEB_FABRICANTE}`],
  ];
}

async function exportarComparacion() {
  if (estado.cmp.informe === null) return;
  const ruta = await pedirRuta({
    titulo: 'Save the comparison',
    nombre: 'comparison.xlsx',
    filtros: [{ nombre: 'Excel', extensiones: ['xlsx'] }],
  });
  if (!ruta) return;
  const resumen = filasResumenCmp();
  const hecho = await ocupado(async () => {
    await llamar('exportar_comparacion', { ruta, resumen });
    return true;
  });
  if (hecho) aviso('Comparison saved: Summary, Changed, Added and Removed sheets.');
}

export function cablearComparar() {
  $('#mod-compare').addEventListener('change', (e) => {
    const el = e.target;
    const c = estado.cmp;
    if (el.dataset && el.dataset.cmpLimpieza !== undefined) {
      if (LIMPIEZAS.some((l) => l.id === el.dataset.cmpLimpieza)) c.limpieza[el.dataset.cmpLimpieza] = el.checked;
      return;
    }
    if (el.id === 'cmp-viejo' || el.id === 'cmp-nuevo') {
      c[el.id === 'cmp-viejo' ? 'viejo' : 'nuevo'] = el.value;
      c.kv = null;
      c.kn = null;
    } else if (el.id === 'cmp-clave-viejo') {
      c.kv = el.value;
    } else if (el.id === 'cmp-clave-nuevo') {
      c.kn = el.value;
    } else {
      return;
    }
    pintarCompare();
  });

  $('#btn-comparar').addEventListener('click', () => { ocupado(() => comparar()); });
  for (const tab of pestanasCmp()) {
    tab.addEventListener('click', () => { ocupado(() => verCmp(tab.dataset.cmp)); });
  }
  $('#btn-cmp-exportar').addEventListener('click', () => { exportarComparacion(); });
  $('#cmp-aviso').addEventListener('click', (e) => {
    if (e.target.closest('#cmp-ir-join')) irA('join');
  });
}
