'use strict';

// ===== adapter =====
// Commands and shell services reach the native side through one of two hosts: the
// window's script message handler (one JSON string out, one JSON string back), or the
// test host's same-origin endpoints. Failures reject with an Error holding the native
// text unchanged.
const puenteVentana = window.webkit?.messageHandlers?.halvenkit || null;

function textoDe(error) {
  if (error instanceof Error) return error.message;
  return String(error);
}

async function enviarVentana(mensaje) {
  const respuesta = await puenteVentana.postMessage(JSON.stringify(mensaje));
  const r = typeof respuesta === 'string' ? JSON.parse(respuesta) : respuesta;
  if (r && typeof r === 'object' && 'error' in r) throw new Error(String(r.error));
  return r && typeof r === 'object' && r.ok !== undefined ? r.ok : null;
}

async function enviarHttp(ruta, cuerpo) {
  const respuesta = await fetch(new URL(ruta, document.baseURI), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(cuerpo),
  });
  const texto = await respuesta.text();
  let valor;
  try {
    valor = texto === '' ? null : JSON.parse(texto);
  } catch {
    throw new Error(texto);
  }
  if (!respuesta.ok) {
    if (valor && typeof valor === 'object' && typeof valor.error === 'string') throw new Error(valor.error);
    throw new Error(texto || respuesta.statusText);
  }
  return valor;
}

// The root's data-en-vuelo holds how many commands and services are waiting for their answer.
let enVuelo = 0;
document.documentElement.dataset.enVuelo = '0';

async function contado(envio) {
  document.documentElement.dataset.enVuelo = String(++enVuelo);
  try {
    return await envio();
  } finally {
    document.documentElement.dataset.enVuelo = String(--enVuelo);
  }
}

function llamar(cmd, args = {}) {
  if (puenteVentana) return contado(() => enviarVentana({ cmd, args }));
  return contado(() => enviarHttp('puente/' + encodeURIComponent(cmd), args));
}

function servicio(obj) {
  if (puenteVentana) return contado(() => enviarVentana(obj));
  return contado(() => enviarHttp('servicio', obj));
}

// Native events arrive as calls of window.hkEvento(nombre, datos); in the test host they
// come as server-sent events and are handed to the same function.
const manejadoresEvento = new Map();
const fuenteEventos = puenteVentana || typeof EventSource !== 'function' ? null : new EventSource('puente/eventos');

function alEvento(nombre, fn) {
  if (!manejadoresEvento.has(nombre)) {
    manejadoresEvento.set(nombre, []);
    if (fuenteEventos) {
      fuenteEventos.addEventListener(nombre, (e) => {
        let datos = null;
        try { datos = JSON.parse(e.data); } catch { return; }
        window.hkEvento(nombre, datos);
      });
    }
  }
  manejadoresEvento.get(nombre).push(fn);
}

window.hkEvento = (nombre, datos) => {
  for (const fn of manejadoresEvento.get(nombre) || []) fn(datos);
};

// ===== constants and state =====
const EXTENSIONES = ['csv', 'tsv', 'txt', 'xlsx', 'xlsm', 'xls', 'xlsb', 'ods', 'dbf'];
const LIBROS = ['xlsx', 'xlsm', 'xls', 'xlsb', 'ods'];

const TIPOS = [
  { id: 'inner', nombre: 'Matches', izq: false, der: false },
  { id: 'left', nombre: 'Left', izq: true, der: false },
  { id: 'right', nombre: 'Right', izq: false, der: true },
  { id: 'full', nombre: 'Full', izq: true, der: true },
];

const LIMPIEZAS = [
  { id: 'espacios', nombre: 'Trim spaces' },
  { id: 'mayusculas', nombre: 'Ignore case' },
  { id: 'ceros', nombre: 'Remove leading zeros' },
  { id: 'decimales', nombre: 'Remove “.0”' },
  { id: 'fechas', nombre: 'Normalize dates' },
  { id: 'numeros', nombre: 'Normalize numbers' },
];

const NOMBRE_MODULO = { join: 'Join', compare: 'Compare', mask: 'Mask' };

const MAX_PASOS = 5;
const MAX_CLAVES = 4;
const LIMITE_SOLTAR = 6;

const estado = {
  archivos: [],
  base: null,
  pasos: [],
  informe: null,
  viendo: null,
  prefs: {
    tipo_union: 'left',
    limpieza: { espacios: true, mayusculas: false, ceros: false, decimales: false, fechas: false, numeros: false },
    filas_vista: 1000,
    csv: { separador: ',', encabezado: true, bom: true },
    tema: 'system',
    actualizar_auto: true,
    novedades: null,
  },
};

// ===== helpers =====
const $ = (selector) => document.querySelector(selector);

const formatoNumero = new Intl.NumberFormat('es-US', { maximumFractionDigits: 3 });

function num(valor) {
  const n = typeof valor === 'number' ? valor : Number(valor);
  if (!Number.isFinite(n)) return String(valor);
  return formatoNumero.format(n);
}

const ENTIDADES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

function esc(valor) {
  if (valor === null || valor === undefined) return '';
  return String(valor).replace(/[&<>"']/g, (c) => ENTIDADES[c]);
}

function ext(nombre) {
  const texto = String(nombre);
  const punto = texto.lastIndexOf('.');
  return (punto < 0 ? texto : texto.slice(punto + 1)).toLowerCase();
}

function archivo(id) {
  return estado.archivos.find((a) => a.id === id);
}

function nombreDe(id) {
  const a = archivo(id);
  return a ? a.nombre : id;
}

// Calls a page-wide function by name when the page defines it; a tool whose functions are
// not in this page yet leaves the frame working.
function llamaSiExiste(nombre, ...args) {
  const fn = window[nombre];
  return typeof fn === 'function' ? fn(...args) : undefined;
}

// ===== notices and busy =====
let temporizadorAviso = null;

function horaUtc() {
  return new Date().toISOString().slice(11, 19);
}

function aviso(texto, error = false) {
  if (error) {
    if (!estado.errores) estado.errores = [];
    estado.errores.push(horaUtc() + ' ' + texto);
    if (estado.errores.length > 10) estado.errores.splice(0, estado.errores.length - 10);
  }
  const el = $('#aviso');
  el.textContent = texto;
  el.className = error ? 'aviso error' : 'aviso';
  el.hidden = false;
  clearTimeout(temporizadorAviso);
  temporizadorAviso = setTimeout(() => { el.hidden = true; }, error ? 7000 : 3500);
}

async function ocupado(fn) {
  document.body.classList.add('ocupado');
  try {
    return await fn();
  } catch (e) {
    aviso(textoDe(e), true);
    return undefined;
  } finally {
    document.body.classList.remove('ocupado');
  }
}

// ===== navigation and frame =====
function vacioEstado(titulo, texto) {
  return '<div class="vacio-estado"><div><strong>' + esc(titulo) + '</strong>' + esc(texto) + '</div></div>';
}

function pestanasJoin() {
  return document.querySelectorAll('#mod-join .pestana[data-vista]');
}

function mostrar(vista) {
  for (const tab of pestanasJoin()) {
    tab.setAttribute('aria-selected', tab.dataset.vista === vista ? 'true' : 'false');
  }
  const analisis = $('#vista-analisis');
  analisis.hidden = vista !== 'analisis';
  if (vista === 'analisis' && !estado.analisis) {
    analisis.innerHTML = vacioEstado('No analysis yet',
      'Click “Analyze” to see the type of every field and check that your join fields match.');
  }
  $('#vista-exportar').hidden = vista !== 'exportar';
  if (vista === 'exportar') llamaSiExiste('pintarExport');
  $('#vista-tabla').hidden = vista !== 'tabla';
  const diag = $('#vista-diagnostico');
  diag.hidden = vista !== 'diagnostico';
  if (vista === 'diagnostico' && !estado.informe) {
    diag.innerHTML = vacioEstado('No diagnosis yet',
      'Join your files and you’ll see here how many rows found a match, and why the others didn’t.');
  }
}

async function alPulsarPestana(tab) {
  const vista = tab.dataset.vista;
  if (vista === 'analisis' && !estado.analisis && estado.archivos.length > 0 && typeof analizar === 'function') {
    await ocupado(() => analizar());
    return;
  }
  if (vista === 'tabla' && estado.informe && estado.viendo !== 'resultado') {
    estado.viendo = 'resultado';
    await ocupado(() => verTabla('resultado'));
    pintarArchivos();
  }
  mostrar(vista);
}

function iconoDe(modulo) {
  const boton = document.querySelector('.herramienta[data-modulo="' + modulo + '"]');
  return boton ? boton.querySelector('svg') : null;
}

function copiarIcono(modulo) {
  const icono = iconoDe(modulo);
  $('#icono-modulo').replaceChildren(...(icono ? [icono.cloneNode(true)] : []));
}

function irA(modulo) {
  estado.modulo = modulo;
  for (const b of document.querySelectorAll('.herramienta')) {
    b.setAttribute('aria-current', b.dataset.modulo === modulo ? 'true' : 'false');
  }
  $('#mod-join').hidden = modulo !== 'join';
  $('#mod-compare').hidden = modulo !== 'compare';
  $('#mod-mask').hidden = modulo !== 'mask';
  $('#titulo-modulo').textContent = NOMBRE_MODULO[modulo];
  document.body.dataset.modulo = modulo;
  copiarIcono(modulo);
  if (modulo === 'compare') llamaSiExiste('pintarCompare');
  if (modulo === 'mask') return llamaSiExiste('prepararMask');
  return undefined;
}

function pintarTodo() {
  pintarArchivos();
  llamaSiExiste('pintarPasos');
  if (estado.modulo === 'compare') llamaSiExiste('pintarCompare');
  if (estado.modulo === 'mask') llamaSiExiste('prepararMask');
}

async function abrirAcerca() {
  try {
    const version = await servicio({ servicio: 'version' });
    if (typeof version === 'string' && version !== '') $('#acerca-version').textContent = version;
  } catch {
    // the dialog keeps its "—"
  }
  const dlg = $('#dlg-acerca');
  if (!dlg.open) dlg.showModal();
}

for (const tab of pestanasJoin()) {
  tab.addEventListener('click', () => { alPulsarPestana(tab); });
}

for (const b of document.querySelectorAll('.herramienta')) {
  b.addEventListener('click', () => { irA(b.dataset.modulo); });
}

$('#btn-abrir').addEventListener('click', () => { elegirArchivos(); });
$('#soltar').addEventListener('click', () => { elegirArchivos(); });

$('#archivos').addEventListener('click', (e) => {
  const quitar = e.target.closest('[data-quitar]');
  if (quitar) {
    quitarArchivo(quitar.dataset.quitar);
    return;
  }
  if (e.target.closest('select')) return;
  const fila = e.target.closest('.archivo[data-id]');
  if (fila) ocupado(() => verArchivo(fila.dataset.id));
});

$('#archivos').addEventListener('change', (e) => {
  const hoja = e.target.closest('[data-hoja]');
  if (hoja) cambiarHoja(hoja.dataset.hoja, hoja.value);
});

$('#btn-soporte').addEventListener('click', () => { llamaSiExiste('abrirSoporte'); });
$('#btn-preferencias').addEventListener('click', () => { llamaSiExiste('abrirPreferencias'); });
$('#btn-acerca').addEventListener('click', () => { abrirAcerca(); });
$('#btn-logo').addEventListener('click', () => { abrirAcerca(); });

alEvento('arrastre', (datos) => {
  const tipo = datos && datos.tipo;
  $('#soltar').classList.toggle('encima', tipo === 'enter' || tipo === 'over');
  if (tipo === 'drop') abrirRutas(Array.isArray(datos.rutas) ? datos.rutas : []);
});

// ===== open files =====
async function elegirArchivos() {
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

async function abrirRutas(rutas) {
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
      llamaSiExiste('sugerirPlan');
      verArchivo(tabla.id).catch(() => {});
    });
  }
  pintarTodo();
}

async function cambiarHoja(id, hoja) {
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
      llamaSiExiste('repararClaves');
      verArchivo(nueva.id).catch(() => {});
    });
  }
  pintarTodo();
}

async function quitarArchivo(id) {
  await ocupado(() => llamar('cerrar', { id }));
  estado.archivos = estado.archivos.filter((a) => a.id !== id);
  if (estado.base === id) {
    estado.base = null;
    estado.pasos = [];
  }
  estado.pasos = estado.pasos.filter((p) => p.contra !== id && p.tabla !== id);
  if (estado.viendo === id) estado.viendo = null;
  llamaSiExiste('sugerirPlan');
  pintarTodo();
  if (!estado.viendo) pintarVacio();
}

function pintarArchivos() {
  $('#archivos').innerHTML = estado.archivos.map((a) => {
    const formato = ext(a.nombre);
    let datos = esc(num(a.filas)) + ' rows · ' + esc(a.columnas.length) + ' col.';
    if (Array.isArray(a.hojas) && a.hojas.length > 1) {
      datos += '<select data-hoja="' + esc(a.id) + '" aria-label="Sheet">' + a.hojas.map((h) =>
        '<option value="' + esc(h) + '"' + (h === a.hoja ? ' selected' : '') + '>' + esc(h) + '</option>').join('') +
        '</select>';
    }
    return '<li class="archivo" data-id="' + esc(a.id) + '" aria-current="' + (estado.viendo === a.id ? 'true' : 'false') + '">' +
      '<span class="formato ' + esc(formato) + '">' + esc(formato.toUpperCase()) + '</span>' +
      '<span class="archivo-nombre" title="' + esc(a.ruta) + '">' + esc(a.nombre) + '</span>' +
      '<button type="button" class="quitar" data-quitar="' + esc(a.id) + '" title="Close file" aria-label="' +
      esc('Close ' + a.nombre) + '">✕</button>' +
      '<span class="archivo-datos">' + datos + '</span></li>';
  }).join('');
  $('#soltar').hidden = estado.archivos.length >= LIMITE_SOLTAR;
}

// ===== join plan =====

const EXPLICACION_TIPO = {
  inner: 'Only the rows that have a match in both files.',
  left: 'Every row of the left file, plus the matches from the other one.',
  right: 'Every row of the right file, plus the matches from the other one.',
  full: 'Every row of both files, matched or not.',
};
const PATRON_ID = /(^id|id$|mrn|codigo|code|num|no$|ssn|cuenta|account)/i;

function explicarTipo(id) {
  return EXPLICACION_TIPO[id] || '';
}

// A column name reduced to its lower-case ASCII letters and digits.
function nombreNormal(nombre) {
  return String(nombre ?? '').toLowerCase().replace(/[^a-z0-9]/g, '');
}

function adivinarClave(colsIzq, colsDer) {
  const der = (colsDer || []).map(nombreNormal);
  let comun = null;
  for (const izq of colsIzq || []) {
    const k = der.indexOf(nombreNormal(izq));
    if (k < 0) continue;
    if (PATRON_ID.test(izq)) return { izq, der: colsDer[k], puntos: 2 };
    if (!comun) comun = { izq, der: colsDer[k], puntos: 1 };
  }
  if (comun) return comun;
  return { izq: (colsIzq || [])[0] ?? null, der: (colsDer || [])[0] ?? null, puntos: 0 };
}

function columnasDe(id) {
  return archivo(id)?.columnas || [];
}

function limpiezaCopia(fuente) {
  const copia = {};
  for (const l of LIMPIEZAS) copia[l.id] = !!fuente?.[l.id];
  return copia;
}

function enCadena() {
  const cadena = [];
  if (estado.base) cadena.push(estado.base);
  for (const p of estado.pasos) if (p.tabla) cadena.push(p.tabla);
  return cadena;
}

function nuevoPaso(contra, tabla) {
  const candidatos = contra ? [contra] : enCadena();
  const cols = columnasDe(tabla);
  let mejor = null;
  let clave = null;
  for (const id of candidatos) {
    const g = adivinarClave(columnasDe(id), cols);
    if (!clave || g.puntos > clave.puntos) {
      mejor = id;
      clave = g;
    }
  }
  if (!clave) clave = adivinarClave([], cols);
  return {
    contra: mejor,
    tabla,
    tipo: estado.prefs.tipo_union,
    claves: [{ izq: clave.izq, der: clave.der }],
    limpieza: limpiezaCopia(estado.prefs.limpieza),
  };
}

function sugerirPlan() {
  if (!estado.base && estado.archivos.length) estado.base = estado.archivos[0].id;
  for (const a of estado.archivos) {
    if (estado.pasos.length >= MAX_PASOS) break;
    const cadena = enCadena();
    if (cadena.includes(a.id)) continue;
    const entra = estado.pasos.length === 0
      || cadena.some((id) => adivinarClave(columnasDe(id), a.columnas).puntos === 2);
    if (entra) estado.pasos.push(nuevoPaso(null, a.id));
  }
}

function repararClaves() {
  for (const p of estado.pasos) {
    const izq = columnasDe(p.contra);
    const der = columnasDe(p.tabla);
    p.claves = (p.claves || []).filter((c) => izq.includes(c.izq) && der.includes(c.der));
    if (!p.claves.length) p.claves = [adivinarClave(izq, der)];
  }
}

function libres(i) {
  const ocupados = new Set([estado.base]);
  estado.pasos.forEach((p, k) => { if (k !== i) ocupados.add(p.tabla); });
  return estado.archivos.filter((a) => !ocupados.has(a.id));
}

function vennSvg(tipo) {
  const lado = (lleno) => (lleno ? 'lleno' : 'vacio');
  return '<svg class="venn" viewBox="0 0 30 18" aria-hidden="true">'
    + `<circle cx="11" cy="9" r="7" class="${lado(tipo.izq)}" fill-opacity="0.35"></circle>`
    + `<circle cx="19" cy="9" r="7" class="${lado(tipo.der)}" fill-opacity="0.35"></circle>`
    + '<path class="lleno" d="M15 3.3a7 7 0 0 1 0 11.4 7 7 0 0 1 0-11.4Z"></path></svg>';
}

function opciones(lista, actual) {
  return lista.map((o) => `<option value="${esc(o.valor)}"${o.valor === actual ? ' selected' : ''}>${esc(o.texto)}</option>`).join('');
}

function opcionesArchivos(ids, actual) {
  return opciones(ids.map((id) => ({ valor: id, texto: nombreDe(id) })), actual);
}

function opcionesColumnas(id, actual) {
  return opciones(columnasDe(id).map((c) => ({ valor: c, texto: c })), actual);
}

function barraCadena() {
  const cadena = enCadena();
  let h = '<div class="cadena">';
  cadena.forEach((id, k) => {
    if (k) h += '<span class="cadena-flecha">→</span>';
    h += `<span class="cadena-paso"><b>${k + 1}</b>${esc(nombreDe(id))}</span>`;
  });
  const fuera = estado.archivos.filter((a) => !cadena.includes(a.id));
  if (fuera.length) {
    h += `<span class="cadena-fuera">${esc(fuera.map((a) => a.nombre).join(', '))} ${fuera.length > 1 ? 'aren’t' : 'isn’t'} in the join`;
    if (estado.pasos.length >= MAX_PASOS) h += ' — the limit is 6 files';
    else h += ` (no matching ID field found) <button type="button" class="boton-texto" data-anadir="${esc(fuera[0].id)}">Add ${esc(fuera[0].nombre)}</button>`;
    h += '</span>';
  }
  return h + '</div>';
}

function tarjetaPaso(p, i) {
  const primero = i === 0;
  const claves = p.claves || [];
  let h = '<div class="paso"><div class="paso-cabeza">';
  h += `<span class="paso-num">${i + 1}</span><span class="paso-titulo">`;
  h += primero
    ? `Join <b>${esc(nombreDe(p.contra))}</b> with <b>${esc(nombreDe(p.tabla))}</b>`
    : `Add <b>${esc(nombreDe(p.tabla))}</b>`;
  h += `<span class="paso-por"> · matched on ${esc(claves.map((c) => c.izq).join(' + '))}</span></span>`;
  if (!primero) h += `<button type="button" class="boton-texto paso-quitar" data-quitar-paso="${i}">Remove</button>`;
  h += '</div>';

  const izqIds = primero
    ? estado.archivos.map((a) => a.id).filter((id) => id !== p.tabla)
    : enCadena().slice(0, i + 1);
  h += `<div class="lado"><span class="lado-etiqueta">${primero ? 'Start with' : 'Match it with this file (already in the join)'}</span>`;
  h += `<select class="elegir" data-paso="${i}" data-campo="contra" aria-label="File already in the join">${opcionesArchivos(izqIds, p.contra)}</select>`;
  claves.forEach((c, j) => {
    h += `<div class="campo-fila"><select class="elegir" data-paso="${i}" data-clave="${j}" data-lado="izq" aria-label="Field">${opcionesColumnas(p.contra, c.izq)}</select></div>`;
  });
  h += '</div>';

  h += '<div class="tipos" role="group" aria-label="Join type">';
  for (const t of TIPOS) {
    h += `<button type="button" class="tipo" data-paso="${i}" data-tipo="${t.id}" aria-pressed="${t.id === p.tipo}" title="${esc(explicarTipo(t.id))}">${vennSvg(t)}<span>${esc(t.nombre)}</span></button>`;
  }
  h += '</div>';

  const derIds = [];
  for (const a of libres(i)) if (a.id !== p.contra && !derIds.includes(a.id)) derIds.push(a.id);
  if (p.tabla && !derIds.includes(p.tabla)) derIds.push(p.tabla);
  h += `<div class="lado"><span class="lado-etiqueta">${primero ? 'Join this file' : 'File being added'}</span>`;
  h += `<select class="elegir" data-paso="${i}" data-campo="tabla" aria-label="File being added">${opcionesArchivos(derIds, p.tabla)}</select>`;
  claves.forEach((c, j) => {
    h += `<div class="campo-fila"><select class="elegir" data-paso="${i}" data-clave="${j}" data-lado="der" aria-label="Field">${opcionesColumnas(p.tabla, c.der)}</select>`;
    if (claves.length > 1) h += `<button type="button" class="boton-texto" data-quitar-clave="${i}:${j}" title="Remove this field">−</button>`;
    h += '</div>';
  });
  h += '</div>';

  h += '<div class="limpieza"><span class="limpieza-titulo">When comparing:</span>';
  for (const l of LIMPIEZAS) {
    h += `<label class="ficha"><input type="checkbox" data-paso="${i}" data-limpieza="${l.id}"${p.limpieza?.[l.id] ? ' checked' : ''}>${esc(l.nombre)}</label>`;
  }
  if (claves.length < MAX_CLAVES) {
    h += `<button type="button" class="boton-texto" data-otra-clave="${i}" title="Join on more than one field, e.g. MRN + date">+ Another field</button>`;
  }
  return h + '</div></div>';
}

function pintarPasos() {
  const pasos = $('#pasos');
  const unirBtn = $('#btn-unir');
  const analizarBtn = $('#btn-analizar');
  const otra = $('#btn-otra');
  if (estado.archivos.length < 2) {
    pasos.innerHTML = '<p class="lado-etiqueta plan-vacio">Open at least two files to join them. Every file you open is added to the join.</p>';
    unirBtn.disabled = true;
    unirBtn.textContent = 'Join';
    analizarBtn.disabled = estado.archivos.length === 0;
    otra.hidden = true;
    return;
  }
  pasos.innerHTML = barraCadena() + estado.pasos.map(tarjetaPaso).join('');
  const lleno = estado.pasos.length >= MAX_PASOS;
  otra.hidden = false;
  otra.disabled = lleno;
  otra.textContent = libres(-1).length ? '+ Add another file to the join' : '+ Open another file to add it';
  otra.title = lleno ? 'The limit is 6 files.' : '';
  unirBtn.disabled = estado.pasos.length === 0;
  unirBtn.textContent = estado.pasos.length ? `Join ${enCadena().length} files` : 'Join';
  analizarBtn.disabled = false;
}

$('#pasos').addEventListener('change', (e) => {
  const el = e.target;
  if (!el.dataset || el.dataset.paso === undefined) return;
  const i = Number(el.dataset.paso);
  const paso = estado.pasos[i];
  if (!paso) return;
  if (el.dataset.limpieza) {
    paso.limpieza[el.dataset.limpieza] = el.checked;
    return;
  }
  if (el.dataset.clave !== undefined) {
    const par = paso.claves[Number(el.dataset.clave)];
    if (par && (el.dataset.lado === 'izq' || el.dataset.lado === 'der')) par[el.dataset.lado] = el.value;
    return;
  }
  if (el.dataset.campo === 'contra') {
    if (i === 0) {
      estado.base = el.value;
      if (paso.tabla === el.value) {
        const libre = libres(0)[0];
        if (libre) paso.tabla = libre.id;
      }
    }
    paso.contra = el.value;
  } else if (el.dataset.campo === 'tabla') {
    paso.tabla = el.value;
  } else {
    return;
  }
  paso.claves = [adivinarClave(columnasDe(paso.contra), columnasDe(paso.tabla))];
  const antes = estado.pasos.slice();
  estado.pasos = antes.filter((p, k) => k <= i || p.contra === estado.base
    || antes.slice(0, k).some((q) => q.tabla === p.contra));
  pintarPasos();
});

$('#pasos').addEventListener('click', (e) => {
  const b = e.target.closest('button');
  if (!b || !$('#pasos').contains(b)) return;
  const d = b.dataset;
  if (d.tipo !== undefined) {
    const paso = estado.pasos[Number(d.paso)];
    if (!paso) return;
    paso.tipo = d.tipo;
  } else if (d.otraClave !== undefined) {
    const paso = estado.pasos[Number(d.otraClave)];
    if (!paso || paso.claves.length >= MAX_CLAVES) return;
    paso.claves.push({ izq: columnasDe(paso.contra)[0] ?? null, der: columnasDe(paso.tabla)[0] ?? null });
  } else if (d.quitarClave !== undefined) {
    const [i, j] = d.quitarClave.split(':').map(Number);
    const paso = estado.pasos[i];
    if (!paso || paso.claves.length < 2) return;
    paso.claves.splice(j, 1);
  } else if (d.anadir !== undefined) {
    if (estado.pasos.length >= MAX_PASOS || !archivo(d.anadir)) return;
    estado.pasos.push(nuevoPaso(null, d.anadir));
  } else if (d.quitarPaso !== undefined) {
    estado.pasos.splice(Number(d.quitarPaso));
  } else {
    return;
  }
  pintarPasos();
});

$('#btn-otra').addEventListener('click', () => {
  const libre = libres(-1)[0];
  if (!libre) {
    elegirArchivos();
    return;
  }
  if (estado.pasos.length >= MAX_PASOS) return;
  estado.pasos.push(nuevoPaso(null, libre.id));
  pintarPasos();
});

// ===== join run and analysis =====

const TIPO_CORTO = {
  code: 'Code', integer: 'Whole number', decimal: 'Decimal', number: 'Number', date: 'Date',
  yesno: 'Yes / No', text: 'Text', mixed: 'Mixed', empty: 'Empty',
};
const FAMILIA = {
  code: 'n', integer: 'n', decimal: 'n', number: 'n', date: 'd', yesno: 'b', text: 't', mixed: 'm', empty: '',
};
const ESTADO_CHEQUEO = { ok: '✓ Ready to join', arreglable: 'Needs a fix', incompatible: 'Not compatible' };
const TEXTO_GRANDE = 'This join would create';

// Each request carries a number; an answer whose number is no longer the last one is dropped.
let turnoAnalisis = 0;
let turnoUnion = 0;

function planActual(permitirGrande) {
  const plan = { base: estado.base, pasos: estado.pasos };
  if (permitirGrande !== undefined) plan.permitir_grande = permitirGrande;
  return plan;
}

function duracion(ms) {
  if (ms < 1000) return `${num(ms)} ms`;
  return `${(ms / 1000).toLocaleString('es-US', { minimumFractionDigits: 1, maximumFractionDigits: 1 })} s`;
}

async function analizar({ mostrarVista = true } = {}) {
  const plan = estado.pasos.length ? planActual() : null;
  const turno = ++turnoAnalisis;
  const r = await llamar('analizar', { plan });
  if (turno !== turnoAnalisis) return undefined;
  estado.analisis = r;
  $('#punto-analisis').hidden = !r.chequeos.some((c) => c.estado !== 'ok');
  pintarAnalisis();
  if (mostrarVista) mostrar('analisis');
  return r;
}

async function unir() {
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

async function hacerUnion(permitirGrande = false) {
  estado.bloqueo = false;
  pintarAnalisis();
  const plan = planActual(permitirGrande);
  const turno = ++turnoUnion;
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
    if (turno !== turnoUnion) return;
    const ms = Math.round(performance.now() - inicio);
    estado.informe = r;
    if (estado.mask) {
      if (estado.mask.config) delete estado.mask.config.resultado;
      if (estado.mask.nphi) delete estado.mask.nphi.resultado;
    }
    estado.viendo = 'resultado';
    await verTabla('resultado');
    if (turno !== turnoUnion) return;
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
  if (!p) return '<div class="campo-perfil"><div class="falta">—</div></div>';
  const chips = (p.ejemplos || []).map((v) => `<span class="chip">${claveVisible(v)}</span>`).join('');
  return '<div class="campo-perfil">'
    + `<div class="archivo-de" title="${esc(nombreArchivo)}">${esc(nombreArchivo)}</div>`
    + `<div class="campo-nombre">${esc(p.nombre)}</div>`
    + `<span class="tipo-ficha ${esc(p.tipo)}">${esc(TIPO_CORTO[p.tipo] ?? p.tipo)}</span>`
    + `<div class="tipo-desc">${esc(p.descripcion)}</div>`
    + (chips ? `<div class="chips">${chips}</div>` : '')
    + `<div class="campo-datos">${num(p.total - p.vacias)} filled · ${num(p.vacias)} empty · ~${num(p.distintos)} different values</div>`
    + '</div>';
}

function tarjetaChequeo(c) {
  const izqNombre = nombreDe(c.contra);
  const derNombre = nombreDe(c.tabla);
  let h = '<section class="diag-paso">';
  h += `<div class="diag-titulo"><span>${esc(izqNombre)} <span class="vs">↔</span> ${esc(derNombre)}</span>`
    + `<span class="estado ${esc(c.estado)}">${esc(ESTADO_CHEQUEO[c.estado] ?? c.estado)}</span></div>`;
  const pares = Math.max(c.izq?.length || 0, c.der?.length || 0);
  for (let i = 0; i < pares; i++) {
    h += `<div class="campos-par">${perfilHtml(c.izq?.[i], izqNombre)}<span class="vs">↔</span>${perfilHtml(c.der?.[i], derNombre)}</div>`;
  }
  if (c.avisos && c.avisos.length) {
    h += `<ul class="avisos">${c.avisos.map((a) => `<li>${esc(a)}</li>`).join('')}</ul>`;
  }
  h += '<div class="estimado"><div class="estimado-caso"><span class="lado-etiqueta">With your current settings</span>'
    + `<div><span class="cifra-chica">${num(c.unen_actual)}</span> of ${num(c.filas_izq)} rows match</div></div>`;
  if (c.unen_sugerida > c.unen_actual) {
    h += '<span class="vs">→</span><div class="estimado-caso"><span class="lado-etiqueta">With the suggested fixes</span>'
      + `<div><span class="cifra-chica">${num(c.unen_sugerida)}</span> of ${num(c.filas_izq)} rows match</div></div>`
      + `<button type="button" class="boton-chico" data-accion="aplicar" data-paso="${Number(c.paso)}">Apply fixes</button>`;
  }
  return `${h}</div></section>`;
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
  let h = '<div class="matriz-caja"><table class="matriz"><thead><tr><th>Field</th>';
  for (const t of tablas) h += `<th>${esc(t.nombre)}<span class="filas-archivo">${num(t.filas)} rows</span></th>`;
  h += '</tr></thead><tbody>';
  for (const fila of filas.values()) {
    const familias = new Set();
    for (const c of fila.celdas.values()) {
      const f = FAMILIA[c.tipo] ?? '';
      if (f) familias.add(f);
    }
    const choca = fila.celdas.size > 1 && familias.size > 1;
    const llave = tablas.some((t, ti) => fila.celdas.has(ti)
      && union.has(JSON.stringify([t.id, fila.celdas.get(ti).nombre])));
    h += `<tr${choca ? ' class="choca"' : ''}><td>`;
    if (llave) h += '<span class="llave" title="Join field">⚷</span> ';
    h += esc(fila.nombre);
    if (choca) h += ' <span class="choque" title="This field has a different type in each file">⚠</span>';
    h += '</td>';
    tablas.forEach((t, ti) => {
      const c = fila.celdas.get(ti);
      h += c
        ? `<td><span class="tipo-ficha ${esc(c.tipo)}">${esc(TIPO_CORTO[c.tipo] ?? c.tipo)}</span><div class="tipo-desc">${esc(c.descripcion)}</div></td>`
        : '<td class="falta">—</td>';
    });
    h += '</tr>';
  }
  return `${h}</tbody></table></div>`;
}

function pintarAnalisis() {
  const a = estado.analisis;
  if (!a) return;
  const chequeos = a.chequeos || [];
  const malos = chequeos.filter((c) => c.estado !== 'ok');
  let h = '<div class="analisis">';
  if (estado.bloqueo && malos.length) {
    const incompatible = malos.some((c) => c.estado === 'incompatible');
    h += `<div class="aviso-union${incompatible ? ' incompatible' : ''}"><div class="aviso-union-texto">`;
    h += incompatible
      ? '<b>These fields can’t be joined as they are.</b> No row would match, even after cleaning. Check that you picked the right fields.'
      : '<b>Your join fields don’t match yet.</b> Halvenkit Data found what’s different and how to fix it.';
    h += '</div>';
    if (!incompatible) h += '<button type="button" class="boton" data-accion="arreglar-unir">Apply fixes &amp; Join</button>';
    h += '<button type="button" class="boton-chico" data-accion="unir-igual">Join anyway</button></div>';
  }
  if (chequeos.length) h += `<h3>Join fields</h3>${chequeos.map(tarjetaChequeo).join('')}`;
  h += `<h3>Field types</h3>${matriz(a.tablas || [])}`;
  $('#vista-analisis').innerHTML = `${h}</div>`;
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

// ===== diagnosis =====

function porcentaje(n, total) {
  return total ? (n / total) * 100 : 0;
}

function ladoDiag(nombre, filas, unidas, solas, vacias) {
  let h = '<div class="lado-diag">';
  h += `<div class="lado-nombre" title="${esc(nombre)}">${esc(nombre)}</div>`;
  h += `<div class="cifra">${num(unidas)} <small>of ${num(filas)} rows found a match</small></div>`;
  h += `<div class="barra"><span class="u" style="width:${porcentaje(unidas, filas).toFixed(3)}%"></span>`
    + `<span class="s" style="width:${porcentaje(solas, filas).toFixed(3)}%"></span></div>`;
  h += `<div class="leyenda"><span><b>${num(solas)}</b> without a match</span>`;
  if (vacias > 0) h += `<span><b>${num(vacias)}</b> with an empty key</span>`;
  return `${h}</div></div>`;
}

function chipsEjemplos(lista) {
  if (!lista || !lista.length) return '—';
  return `<div class="chips">${lista.map((v) => `<span class="chip">${claveVisible(v)}</span>`).join('')}</div>`;
}

function pintarDiagnostico() {
  const inf = estado.informe;
  if (!inf) return;
  let h = '<div class="diag">';
  (inf.pasos || []).forEach((p, i) => {
    const izq = nombreDe(p.contra);
    const der = nombreDe(p.tabla);
    const plan = estado.pasos[i];
    const claves = plan ? (plan.claves || []).map((c) => c.izq).join(' + ') : '';
    const sugerencias = p.sugerencias || [];
    h += '<section class="diag-paso">';
    h += `<div class="diag-titulo"><span>${esc(izq)} <span class="vs">↔</span> ${esc(der)}</span>`
      + `<span class="lado-etiqueta">on ${esc(claves)}</span></div>`;
    h += `<div class="lados">${ladoDiag(izq, p.filas_izq, p.unidas_izq, p.solas_izq, p.vacias_izq)}`
      + `${ladoDiag(der, p.filas_der, p.unidas_der, p.solas_der, p.vacias_der)}</div>`;
    let notas = '';
    for (const s of sugerencias) {
      notas += `<div class="nota sugerencia"><span><b>${num(s.filas)}</b> more row(s) would match: ${esc(s.explicacion)}.</span>`
        + `<button type="button" class="boton-chico" data-arreglar="${i}:${esc(s.causa)}">Fix</button></div>`;
    }
    if (p.repetidas_der > 0) {
      notas += `<div class="nota"><span><b>${num(p.repetidas_der)}</b> key(s) appear more than once in ${esc(der)} (for example, a patient with several visits). Each one gets its own row, so the result can have more rows than ${esc(izq)}.</span></div>`;
    }
    if (!p.solas_izq && !p.solas_der && !p.repetidas_der) {
      notas += '<div class="nota"><span>Every row in both files found a match.</span></div>';
    } else if (p.solas_izq > 0 && !sugerencias.length) {
      notas += '<div class="nota"><span>The unmatched rows are not explained by spaces, case, zeros or decimals: those keys really seem to be missing from the other file.</span></div>';
    }
    if (notas) h += `<div class="notas">${notas}</div>`;
    if ((p.ejemplos_izq && p.ejemplos_izq.length) || (p.ejemplos_der && p.ejemplos_der.length)) {
      h += `<div class="ejemplos"><div><div>No match in ${esc(izq)}, for example:</div>${chipsEjemplos(p.ejemplos_izq)}</div>`
        + `<div><div>No match in ${esc(der)}, for example:</div>${chipsEjemplos(p.ejemplos_der)}</div></div>`;
    }
    h += '</section>';
  });
  $('#vista-diagnostico').innerHTML = `${h}</div>`;
}

$('#vista-diagnostico').addEventListener('click', (e) => {
  const b = e.target.closest('button[data-arreglar]');
  if (!b) return;
  const texto = b.dataset.arreglar;
  const corte = texto.indexOf(':');
  const paso = estado.pasos[Number(texto.slice(0, corte))];
  if (!paso) return;
  const causa = texto.slice(corte + 1);
  if (causa === 'todas') {
    for (const l of LIMPIEZAS) paso.limpieza[l.id] = true;
  } else {
    paso.limpieza[causa] = true;
  }
  pintarPasos();
  hacerUnion();
});

// ===== preview =====
// Every preview request takes a number; an answer that is no longer the newest request is
// dropped, so a slow preview never draws over a newer one.
let ultimoPedidoVista = 0;

async function verArchivo(id) {
  estado.viendo = id;
  const dibujada = await verTabla(id);
  if (!dibujada) return;
  mostrar('tabla');
  pintarArchivos();
}

async function verTabla(id) {
  const pedido = ++ultimoPedidoVista;
  let vista;
  try {
    vista = await llamar('vista', { id });
  } catch (e) {
    if (pedido !== ultimoPedidoVista) return false;
    throw e;
  }
  if (id === 'resultado') estado.muestra = vista.filas.length > 0 ? vista.filas[0] : [];
  if (pedido !== ultimoPedidoVista) return false;
  const cabeza = '<thead><tr><th class="n">#</th>' +
    vista.columnas.map((c) => '<th title="' + esc(c) + '">' + esc(c) + '</th>').join('') + '</tr></thead>';
  const filas = vista.filas.map((fila, i) => '<tr><td class="n">' + (i + 1) + '</td>' + fila.map((v) =>
    v === null ? '<td class="nulo">—</td>' : '<td title="' + esc(v) + '">' + esc(v) + '</td>').join('') + '</tr>').join('');
  const contenedor = $('#vista-tabla');
  contenedor.innerHTML = '<table>' + cabeza + '<tbody>' + filas + '</tbody></table>';
  contenedor.scrollTop = 0;
  contenedor.scrollLeft = 0;
  let cuenta = (id === 'resultado' ? 'Result' : nombreDe(id)) + ': ' + num(vista.total) + ' rows';
  if (vista.total > vista.filas.length) cuenta += ' · showing ' + num(vista.filas.length);
  $('#cuenta').textContent = cuenta;
  return true;
}

function pintarVacio() {
  ultimoPedidoVista++;
  $('#vista-tabla').innerHTML = vacioEstado('Open two files to get started',
    'Drag them into the window or click “Open…”. Halvenkit Data reads them right here, without uploading them anywhere.');
  $('#cuenta').textContent = '';
}

function claveVisible(texto) {
  const m = /^( *)([\s\S]*?)( *)$/.exec(esc(texto));
  const puntos = (s) => (s === '' ? '' : '<span class="esp">' + '·'.repeat(s.length) + '</span>');
  return puntos(m[1]) + m[2] + puntos(m[3]);
}

// ===== export =====

function prepararExport() {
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
  let h = `<li class="exp-fila${c.incluir ? '' : ' apagada'}">`;
  h += `<input type="checkbox" data-incluir="${i}"${c.incluir ? ' checked' : ''} aria-label="Include ${esc(c.origen)}">`;
  h += `<input type="text" class="exp-nombre" data-nombre="${i}" value="${esc(c.nombre)}" spellcheck="false" aria-label="Name in the file">`;
  h += `<span class="exp-fuente" title="${esc(c.archivo)} · ${esc(c.columna)}">from <b>${esc(c.archivo)}</b>`
    + `${c.columna !== c.nombre ? ` · ${esc(c.columna)}` : ''}</span>`;
  h += muestra === undefined || muestra === null
    ? '<span class="exp-sin-muestra"></span>'
    : `<span class="chip exp-muestra" title="${esc(muestra)}">${claveVisible(muestra)}</span>`;
  h += '<span class="exp-mover">'
    + `<button type="button" data-mover="${i}:-1" title="Move up" aria-label="Move up"${i === 0 ? ' disabled' : ''}>↑</button>`
    + `<button type="button" data-mover="${i}:1" title="Move down" aria-label="Move down"${i === total - 1 ? ' disabled' : ''}>↓</button>`
    + '</span>';
  return `${h}</li>`;
}

function pintarExport() {
  const vista = $('#vista-exportar');
  const ex = estado.export;
  if (!ex) {
    vista.innerHTML = vacioEstado('Nothing to export yet', 'Join your files first. Then choose here which fields go in the final file.');
    return;
  }
  const k = ex.campos.filter((c) => c.incluir).length;
  const m = ex.campos.length;
  let h = '<div class="exportar"><div class="exp-cabeza"><div><h3>Choose the fields for your file</h3>';
  h += `<div class="lado-etiqueta">${num(k)} of ${num(m)} fields · rename them or change their order</div></div>`;
  h += '<div class="exp-rapidas"><button type="button" class="boton-chico" data-exp="todos">Select all</button>'
    + '<button type="button" class="boton-chico" data-exp="ninguno">Select none</button>'
    + '<button type="button" class="boton-chico" data-exp="sin-claves" title="The join field appears once per file. Keep only the first one.">Hide repeated join fields</button></div></div>';
  h += `<ol class="exp-lista">${ex.campos.map((c, i) => filaExport(c, i, m)).join('')}</ol>`;
  h += '<div class="exp-pie"><div class="formato-elegir" role="group" aria-label="File format">'
    + `<button type="button" data-formato="xlsx" aria-pressed="${ex.formato === 'xlsx'}">Excel (.xlsx)</button>`
    + `<button type="button" data-formato="csv" aria-pressed="${ex.formato === 'csv'}">CSV</button></div>`;
  h += `<span class="resumen">${num(estado.informe?.filas ?? 0)} rows × ${num(k)} fields</span>`;
  h += `<button type="button" class="boton" id="exp-guardar"${k ? '' : ' disabled'}>Export…</button></div></div>`;
  vista.innerHTML = h;
}

async function guardarExport() {
  const ex = estado.export;
  if (!ex) return;
  const columnas = ex.campos.filter((c) => c.incluir).map((c) => ({ origen: c.origen, nombre: c.nombre.trim() }));
  const xlsx = ex.formato === 'xlsx';
  let ruta;
  try {
    ruta = await servicio({
      servicio: 'guardar',
      titulo: 'Save the result',
      nombre: `result.${ex.formato}`,
      filtros: [{ nombre: xlsx ? 'Excel' : 'CSV', extensiones: [xlsx ? 'xlsx' : 'csv'] }],
    });
  } catch (e) {
    aviso(textoDe(e), true);
    return;
  }
  if (!ruta) return;
  const n = await ocupado(() => llamar('exportar', { ruta, columnas }));
  if (n === undefined || n === null) return;
  aviso(`Saved ${num(n)} rows × ${num(columnas.length)} fields.`);
}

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

// ===== compare =====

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
// Each request takes a number; an answer that is no longer the newest of its kind is dropped.
let turnoComparar = 0;
let turnoVistaCmp = 0;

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
    caja.innerHTML = '';
    return;
  }
  let cuantas;
  if (compartidas === 0) cuantas = `share no columns besides ${esc(c.kv)}`;
  else cuantas = `share only ${compartidas} ${compartidas === 1 ? 'column' : 'columns'} besides ${esc(c.kv)}`;
  caja.innerHTML = `<p><b>${esc(nombreDe(c.viejo))}</b> and <b>${esc(nombreDe(c.nuevo))}</b> ${cuantas}`
    + '. They don’t look like two versions of the same file. Compare shows what changed between versions '
    + '(for example, September’s and October’s payroll). To combine different files, use Join.</p>'
    + '<button type="button" class="boton-chico" id="cmp-ir-join">Go to Join</button>';
  caja.hidden = false;
}

function pintarCompare() {
  const c = estado.cmp;
  const ids = estado.archivos.map((a) => a.id);
  if (!ids.includes(c.viejo)) c.viejo = ids.length ? ids[0] : null;
  if (!ids.includes(c.nuevo) || c.nuevo === c.viejo) c.nuevo = ids.find((id) => id !== c.viejo) ?? null;
  $('#cmp-viejo').innerHTML = opcionesArchivos(ids, c.viejo);
  $('#cmp-nuevo').innerHTML = opcionesArchivos(ids, c.nuevo);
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
  $('#cmp-clave-viejo').innerHTML = opciones(viejas.map((x) => ({ valor: x, texto: x })), c.kv);
  $('#cmp-clave-nuevo').innerHTML = opciones(nuevas.map((x) => ({ valor: x, texto: x })), c.kn);

  let fichas = '<span class="limpieza-titulo">When matching keys:</span>';
  for (const l of LIMPIEZAS) {
    fichas += `<label class="ficha"><input type="checkbox" data-cmp-limpieza="${esc(l.id)}"${c.limpieza[l.id] ? ' checked' : ''}>${esc(l.nombre)}</label>`;
  }
  $('#cmp-limpieza').innerHTML = fichas;

  $('#btn-comparar').disabled = !(c.viejo && c.nuevo && c.viejo !== c.nuevo);
  avisoVersiones(viejas, nuevas);
  if (c.informe === null) {
    $('#cmp-vista').innerHTML = vacioEstado('Compare two versions of a file',
      'Open the older and the newer version (for example, September’s and October’s payroll), choose the field that identifies each row, and click Compare.');
  }
}

async function comparar() {
  const c = estado.cmp;
  const turno = ++turnoComparar;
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
  if (turno !== turnoComparar) return;
  c.informe = r;
  corridaCmp = corrida;
  $('#btn-cmp-exportar').disabled = false;
  await verCmp('resumen');
  const ms = Math.round(performance.now() - inicio);
  aviso(`Compared in ${ms} ms: ${num(r.cambiadas)} changed, ${num(r.nuevas)} added, ${num(r.borradas)} removed.`);
}

function notaCmp(alerta, negrita, resto) {
  return `<div class="nota${alerta ? ' alerta' : ''}"><p>${negrita ? `<b>${negrita}</b>` : ''}${resto}</p></div>`;
}

function resumenCmp() {
  const r = estado.cmp.informe;
  const corrida = corridaCmp || {};
  const viejo = esc(corrida.nombreViejo ?? nombreDe(estado.cmp.viejo));
  const nuevo = esc(corrida.nombreNuevo ?? nombreDe(estado.cmp.nuevo));
  const columnas = r.columnas || [];
  const k = columnas.length;
  let h = '<div class="cmp-resumen"><div class="tarjetas">';
  const tarjeta = (clase, cifra, etiqueta) =>
    `<div class="tarjeta${clase}"><span class="cifra">${num(cifra)}</span><span class="lado-etiqueta">${etiqueta}</span></div>`;
  h += tarjeta('', r.iguales, k ? 'rows unchanged' : 'rows matched by key (no columns to compare)');
  h += tarjeta(' cambio', r.cambiadas, `rows changed · ${num(r.celdas_cambiadas)} cells`);
  h += tarjeta(' nueva', r.nuevas, 'rows added');
  h += tarjeta(' borrada', r.borradas, 'rows removed');
  h += '</div>';
  h += `<div class="lado-etiqueta">${viejo} (${num(r.filas_viejo)} rows) → ${nuevo} (${num(r.filas_nuevo)} rows) · ${k} columns compared</div>`;

  const lista = (xs) => esc((xs || []).join(', '));
  if (!k) {
    h += notaCmp(true, 'Nothing was compared.', ' The two files don’t share any columns besides the key, so there are no values to compare — the rows were only matched. To combine their columns, use <b>Join</b>.');
  }
  if (r.repetidas_viejo || r.repetidas_nuevo) {
    h += notaCmp(true, 'Some keys repeat', ` (${num(r.repetidas_viejo)} in ${viejo}, ${num(r.repetidas_nuevo)} in ${nuevo}). Rows with the same key were matched in the order they appear; extra ones show as added or removed. Check that you chose a field that identifies each row.`);
  }
  if ((r.columnas_ambiguas || []).length) {
    h += notaCmp(true, 'Not compared — ambiguous column names:', ` ${lista(r.columnas_ambiguas)}. Two columns have almost the same name (for example “Sq Ft” and “SqFt”), so they weren’t matched automatically. Rename one so the names match exactly.`);
  }
  if (r.sin_clave_viejo || r.sin_clave_nuevo) {
    h += notaCmp(false, 'Rows without a key were not compared', `: ${num(r.sin_clave_viejo)} in ${viejo}, ${num(r.sin_clave_nuevo)} in ${nuevo}.`);
  }
  if (r.solo_mayusculas) {
    h += notaCmp(false, `${num(r.solo_mayusculas)} of the changed cells only differ in upper/lower case`, ' (for example “Agree” and “agree”). They are counted as changes.');
  }
  if (r.vacio_vs_nulo) {
    h += notaCmp(false, `${num(r.vacio_vs_nulo)} of the changed cells go between empty and NULL, N/A or “-”.`, ' They are counted as changes.');
  }
  if (r.mismo_valor) {
    const n = num(r.mismo_valor);
    h += notaCmp(false, r.mismo_valor === 1 ? `${n} cell has the same value written differently` : `${n} cells have the same value written differently`,
      ' (for example 6.22 and $6.22, 1234 and 1,234, 12 and 12.00, or the same date written two ways). They are not counted as changes.');
  }
  if ((r.solo_viejo || []).length) h += notaCmp(false, '', `Only in ${viejo} (not compared): ${lista(r.solo_viejo)}`);
  if ((r.solo_nuevo || []).length) h += notaCmp(false, '', `Only in ${nuevo} (not compared): ${lista(r.solo_nuevo)}`);
  if (k && !r.cambiadas && !r.nuevas && !r.borradas) {
    h += notaCmp(false, '', `No differences: both versions have the same rows and values in the ${k} columns compared.`);
  }

  const porColumna = r.por_columna || [];
  if (porColumna.length) {
    const mayor = Math.max(1, ...porColumna.map((p) => p.cambios));
    h += '<h3>Changes by column</h3><div class="barras">';
    for (const p of porColumna.slice(0, 15)) {
      h += `<div class="barra-col"><span class="nombre" title="${esc(p.columna)}">${esc(p.columna)}</span>`
        + `<span class="pista"><i style="width:${((p.cambios / mayor) * 100).toFixed(3)}%"></i></span>`
        + `<span class="n">${num(p.cambios)}</span></div>`;
    }
    h += '</div>';
  }
  return `${h}</div>`;
}

function tablaCmp(cual, v) {
  const cambios = cual === 'cmp_cambios';
  const cabeza = `<thead><tr><th class="n">#</th>${v.columnas.map((c) => `<th title="${esc(c)}">${esc(c)}</th>`).join('')}</tr></thead>`;
  const filas = v.filas.map((fila, i) => {
    const celdas = fila.map((valor, j) => {
      let clase = '';
      if (cambios && j === 2) clase = 'antes';
      else if (cambios && j === 3) clase = 'despues';
      else if (valor === null) clase = 'nulo';
      const texto = valor === null ? '—' : esc(valor);
      return `<td${clase ? ` class="${clase}"` : ''} title="${valor === null ? '' : esc(valor)}">${texto}</td>`;
    }).join('');
    return `<tr><td class="n">${i + 1}</td>${celdas}</tr>`;
  }).join('');
  return `<table>${cabeza}<tbody>${filas}</tbody></table>`;
}

async function verCmp(cual) {
  const c = estado.cmp;
  const turno = ++turnoVistaCmp;
  c.vista = cual;
  for (const tab of pestanasCmp()) tab.setAttribute('aria-selected', tab.dataset.cmp === cual ? 'true' : 'false');
  if (c.informe === null) return;
  const contenedor = $('#cmp-vista');
  if (cual === 'resumen') {
    contenedor.innerHTML = resumenCmp();
    contenedor.scrollTop = 0;
    $('#cmp-cuenta').textContent = '';
    return;
  }
  const v = await llamar('vista', { id: cual });
  if (turno !== turnoVistaCmp) return;
  contenedor.innerHTML = v.filas.length ? tablaCmp(cual, v) : vacioEstado('Nothing here', 'No rows in this group.');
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
  let ruta;
  try {
    ruta = await servicio({
      servicio: 'guardar',
      titulo: 'Save the comparison',
      nombre: 'comparison.xlsx',
      filtros: [{ nombre: 'Excel', extensiones: ['xlsx'] }],
    });
  } catch (e) {
    aviso(textoDe(e), true);
    return;
  }
  if (!ruta) return;
  const resumen = filasResumenCmp();
  const hecho = await ocupado(async () => {
    await llamar('exportar_comparacion', { ruta, resumen });
    return true;
  });
  if (hecho) aviso('Comparison saved: Summary, Changed, Added and Removed sheets.');
}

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

// ===== mask =====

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
// `listaDibujada`. A load takes a number and a masked preview takes another; an answer that
// is no longer the newest is dropped, so one source's fields never meet another's rows.
let origenCampos = null;
let origenAntes = null;
let listaDibujada = null;
let turnoCargaMask = 0;
let turnoPreviaMask = 0;
// Scans under way, by source: a second request for the same source waits for the first.
const escaneosMask = new Map();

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
  $('#mask-archivos').innerHTML = origenesMask().map((f) => {
    let marca = '';
    if (Object.hasOwn(estado.mask.nphi, f.valor)) {
      const n = estado.mask.nphi[f.valor];
      marca = n > 0 ? `<span class="n-phi">${n} PHI</span>` : '<span class="n-phi cero">no PHI</span>';
    }
    return `<button type="button" class="mask-archivo" role="tab" data-mask-origen="${esc(f.valor)}" aria-selected="${f.valor === estado.mask.origen ? 'true' : 'false'}">${esc(f.texto)}${marca}</button>`;
  }).join('');
}

function botonesMask(fuentes) {
  const hay = estado.mask.origen !== null;
  for (const id of ['#btn-mask-exportar', '#btn-mask-sugerido', '#btn-mask-todos']) $(id).disabled = !hay;
  $('#btn-mask-todos').textContent = fuentes.length > 1
    ? `Export all ${fuentes.length} de-identified…`
    : 'Export de-identified…';
}

async function prepararMask() {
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
    turnoCargaMask++;
    listaDibujada = null;
    $('#mask-vista').innerHTML = vacioEstado('Open a file to de-identify',
      'Veilstone finds names, SSNs, record numbers, birth dates, phones and other identifiers, and removes or masks them before you share the file.');
    return;
  }
  await ocupado(() => detectarMask());
}

async function detectarMask() {
  const turno = ++turnoCargaMask;
  const m = estado.mask;
  const origen = m.origen;
  const campos = await camposDe(origen);
  if (turno !== turnoCargaMask) return;
  m.campos = campos;
  origenCampos = origen;
  pintarPestanasMask();
  const v = await llamar('vista', { id: origen });
  if (turno !== turnoCargaMask) return;
  m.antes = { columnas: v.columnas, fila: v.filas.length ? v.filas[0] : [] };
  origenAntes = origen;
  await previaMask();
}

async function previaMask() {
  const m = estado.mask;
  const carga = turnoCargaMask;
  const turno = ++turnoPreviaMask;
  const origen = origenCampos;
  const campos = m.campos;
  // A load under way draws its own source when its first row is in.
  if (!m.antes || origenAntes !== origen) return;
  const columnas = columnasExportMask(campos);
  let despues = { columnas: [], filas: [] };
  if (columnas.some((c) => c.accion !== 'remove')) despues = await llamar('previa_mask', { origen, columnas });
  if (carga !== turnoCargaMask || turno !== turnoPreviaMask) return;
  m.despues = despues;
  pintarMask();
}

function ejemploMask(campo) {
  const m = estado.mask;
  const k = m.antes ? m.antes.columnas.indexOf(campo.origen) : -1;
  const antes = k < 0 ? undefined : m.antes.fila[k];
  if (antes === null || antes === undefined) return '';
  if (campo.accion === 'keep') return `<span class="a">${claveVisible(antes)}</span>`;
  const de = `<span class="de">${claveVisible(antes)}</span> → `;
  if (campo.accion === 'remove') return `${de}<span class="quitado">removed</span>`;
  const j = (m.despues?.columnas || []).indexOf(campo.nombre);
  const fila = (m.despues?.filas || [])[0];
  const despues = j < 0 || !fila ? null : fila[j];
  return `${de}<span class="a">${despues === null || despues === undefined ? '' : claveVisible(despues)}</span>`;
}

function pintarMask() {
  const campos = estado.mask.campos;
  const conPhi = campos.filter((c) => c.phi).length;
  const cambiados = campos.filter((c) => c.accion !== 'keep').length;
  let h = `<div class="mask-resumen"><b>${conPhi}</b> of ${campos.length} fields look like PHI · <b>${cambiados}</b> will be removed or changed</div>`;
  h += '<table class="mask-tabla"><thead><tr><th>Field</th><th>Detected</th><th>Action</th><th>Example (first row)</th></tr></thead><tbody>';
  campos.forEach((c, i) => {
    let cat;
    if (c.phi) {
      const alta = c.phi.confianza === 'alta';
      cat = `<b>${esc(c.phi.etiqueta)}<span class="confianza${alta ? ' alta' : ''}">${alta ? 'PHI' : 'Possible PHI'}</span></b>`
        + `<span>${esc(c.phi.motivo)}</span>`;
    } else {
      cat = '<span>Not detected as PHI</span>';
    }
    h += `<tr${c.phi ? ' class="phi"' : ''}><td>${esc(c.origen)}</td><td class="cat">${cat}</td>`
      + `<td><select class="elegir" data-mask-accion="${i}" aria-label="${esc(`Action for ${c.origen}`)}">${opciones(ACCIONES, c.accion)}</select></td>`
      + `<td class="ejemplo">${ejemploMask(c)}</td></tr>`;
  });
  h += '</tbody></table>';
  $('#mask-vista').innerHTML = h;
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
  let ruta;
  try {
    ruta = await servicio({
      servicio: 'guardar',
      titulo: 'Save the de-identified file',
      nombre: nombreSalidaMask(origen, texto),
      filtros: [{ nombre: 'Excel', extensiones: ['xlsx'] }, { nombre: 'CSV', extensiones: ['csv'] }],
    });
  } catch (e) {
    aviso(textoDe(e), true);
    return;
  }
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

// ===== settings =====

// The factory settings: a copy of the page's own starting preferences, taken before the
// stored ones arrive.
const PREFS_FABRICA = structuredClone(estado.prefs);
let turnoPreferencias = 0;

function aplicarTema(tema) {
  if (tema === 'system') document.documentElement.removeAttribute('data-tema');
  else document.documentElement.setAttribute('data-tema', tema);
}

function pintarPreferencias(p) {
  $('#pref-tipo').value = p.tipo_union;
  for (const l of LIMPIEZAS) $(`#pref-${l.id}`).checked = !!p.limpieza?.[l.id];
  $('#pref-filas').value = String(p.filas_vista);
  $('#pref-separador').value = p.csv?.separador ?? ',';
  $('#pref-encabezado').checked = !!p.csv?.encabezado;
  $('#pref-bom').checked = !!p.csv?.bom;
  $('#pref-tema').value = p.tema;
  $('#pref-actualizar').checked = !!p.actualizar_auto;
}

function leerPreferencias() {
  const limpieza = {};
  for (const l of LIMPIEZAS) limpieza[l.id] = $(`#pref-${l.id}`).checked;
  return {
    tipo_union: $('#pref-tipo').value,
    limpieza,
    filas_vista: Number($('#pref-filas').value),
    csv: {
      separador: $('#pref-separador').value,
      encabezado: $('#pref-encabezado').checked,
      bom: $('#pref-bom').checked,
    },
    tema: $('#pref-tema').value,
    actualizar_auto: $('#pref-actualizar').checked,
    novedades: estado.prefs.novedades ?? null,
    contacto: estado.prefs.contacto,
    casos: estado.prefs.casos,
  };
}

async function versionPreferencias() {
  if (typeof version === 'function') return version();
  try {
    const v = await servicio({ servicio: 'version' });
    return typeof v === 'string' && v !== '' ? v : '—';
  } catch {
    return '—';
  }
}

async function abrirPreferencias() {
  pintarPreferencias(estado.prefs);
  $('#pref-version').textContent = await versionPreferencias();
  const dlg = $('#dlg-preferencias');
  if (!dlg.open) dlg.showModal();
}

async function guardarPreferencias() {
  const turno = ++turnoPreferencias;
  const filasAntes = estado.prefs.filas_vista;
  let guardadas;
  try {
    guardadas = await llamar('guardar_preferencias', { p: leerPreferencias() });
  } catch (e) {
    if (turno === turnoPreferencias) aviso(textoDe(e), true);
    return;
  }
  if (turno !== turnoPreferencias) return;
  estado.prefs = guardadas;
  const dlg = $('#dlg-preferencias');
  if (dlg.open) dlg.close();
  else aplicarTema(estado.prefs.tema);
  aviso('Settings saved. New joins will use them.');
  if (guardadas.filas_vista !== filasAntes && estado.viendo) {
    try {
      await verTabla(estado.viendo);
    } catch (e) {
      aviso(textoDe(e), true);
    }
  }
}

$('#pref-tema').addEventListener('change', (e) => { aplicarTema(e.target.value); });
$('#pref-fabrica').addEventListener('click', () => {
  pintarPreferencias(PREFS_FABRICA);
  aplicarTema(PREFS_FABRICA.tema);
});
$('#pref-guardar').addEventListener('click', () => { guardarPreferencias(); });
$('#pref-buscar').addEventListener('click', () => { llamaSiExiste('buscarActualizaciones', false); });
$('#dlg-preferencias').addEventListener('close', () => { aplicarTema(estado.prefs.tema); });

// ===== updates =====
// The pending offer of the last check that found one: {version, version_actual, fecha, notas}.
let actualizacion = null;
// An offer found while the dialog was open waits here until it closes.
let ofertaEnEspera = null;
const descarga = { total: 0, recibidos: 0 };

async function version() {
  try {
    const v = await servicio({ servicio: 'version' });
    return typeof v === 'string' && v !== '' ? v : '—';
  } catch {
    return '—';
  }
}

function notasHtml(notas) {
  const lineas = String(notas ?? '').split('\n').map((l) => l.trim());
  let html = '';
  let lista = false;
  for (const linea of lineas) {
    const vineta = /^[-*] /.test(linea);
    if (lista && !vineta) {
      html += '</ul>';
      lista = false;
    }
    if (linea === '') continue;
    if (linea.startsWith('#')) {
      html += '<h4>' + esc(linea.replace(/^#+\s*/, '')) + '</h4>';
    } else if (vineta) {
      if (!lista) {
        html += '<ul>';
        lista = true;
      }
      html += '<li>' + esc(linea.slice(2)) + '</li>';
    } else {
      html += '<p>' + esc(linea) + '</p>';
    }
  }
  if (lista) html += '</ul>';
  return html;
}

function notasODefecto(notas) {
  return notasHtml(notas) || '<p>Improvements and fixes.</p>';
}

// " · released {date}" from the offer's date text, or nothing when it doesn't read as a date.
function publicada(fecha) {
  if (typeof fecha !== 'string' || fecha === '') return '';
  let t = fecha.replace(' ', 'T');
  const espacio = t.indexOf(' ');
  if (espacio >= 0) t = t.slice(0, espacio);
  const d = new Date(t);
  if (Number.isNaN(d.getTime())) return '';
  return ' · released ' + d.toLocaleDateString('en-US', { dateStyle: 'long' });
}

function abrirDialogoActualizar() {
  const dlg = $('#dlg-actualizar');
  if (!dlg.open) dlg.showModal();
}

function mostrarOferta(oferta) {
  const dlg = $('#dlg-actualizar');
  if (dlg.open) {
    // Never a second opening: the offer shows once the open face is closed.
    if (!ofertaEnEspera) {
      dlg.addEventListener('close', () => {
        const o = ofertaEnEspera;
        ofertaEnEspera = null;
        if (o) mostrarOferta(o);
      }, { once: true });
    }
    ofertaEnEspera = oferta;
    return;
  }
  $('#act-titulo').textContent = 'Halvenkit Data ' + oferta.version + ' is available';
  $('#act-sub').textContent = 'You have version ' + oferta.version_actual + publicada(oferta.fecha);
  $('#act-notas').innerHTML = notasODefecto(oferta.notas);
  $('#act-progreso').hidden = true;
  const instalar = $('#act-instalar');
  instalar.hidden = false;
  instalar.disabled = false;
  const luego = $('#act-luego');
  luego.disabled = false;
  luego.textContent = 'Later';
  abrirDialogoActualizar();
}

async function buscarActualizaciones(opciones = {}) {
  const silencioso = opciones === true || Boolean(opciones && opciones.silencioso);
  let oferta;
  try {
    oferta = await servicio({ servicio: 'buscar_actualizacion' });
  } catch {
    if (!silencioso) aviso('Couldn’t check for updates. Check your internet connection and try again.', true);
    return undefined;
  }
  if (!oferta || typeof oferta !== 'object') {
    if (!silencioso) aviso('You have the latest version (' + await version() + ').');
    return undefined;
  }
  actualizacion = oferta;
  mostrarOferta(oferta);
  return oferta;
}

function pintarDescarga(ancho) {
  $('#act-progreso i').style.width = ancho + '%';
}

async function instalarActualizacion() {
  if (!actualizacion) return;
  const oferta = actualizacion;
  const instalar = $('#act-instalar');
  const luego = $('#act-luego');
  instalar.disabled = true;
  luego.disabled = true;
  $('#act-progreso').hidden = false;
  try {
    const p = { ...estado.prefs, novedades: { version: oferta.version, notas: typeof oferta.notas === 'string' ? oferta.notas : '' } };
    estado.prefs = await llamar('guardar_preferencias', { p });
    descarga.total = 0;
    descarga.recibidos = 0;
    await servicio({ servicio: 'instalar_actualizacion', version: oferta.version });
    await servicio({ servicio: 'reiniciar' });
  } catch (e) {
    luego.disabled = false;
    instalar.disabled = false;
    aviso('The update couldn’t be installed: ' + textoDe(e), true);
  }
}

alEvento('actualizacion', (datos) => {
  const tipo = datos && datos.tipo;
  if (tipo === 'inicio') {
    descarga.total = typeof datos.total === 'number' ? datos.total : 0;
  } else if (tipo === 'progreso') {
    descarga.recibidos += typeof datos.bytes === 'number' ? datos.bytes : 0;
    if (descarga.total !== 0) pintarDescarga(Math.min(100, (descarga.recibidos / descarga.total) * 100));
  } else if (tipo === 'fin') {
    pintarDescarga(100);
  }
});

// Dotted whole numbers compared from the left: 0.3.9 before 0.3.10.
function compararVersiones(a, b) {
  const pa = String(a).split('.').map((x) => parseInt(x, 10) || 0);
  const pb = String(b).split('.').map((x) => parseInt(x, 10) || 0);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] || 0) - (pb[i] || 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

async function enseñarNovedades() {
  try {
    const novedades = estado.prefs.novedades;
    if (!novedades) return;
    const actual = await version();
    // Without the running version nothing is shown, and the notes wait for the next start.
    if (actual === '—') return;
    if (novedades.version === actual) {
      $('#act-titulo').textContent = 'What’s new in Halvenkit Data ' + actual;
      $('#act-sub').textContent = 'Halvenkit Data was updated.';
      $('#act-notas').innerHTML = notasODefecto(novedades.notas);
      $('#act-progreso').hidden = true;
      $('#act-instalar').hidden = true;
      const luego = $('#act-luego');
      luego.disabled = false;
      luego.textContent = 'Close';
      abrirDialogoActualizar();
    }
    if (compararVersiones(novedades.version, actual) <= 0) {
      try {
        estado.prefs = await llamar('guardar_preferencias', { p: { ...estado.prefs, novedades: null } });
      } catch {
        // still stored: shown again at the next start
      }
    }
  } catch {
    // never stops the start-up
  }
}

$('#act-instalar').addEventListener('click', () => { instalarActualizacion(); });

// ===== support =====
const CORREO_VALIDO = /^[^@\s]+@[^@\s]+\.[A-Za-z]{2,}$/;
let ultimoPedidoInfo = 0;

// A recent-error line with what can name the user's data taken out: quoted values (database
// messages quote cell values and column names), paths, file names and the SQL lines of parser
// messages each become "…". The time at the start stays.
function redactarError(linea) {
  const m = /^(\d\d:\d\d:\d\d )([\s\S]*)$/.exec(String(linea));
  const hora = m ? m[1] : '';
  let t = m ? m[2] : String(linea);
  t = t.replace(/(LINE \d+:)[^\n]*/g, '$1 …');
  t = t.replace(/“[^”]*”/g, '“…”');
  t = t.replace(/‘[^’]*’/g, '‘…’');
  t = t.replace(/"[^"]*"/g, '"…"');
  t = t.replace(/(^|[\s(=:,[])'[^']*'(?=$|[\s).,:;!?\]])/g, "$1'…'");
  t = t.replace(/(^|[\s(=:,[])(~?\/[^\s“”"')]+|[A-Za-z]:\\[^\s“”"')]+)/g, '$1…');
  t = t.replace(/[^\s“”"'‘’/\\()]+\.(csv|tsv|txt|xlsx|xlsm|xls|xlsb|ods|dbf)\b/gi, '…');
  return hora + t;
}

async function infoTecnica() {
  const nombres = $('#sop-nombres').checked;
  const info = await llamar('info_sistema', { nombres });
  const errores = (estado.errores || []).map((e) => (nombres ? e : redactarError(e)));
  return { ...(info && typeof info === 'object' ? info : {}), recent_errors: errores };
}

async function pintarInfoTecnica() {
  const pedido = ++ultimoPedidoInfo;
  let texto;
  try {
    texto = JSON.stringify(await infoTecnica(), null, 2);
  } catch (e) {
    texto = textoDe(e);
  }
  // Only the newest request draws: an older answer may hold file names the switch now hides.
  if (pedido === ultimoPedidoInfo) $('#sop-info').textContent = texto;
}

function formaSoporte(visible) {
  $('#form-soporte .sop-rejilla').hidden = !visible;
  $('#form-soporte .sop-tecnica').hidden = !visible;
  $('#form-soporte .sop-privado').hidden = !visible;
  $('#sop-enviar').hidden = !visible;
}

function pintarCasos() {
  const casos = Array.isArray(estado.prefs.casos) ? estado.prefs.casos : [];
  $('#sop-casos').innerHTML = casos.length === 0 ? '' : 'Your recent cases: ' + casos.slice(0, 3)
    .map((c) => '<b>' + esc(c && c.numero ? c.numero : '—') + '</b> ' + esc(c && c.asunto)).join(' · ');
}

async function abrirSoporte() {
  const contacto = estado.prefs.contacto || {};
  $('#sop-nombre').value = contacto.nombre || '';
  $('#sop-correo').value = contacto.correo || '';
  $('#sop-telefono').value = contacto.telefono || '';
  $('#sop-asunto').value = '';
  $('#sop-descripcion').value = '';
  $('#sop-categoria').value = estado.errores && estado.errores.length > 0 ? 'problem' : 'question';
  $('#sop-nombres').checked = false;
  formaSoporte(true);
  $('#sop-enviar').disabled = false;
  pintarCasos();
  await pintarInfoTecnica();
  const dlg = $('#dlg-soporte');
  if (!dlg.open) dlg.showModal();
  (contacto.nombre ? $('#sop-asunto') : $('#sop-nombre')).focus();
}

async function enviarTicket() {
  const ticket = {
    categoria: $('#sop-categoria').value,
    asunto: $('#sop-asunto').value.trim(),
    descripcion: $('#sop-descripcion').value.trim(),
    contacto: {
      nombre: $('#sop-nombre').value.trim(),
      correo: $('#sop-correo').value.trim(),
      telefono: $('#sop-telefono').value.trim(),
    },
  };
  if (ticket.asunto === '' || ticket.descripcion.length < 10) {
    aviso('Please write a subject and describe what happened.', true);
    return;
  }
  if (ticket.contacto.nombre === '' || !CORREO_VALIDO.test(ticket.contacto.correo)) {
    aviso('Please enter your name and a valid email so we can reply.', true);
    return;
  }
  const boton = $('#sop-enviar');
  try {
    ticket.sistema = await infoTecnica();
  } catch (e) {
    aviso(textoDe(e), true);
    return;
  }
  boton.disabled = true;
  let respuesta;
  try {
    respuesta = await llamar('enviar_ticket', { ticket });
    // The service took the ticket even when its answer has no number: that is still a case,
    // shown with "—", so that the same ticket is not sent again.
    const tieneNumero = respuesta && typeof respuesta === 'object' && respuesta.numero !== undefined &&
      respuesta.numero !== null && String(respuesta.numero) !== '';
    const caso = {
      numero: tieneNumero ? String(respuesta.numero) : '',
      asunto: ticket.asunto,
      fecha: new Date().toISOString(),
    };
    const previos = Array.isArray(estado.prefs.casos) ? estado.prefs.casos : [];
    const p = { ...estado.prefs, contacto: ticket.contacto, casos: [caso, ...previos].slice(0, 20) };
    estado.prefs = await llamar('guardar_preferencias', { p });
    formaSoporte(false);
    const confirmacion = respuesta && typeof respuesta === 'object' && typeof respuesta.confirmacion === 'string'
      ? respuesta.confirmacion : '';
    $('#sop-casos').innerHTML = '<div class="sop-listo"><div>Your case was created</div>' +
      '<div class="numero">' + esc(caso.numero || '—') + '</div><div>We’ll reply to <b>' +
      esc(ticket.contacto.correo) + '</b>' +
      (confirmacion !== '' ? '. A confirmation was sent to ' + esc(confirmacion) + '.' : '.') + '</div></div>';
  } catch (e) {
    boton.disabled = false;
    aviso(textoDe(e), true);
  }
}

$('#sop-enviar').addEventListener('click', () => { enviarTicket(); });
$('#sop-nombres').addEventListener('change', () => { pintarInfoTecnica(); });

// ===== start-up =====
async function arrancar() {
  estado.modulo = 'join';
  copiarIcono('join');
  try {
    const prefs = await llamar('preferencias');
    if (prefs && typeof prefs === 'object') estado.prefs = prefs;
  } catch {
    // the factory preferences stay
  }
  llamaSiExiste('aplicarTema', estado.prefs.tema);
  pintarTodo();
  pintarVacio();
  if (typeof enseñarNovedades === 'function') await enseñarNovedades();
  if (estado.prefs.actualizar_auto === true && typeof buscarActualizaciones === 'function') {
    let retraso = 3000;
    try {
      const r = await servicio({ servicio: 'retraso_actualizacion' });
      if (Number.isFinite(r) && r >= 0) retraso = r;
    } catch {
      // the built-in delay
    }
    setTimeout(() => { buscarActualizaciones(true); }, retraso);
  }
  let iniciales = [];
  try {
    const r = await llamar('archivos_iniciales');
    if (Array.isArray(r)) iniciales = r;
  } catch {
    iniciales = [];
  }
  if (iniciales.length > 0) await abrirRutas(iniciales);
  try {
    await llamar('autoprueba');
  } catch {
    // counts as false
  }
  document.documentElement.dataset.arranque = 'listo';
}

arrancar();
