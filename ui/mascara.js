// The Mask tool: the fields of each open file and of the join result that look like
// protected health information, the action chosen for each, a preview of the first row
// before and after, and the de-identified exports with their reports.
import { llamar, servicio, textoDe } from './adaptador.js';
import { $, estado, archivo, nombreDe, num } from './estado.js';
import { html, pintar } from './marcado.js';
import { aviso, ocupado, pedirRuta, vacioEstado } from './marco.js';
import { opciones } from './plan.js';
import { claveVisible } from './vista.js';
import { turnos } from './turno.js';

// The Mask state (`estado.mask`): the source shown, its field list, its first row before
// and after masking, and by source the field lists (`config`) and their PHI counts (`nphi`).
estado.mask = {
  origen: null,
  campos: [],
  antes: null,
  despues: null,
  config: {},
  nphi: {},
};
// Consistency of what is drawn: `campos` is the field list of the source `origenCampos`;
// `antes` is the first row of `origenAntes`; the table on screen was drawn from the list
// `listaDibujada`. A load takes a turn and a masked preview takes another; an answer that
// is no longer the newest is dropped, so one source's fields never meet another's rows.
let origenCampos = null;
let origenAntes = null;
let listaDibujada = null;
const turnoCargaMask = turnos();
const turnoPreviaMask = turnos();
// Scans under way, by source: a second request for the same source waits for the first.
const escaneosMask = new Map();

const ACCIONES = [
  { valor: 'keep', texto: 'Keep as is' },
  { valor: 'remove', texto: 'Remove the field' },
  { valor: 'mask', texto: 'Mask (•••••1234)' },
  { valor: 'code', texto: 'Replace with a code' },
  { valor: 'year', texto: 'Year only' },
  { valor: 'birthyear', texto: 'Birth year (90+ grouped)' },
  { valor: 'zip3', texto: 'ZIP: first 3 digits (000 for small areas)' },
  { valor: 'age90', texto: 'Ages 90+ grouped' },
];

// A new join result: what was found in the last one is dropped.
export function olvidarResultadoMask() {
  delete estado.mask.config.resultado;
  delete estado.mask.nphi.resultado;
}

function origenesMask() {
  const lista = estado.archivos.map((a) => ({ valor: a.id, texto: a.nombre }));
  if (estado.informe) lista.push({ valor: 'resultado', texto: 'Join result' });
  return lista;
}

function columnasOrigenMask(origen) {
  if (origen === 'resultado') return estado.informe?.columnas || [];
  return archivo(origen)?.columnas || [];
}

function camposDe(origen) {
  if (Object.hasOwn(estado.mask.config, origen)) return Promise.resolve(estado.mask.config[origen]);
  // The join result is the one of the join answered last: a scan of an older result is not
  // shared with a newer request, and its answer is not kept.
  const informe = estado.informe;
  const enCurso = escaneosMask.get(origen);
  if (enCurso && (origen !== 'resultado' || enCurso.informe === informe)) return enCurso.promesa;
  const columnas = columnasOrigenMask(origen);
  const promesa = (async () => {
    try {
      const hallazgos = await llamar('phi', { origen });
      const lista = Array.isArray(hallazgos) ? hallazgos : [];
      const campos = columnas.map((col) => {
        const phi = lista.find((h) => h.columna === col) || null;
        return { origen: col, nombre: col, phi, accion: phi ? phi.sugerida : 'keep' };
      });
      if (origen !== 'resultado' || estado.informe === informe) {
        estado.mask.config[origen] = campos;
        estado.mask.nphi[origen] = lista.length;
      }
      return campos;
    } finally {
      if (escaneosMask.get(origen)?.promesa === promesa) escaneosMask.delete(origen);
    }
  })();
  escaneosMask.set(origen, { informe, promesa });
  return promesa;
}

function columnasExportMask(campos) {
  return campos.map((c) => ({ origen: c.origen, nombre: c.nombre, accion: c.accion }));
}

function pintarPestanasMask() {
  pintar($('#mask-archivos'), html`${origenesMask().map((f) => {
    let marca = '';
    if (Object.hasOwn(estado.mask.nphi, f.valor)) {
      const n = estado.mask.nphi[f.valor];
      marca = n > 0 ? html`<span class="n-phi">${n} PHI</span>` : html`<span class="n-phi cero">no PHI</span>`;
    }
    return html`<button type="button" class="mask-archivo" role="tab" data-mask-origen="${f.valor}" aria-selected="${f.valor === estado.mask.origen ? 'true' : 'false'}">${f.texto}${marca}</button>`;
  })}`);
}

function botonesMask(fuentes) {
  const hay = estado.mask.origen !== null;
  for (const id of ['#btn-mask-exportar', '#btn-mask-sugerido', '#btn-mask-todos']) $(id).disabled = !hay;
  $('#btn-mask-todos').textContent = fuentes.length > 1
    ? `Export all ${fuentes.length} de-identified…`
    : 'Export de-identified…';
}

export async function prepararMask() {
  const fuentes = origenesMask();
  const m = estado.mask;
  if (!fuentes.some((f) => f.valor === m.origen)) m.origen = fuentes.length ? fuentes[0].valor : null;
  botonesMask(fuentes);
  if (m.origen !== null) {
    await ocupado(async () => {
      for (const f of fuentes) await camposDe(f.valor);
    });
  }
  pintarPestanasMask();
  if (m.origen === null) {
    turnoCargaMask.saltar();
    listaDibujada = null;
    pintar($('#mask-vista'), vacioEstado('Open a file to de-identify',
      'Veilstone finds names, SSNs, record numbers, birth dates, phones and other identifiers, and removes or masks them before you share the file.'));
    return;
  }
  await ocupado(() => detectarMask());
}

async function detectarMask() {
  const turno = turnoCargaMask.tomar();
  const m = estado.mask;
  const origen = m.origen;
  const campos = await camposDe(origen);
  if (!turnoCargaMask.vigente(turno)) return;
  m.campos = campos;
  origenCampos = origen;
  pintarPestanasMask();
  const v = await llamar('vista', { id: origen });
  if (!turnoCargaMask.vigente(turno)) return;
  m.antes = { columnas: v.columnas, fila: v.filas.length ? v.filas[0] : [] };
  origenAntes = origen;
  await previaMask();
}

async function previaMask() {
  const m = estado.mask;
  const carga = turnoCargaMask.actual();
  const turno = turnoPreviaMask.tomar();
  const origen = origenCampos;
  const campos = m.campos;
  // A load under way draws its own source when its first row is in.
  if (!m.antes || origenAntes !== origen) return;
  const columnas = columnasExportMask(campos);
  let despues = { columnas: [], filas: [] };
  if (columnas.some((c) => c.accion !== 'remove')) despues = await llamar('previa_mask', { origen, columnas });
  if (!turnoCargaMask.vigente(carga) || !turnoPreviaMask.vigente(turno)) return;
  m.despues = despues;
  pintarMask();
}

function ejemploMask(campo) {
  const m = estado.mask;
  const k = m.antes ? m.antes.columnas.indexOf(campo.origen) : -1;
  const antes = k < 0 ? undefined : m.antes.fila[k];
  if (antes === null || antes === undefined) return '';
  if (campo.accion === 'keep') return html`<span class="a">${claveVisible(antes)}</span>`;
  const de = html`<span class="de">${claveVisible(antes)}</span> → `;
  if (campo.accion === 'remove') return html`${de}<span class="quitado">removed</span>`;
  const j = (m.despues?.columnas || []).indexOf(campo.nombre);
  const fila = (m.despues?.filas || [])[0];
  const despues = j < 0 || !fila ? null : fila[j];
  return html`${de}<span class="a">${despues === null || despues === undefined ? '' : claveVisible(despues)}</span>`;
}

function pintarMask() {
  const campos = estado.mask.campos;
  const conPhi = campos.filter((c) => c.phi).length;
  const cambiados = campos.filter((c) => c.accion !== 'keep').length;
  const filas = campos.map((c, i) => {
    let cat;
    if (c.phi) {
      const alta = c.phi.confianza === 'alta';
      cat = html`<b>${c.phi.etiqueta}<span class="confianza${alta ? ' alta' : ''}">${alta ? 'PHI' : 'Possible PHI'}</span></b>
        <span>${c.phi.motivo}</span>`;
    } else {
      cat = html`<span>Not detected as PHI</span>`;
    }
    return html`<tr${c.phi ? html` class="phi"` : ''}><td>${c.origen}</td><td class="cat">${cat}</td>
      <td><select class="elegir" data-mask-accion="${i}" aria-label="${`Action for ${c.origen}`}">${opciones(ACCIONES, c.accion)}</select></td>
      <td class="ejemplo">${ejemploMask(c)}</td></tr>`;
  });
  pintar($('#mask-vista'), html`<div class="mask-resumen"><b>${conPhi}</b> of ${campos.length} fields look like PHI · <b>${cambiados}</b> will be removed or changed</div>
    <table class="mask-tabla"><thead><tr><th>Field</th><th>Detected</th><th>Action</th><th>Example (first row)</th></tr></thead><tbody>${filas}</tbody></table>`);
  listaDibujada = campos;
}

function nombreSalidaMask(origen, texto) {
  if (origen === 'resultado') return 'join-result - deidentified.xlsx';
  const punto = texto.lastIndexOf('.');
  const tallo = punto >= 0 && punto < texto.length - 1 ? texto.slice(0, punto) : texto;
  return `${tallo} - deidentified.xlsx`;
}

async function exportarMask() {
  const origen = estado.mask.origen;
  if (origen === null) return;
  const texto = origen === 'resultado' ? 'Join result' : nombreDe(origen);
  const ruta = await pedirRuta({
    titulo: 'Save the de-identified file',
    nombre: nombreSalidaMask(origen, texto),
    filtros: [{ nombre: 'Excel', extensiones: ['xlsx'] }, { nombre: 'CSV', extensiones: ['csv'] }],
  });
  if (!ruta) return;
  const n = await ocupado(async () => {
    const campos = await camposDe(origen);
    return llamar('exportar', { ruta, origen, herramienta: 'mask', columnas: columnasExportMask(campos) });
  });
  if (n === undefined || n === null) return;
  aviso(`Saved ${num(n)} de-identified rows, plus a de-identification report next to the file.`);
}

// Output names that stay apart: a name already taken in this export, in any letter case,
// gets " (2)", " (3)", … before its extension.
function nombresDistintosMask(nombres) {
  const usados = new Set();
  return nombres.map((nombre) => {
    const tallo = nombre.slice(0, -'.xlsx'.length);
    let candidato = nombre;
    for (let k = 2; usados.has(candidato.toLowerCase()); k++) candidato = `${tallo} (${k}).xlsx`;
    usados.add(candidato.toLowerCase());
    return candidato;
  });
}

async function exportarTodosMask() {
  let carpeta;
  try {
    carpeta = await servicio({ servicio: 'carpeta', titulo: 'Choose a folder for the de-identified files' });
  } catch (e) {
    aviso(textoDe(e), true);
    return;
  }
  if (!carpeta) return;
  const sep = carpeta.includes('\\') ? '\\' : '/';
  const fuentes = origenesMask();
  if (!fuentes.length) return;
  const estandar = fuentes.map((f) => nombreSalidaMask(f.valor, f.texto));
  const nombres = nombresDistintosMask(estandar);
  const base = carpeta.endsWith(sep) ? carpeta : carpeta + sep;
  const rutas = nombres.map((n) => base + n);

  let existentes;
  try {
    existentes = await servicio({ servicio: 'existe', rutas });
  } catch (e) {
    aviso(textoDe(e), true);
    return;
  }
  if (Array.isArray(existentes) && existentes.length) {
    const cuales = nombres.filter((n, k) => existentes.includes(rutas[k]));
    let seguir = false;
    try {
      seguir = await servicio({
        servicio: 'preguntar',
        titulo: 'Replace existing files?',
        mensaje: `${cuales.length === 1 ? 'This file is' : 'These files are'} already in the folder: ${cuales.join(', ')}.\n\nReplace ${cuales.length === 1 ? 'it' : 'them'} with the de-identified ${cuales.length === 1 ? 'file' : 'files'}?`,
        tipo: 'warning',
        aceptar: 'Replace',
        cancelar: 'Cancel',
      });
    } catch (e) {
      aviso(textoDe(e), true);
      return;
    }
    if (seguir !== true) return;
  }

  const guardados = [];
  const fallidos = [];
  await ocupado(async () => {
    for (let k = 0; k < fuentes.length; k++) {
      const f = fuentes[k];
      try {
        const campos = await camposDe(f.valor);
        const n = await llamar('exportar', { ruta: rutas[k], origen: f.valor, herramienta: 'mask', columnas: columnasExportMask(campos) });
        guardados.push(nombres[k] === estandar[k]
          ? `${f.texto} (${num(n)} rows)`
          : `${f.texto} (${num(n)} rows, as ${nombres[k]})`);
      } catch (e) {
        fallidos.push(`${f.texto}: ${textoDe(e)}`);
      }
    }
  });
  pintarPestanasMask();
  let texto = '';
  if (guardados.length) {
    texto = guardados.length === 1
      ? `De-identified 1 file, with its report: ${guardados[0]}. Codes match across files.`
      : `De-identified ${guardados.length} files, each with its report: ${guardados.join(', ')}. Codes match across files.`;
  }
  if (fallidos.length) {
    texto += `${texto ? ' ' : ''}Not saved (${fallidos.length} ${fallidos.length === 1 ? 'file' : 'files'}): ${fallidos.join(' ')}`;
  }
  aviso(texto, fallidos.length > 0);
}

export function cablearMascara() {
  $('#mask-vista').addEventListener('change', (e) => {
    const el = e.target;
    if (!el.dataset || el.dataset.maskAccion === undefined || !listaDibujada) return;
    const campo = listaDibujada[Number(el.dataset.maskAccion)];
    if (!campo || !ACCIONES.some((a) => a.valor === el.value)) return;
    campo.accion = el.value;
    // A table left on screen by a load under way keeps the choice in its source's list only.
    if (listaDibujada === estado.mask.campos) ocupado(() => previaMask());
  });

  $('#mask-archivos').addEventListener('click', (e) => {
    const tab = e.target.closest('[data-mask-origen]');
    if (!tab) return;
    estado.mask.origen = tab.dataset.maskOrigen;
    ocupado(() => detectarMask());
  });

  $('#btn-mask-sugerido').addEventListener('click', () => {
    const campos = estado.mask.config[estado.mask.origen] || [];
    for (const c of campos) c.accion = c.phi ? c.phi.sugerida : 'keep';
    ocupado(() => previaMask());
    aviso('Safe Harbor suggestions applied. Review each field before exporting.');
  });
  $('#btn-mask-exportar').addEventListener('click', () => { exportarMask(); });
  $('#btn-mask-todos').addEventListener('click', () => { exportarTodosMask(); });
}
