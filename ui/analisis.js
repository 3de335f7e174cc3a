// The join run and the Analysis view: the key checks before a join, the join itself (with
// the question before a very large result), and the field types of every file.
import { llamar, servicio, textoDe } from './adaptador.js';
import { $, estado, nombreDe, num } from './estado.js';
import { html, pintar } from './marcado.js';
import { aviso, ocupado, mostrar } from './marco.js';
import { pintarArchivos } from './archivos.js';
import { limpiezaCopia, nombreNormal, pintarPasos } from './plan.js';
import { pintarDiagnostico } from './diagnostico.js';
import { verTabla, claveVisible } from './vista.js';
import { prepararExport } from './exportar.js';
import { olvidarResultadoMask } from './mascara.js';
import { turnos } from './turno.js';

// Members of `estado` this tool writes, absent until the first analysis: `analisis`, the
// last answer of `analizar`, and `bloqueo`, true while the last press of "Join" was
// stopped by the key checks.
const turnoAnalisis = turnos();
const turnoUnion = turnos();

const TIPO_CORTO = {
  code: 'Code', integer: 'Whole number', decimal: 'Decimal', number: 'Number', date: 'Date',
  yesno: 'Yes / No', text: 'Text', mixed: 'Mixed', empty: 'Empty',
};
const FAMILIA = {
  code: 'n', integer: 'n', decimal: 'n', number: 'n', date: 'd', yesno: 'b', text: 't', mixed: 'm', empty: '',
};
const ESTADO_CHEQUEO = { ok: '✓ Ready to join', arreglable: 'Needs a fix', incompatible: 'Not compatible' };
const TEXTO_GRANDE = 'This join would create';

function planActual(permitirGrande) {
  const plan = { base: estado.base, pasos: estado.pasos };
  if (permitirGrande !== undefined) plan.permitir_grande = permitirGrande;
  return plan;
}

export function duracion(ms) {
  if (ms < 1000) return `${num(ms)} ms`;
  return `${(ms / 1000).toLocaleString('es-US', { minimumFractionDigits: 1, maximumFractionDigits: 1 })} s`;
}

export async function analizar({ mostrarVista = true } = {}) {
  const plan = estado.pasos.length ? planActual() : null;
  const turno = turnoAnalisis.tomar();
  const r = await llamar('analizar', { plan });
  if (!turnoAnalisis.vigente(turno)) return undefined;
  estado.analisis = r;
  $('#punto-analisis').hidden = !r.chequeos.some((c) => c.estado !== 'ok');
  pintarAnalisis();
  if (mostrarVista) mostrar('analisis');
  return r;
}

export async function unir() {
  const r = await ocupado(() => analizar({ mostrarVista: false }));
  if (!r) return;
  if (r.chequeos.some((c) => c.estado !== 'ok')) {
    estado.bloqueo = true;
    pintarAnalisis();
    mostrar('analisis');
    return;
  }
  await hacerUnion();
}

export async function hacerUnion(permitirGrande = false) {
  estado.bloqueo = false;
  pintarAnalisis();
  const plan = planActual(permitirGrande);
  const turno = turnoUnion.tomar();
  let rechazo = null;
  await ocupado(async () => {
    const inicio = performance.now();
    let r;
    try {
      r = await llamar('unir', { plan });
    } catch (e) {
      const texto = textoDe(e);
      if (!permitirGrande && texto.startsWith(TEXTO_GRANDE)) {
        rechazo = texto;
        return;
      }
      throw e;
    }
    if (!turnoUnion.vigente(turno)) return;
    const ms = Math.round(performance.now() - inicio);
    estado.informe = r;
    olvidarResultadoMask();
    estado.viendo = 'resultado';
    await verTabla('resultado');
    if (!turnoUnion.vigente(turno)) return;
    pintarDiagnostico();
    const problema = r.pasos.some((p) => p.sugerencias && p.sugerencias.length > 0);
    $('#punto-diag').hidden = !problema;
    prepararExport();
    $('#btn-exportar').disabled = false;
    aviso(`Done: ${num(r.filas)} rows in ${duracion(ms)}.`);
    mostrar(problema ? 'diagnostico' : 'tabla');
  });
  if (rechazo !== null) {
    let seguir = false;
    try {
      seguir = await servicio({
        servicio: 'preguntar',
        titulo: 'Very large join',
        mensaje: `${rechazo}\n\nA result this big can use a lot of memory and take a while.`,
        tipo: 'warning',
        aceptar: 'Join anyway',
        cancelar: 'Cancel',
      });
    } catch (e) {
      aviso(textoDe(e), true);
      return;
    }
    if (seguir === true) await hacerUnion(true);
    return;
  }
  pintarArchivos();
}

function perfilHtml(p, nombreArchivo) {
  if (!p) return html`<div class="campo-perfil"><div class="falta">—</div></div>`;
  const chips = (p.ejemplos || []).map((v) => html`<span class="chip">${claveVisible(v)}</span>`);
  return html`<div class="campo-perfil">
    <div class="archivo-de" title="${nombreArchivo}">${nombreArchivo}</div>
    <div class="campo-nombre">${p.nombre}</div>
    <span class="tipo-ficha ${p.tipo}">${TIPO_CORTO[p.tipo] ?? p.tipo}</span>
    <div class="tipo-desc">${p.descripcion}</div>
    ${chips.length ? html`<div class="chips">${chips}</div>` : ''}
    <div class="campo-datos">${num(p.total - p.vacias)} filled · ${num(p.vacias)} empty · ~${num(p.distintos)} different values</div>
    </div>`;
}

function tarjetaChequeo(c) {
  const izqNombre = nombreDe(c.contra);
  const derNombre = nombreDe(c.tabla);
  const pares = [];
  const cuantos = Math.max(c.izq?.length || 0, c.der?.length || 0);
  for (let i = 0; i < cuantos; i++) {
    pares.push(html`<div class="campos-par">${perfilHtml(c.izq?.[i], izqNombre)}<span class="vs">↔</span>${perfilHtml(c.der?.[i], derNombre)}</div>`);
  }
  const avisos = c.avisos && c.avisos.length
    ? html`<ul class="avisos">${c.avisos.map((a) => html`<li>${a}</li>`)}</ul>`
    : '';
  const sugerida = c.unen_sugerida > c.unen_actual
    ? html`<span class="vs">→</span><div class="estimado-caso"><span class="lado-etiqueta">With the suggested fixes</span>
      <div><span class="cifra-chica">${num(c.unen_sugerida)}</span> of ${num(c.filas_izq)} rows match</div></div>
      <button type="button" class="boton-chico" data-accion="aplicar" data-paso="${Number(c.paso)}">Apply fixes</button>`
    : '';
  return html`<section class="diag-paso">
    <div class="diag-titulo"><span>${izqNombre} <span class="vs">↔</span> ${derNombre}</span>
    <span class="estado ${c.estado}">${ESTADO_CHEQUEO[c.estado] ?? c.estado}</span></div>
    ${pares}${avisos}
    <div class="estimado"><div class="estimado-caso"><span class="lado-etiqueta">With your current settings</span>
    <div><span class="cifra-chica">${num(c.unen_actual)}</span> of ${num(c.filas_izq)} rows match</div></div>
    ${sugerida}</div></section>`;
}

function claveMatriz(nombre) {
  const k = nombreNormal(nombre);
  return k || String(nombre ?? '');
}

function matriz(tablas) {
  const filas = new Map();
  tablas.forEach((t, ti) => {
    for (const c of t.columnas || []) {
      const k = claveMatriz(c.nombre);
      let fila = filas.get(k);
      if (!fila) {
        fila = { nombre: c.nombre, celdas: new Map() };
        filas.set(k, fila);
      }
      fila.celdas.set(ti, c);
    }
  });
  const union = new Set();
  for (const p of estado.pasos) {
    for (const c of p.claves || []) {
      union.add(JSON.stringify([p.contra, c.izq]));
      union.add(JSON.stringify([p.tabla, c.der]));
    }
  }
  const cabeza = tablas.map((t) => html`<th>${t.nombre}<span class="filas-archivo">${num(t.filas)} rows</span></th>`);
  const cuerpo = [...filas.values()].map((fila) => {
    const familias = new Set();
    for (const c of fila.celdas.values()) {
      const f = FAMILIA[c.tipo] ?? '';
      if (f) familias.add(f);
    }
    const choca = fila.celdas.size > 1 && familias.size > 1;
    const llave = tablas.some((t, ti) => fila.celdas.has(ti)
      && union.has(JSON.stringify([t.id, fila.celdas.get(ti).nombre])));
    const celdas = tablas.map((t, ti) => {
      const c = fila.celdas.get(ti);
      return c
        ? html`<td><span class="tipo-ficha ${c.tipo}">${TIPO_CORTO[c.tipo] ?? c.tipo}</span><div class="tipo-desc">${c.descripcion}</div></td>`
        : html`<td class="falta">—</td>`;
    });
    return html`<tr${choca ? html` class="choca"` : ''}><td>
      ${llave ? html`<span class="llave" title="Join field">⚷</span> ` : ''}${fila.nombre}
      ${choca ? html` <span class="choque" title="This field has a different type in each file">⚠</span>` : ''}
      </td>${celdas}</tr>`;
  });
  return html`<div class="matriz-caja"><table class="matriz"><thead><tr><th>Field</th>${cabeza}</tr></thead><tbody>${cuerpo}</tbody></table></div>`;
}

export function pintarAnalisis() {
  const a = estado.analisis;
  if (!a) return;
  const chequeos = a.chequeos || [];
  const malos = chequeos.filter((c) => c.estado !== 'ok');
  let bloqueo = '';
  if (estado.bloqueo && malos.length) {
    const incompatible = malos.some((c) => c.estado === 'incompatible');
    bloqueo = html`<div class="aviso-union${incompatible ? ' incompatible' : ''}"><div class="aviso-union-texto">
      ${incompatible
    ? html`<b>These fields can’t be joined as they are.</b> No row would match, even after cleaning. Check that you picked the right fields.`
    : html`<b>Your join fields don’t match yet.</b> Halvenkit Data found what’s different and how to fix it.`}
      </div>
      ${incompatible ? '' : html`<button type="button" class="boton" data-accion="arreglar-unir">Apply fixes &amp; Join</button>`}
      <button type="button" class="boton-chico" data-accion="unir-igual">Join anyway</button></div>`;
  }
  const campos = chequeos.length ? html`<h3>Join fields</h3>${chequeos.map(tarjetaChequeo)}` : '';
  pintar($('#vista-analisis'), html`<div class="analisis">${bloqueo}${campos}<h3>Field types</h3>${matriz(a.tablas || [])}</div>`);
}

function aplicarSugeridas(soloPaso = null) {
  for (const c of estado.analisis?.chequeos || []) {
    if (c.estado !== 'arreglable') continue;
    if (soloPaso !== null && c.paso !== soloPaso) continue;
    const paso = estado.pasos[c.paso];
    if (paso) paso.limpieza = limpiezaCopia(c.sugerida);
  }
  pintarPasos();
}

export function cablearAnalisis() {
  $('#btn-unir').addEventListener('click', () => { unir(); });
  $('#btn-analizar').addEventListener('click', () => { ocupado(() => analizar()); });

  $('#vista-analisis').addEventListener('click', async (e) => {
    const b = e.target.closest('button[data-accion]');
    if (!b) return;
    const accion = b.dataset.accion;
    if (accion === 'aplicar') {
      aplicarSugeridas(Number(b.dataset.paso));
      await ocupado(() => analizar());
      aviso('Fixes applied. You can join now.');
    } else if (accion === 'arreglar-unir') {
      aplicarSugeridas();
      await unir();
    } else if (accion === 'unir-igual') {
      await hacerUnion();
    }
  });
}
