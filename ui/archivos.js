// The open files: the open dialog, opening paths (also dropped ones and the start files),
// another sheet of a workbook, closing a file, and the file list of the side bar.
import { llamar, servicio, textoDe } from './adaptador.js';
import { $, estado, archivo, ext, num, EXTENSIONES, LIBROS, LIMITE_SOLTAR } from './estado.js';
import { html, pintar } from './marcado.js';
import { aviso, ocupado, pintarTodo } from './marco.js';
import { sugerirPlan, repararClaves } from './plan.js';
import { verArchivo, pintarVacio } from './vista.js';

export async function elegirArchivos() {
  let respuesta;
  try {
    respuesta = await servicio({
      servicio: 'abrir',
      titulo: 'Open files',
      filtros: [{ nombre: 'Excel, CSV or DBF', extensiones: EXTENSIONES }],
      multiple: true,
    });
  } catch (e) {
    aviso(textoDe(e), true);
    return;
  }
  let rutas = [];
  if (Array.isArray(respuesta)) rutas = respuesta;
  else if (typeof respuesta === 'string' && respuesta !== '') rutas = [respuesta];
  if (rutas.length > 0) abrirRutas(rutas);
}

export async function abrirRutas(rutas) {
  const aceptadas = rutas.filter((r) => EXTENSIONES.includes(ext(r)));
  if (aceptadas.length < rutas.length) {
    aviso('Some files are not Excel, CSV or DBF and were not opened.', true);
  }
  for (const ruta of aceptadas) {
    await ocupado(async () => {
      const hojas = LIBROS.includes(ext(ruta)) ? await llamar('hojas', { ruta }) : null;
      const tabla = await llamar('abrir', { ruta, hoja: null });
      tabla.hojas = hojas;
      estado.archivos.push(tabla);
      sugerirPlan();
      verArchivo(tabla.id).catch(() => {});
    });
  }
  pintarTodo();
}

export async function cambiarHoja(id, hoja) {
  const entrada = archivo(id);
  if (entrada) {
    await ocupado(async () => {
      const nueva = await llamar('abrir', { ruta: entrada.ruta, hoja });
      await llamar('cerrar', { id });
      for (const k of ['id', 'nombre', 'ruta', 'hoja', 'columnas', 'filas']) entrada[k] = nueva[k];
      if (estado.base === id) estado.base = nueva.id;
      for (const paso of estado.pasos) {
        if (paso.contra === id) paso.contra = nueva.id;
        if (paso.tabla === id) paso.tabla = nueva.id;
      }
      repararClaves();
      verArchivo(nueva.id).catch(() => {});
    });
  }
  pintarTodo();
}

export async function quitarArchivo(id) {
  await ocupado(() => llamar('cerrar', { id }));
  estado.archivos = estado.archivos.filter((a) => a.id !== id);
  if (estado.base === id) {
    estado.base = null;
    estado.pasos = [];
  }
  estado.pasos = estado.pasos.filter((p) => p.contra !== id && p.tabla !== id);
  if (estado.viendo === id) estado.viendo = null;
  sugerirPlan();
  pintarTodo();
  if (!estado.viendo) pintarVacio();
}

function selectorHojas(a) {
  if (!Array.isArray(a.hojas) || a.hojas.length <= 1) return '';
  return html`<select data-hoja="${a.id}" aria-label="Sheet">${a.hojas.map((h) =>
    html`<option value="${h}"${h === a.hoja ? html` selected` : ''}>${h}</option>`)}</select>`;
}

export function pintarArchivos() {
  pintar($('#archivos'), html`${estado.archivos.map((a) => {
    const formato = ext(a.nombre);
    return html`<li class="archivo" data-id="${a.id}" aria-current="${estado.viendo === a.id ? 'true' : 'false'}">
      <span class="formato ${formato}">${formato.toUpperCase()}</span>
      <span class="archivo-nombre" title="${a.ruta}">${a.nombre}</span>
      <button type="button" class="quitar" data-quitar="${a.id}" title="Close file" aria-label="${'Close ' + a.nombre}">✕</button>
      <span class="archivo-datos">${num(a.filas)} rows · ${a.columnas.length} col.${selectorHojas(a)}</span></li>`;
  })}`);
  $('#soltar').hidden = estado.archivos.length >= LIMITE_SOLTAR;
}
