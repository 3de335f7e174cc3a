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

function llamar(cmd, args = {}) {
  if (puenteVentana) return enviarVentana({ cmd, args });
  return enviarHttp('puente/' + encodeURIComponent(cmd), args);
}

function servicio(obj) {
  if (puenteVentana) return enviarVentana(obj);
  return enviarHttp('servicio', obj);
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

// ===== join run and analysis =====

// ===== diagnosis =====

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

// ===== compare =====

// ===== mask =====

// ===== settings =====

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
    setTimeout(() => { buscarActualizaciones(true); }, 3000);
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
}

arrancar();
