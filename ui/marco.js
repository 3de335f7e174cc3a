// The frame: notices, the busy mark, dialogs opened once, the save-path question, the tool
// switch, the Join result tabs, the side bar and the About dialog.
import { servicio, textoDe, version, alEvento } from './adaptador.js';
import { $, estado, NOMBRE_MODULO } from './estado.js';
import { html, pintar } from './marcado.js';
import { elegirArchivos, abrirRutas, quitarArchivo, cambiarHoja, pintarArchivos } from './archivos.js';
import { pintarPasos } from './plan.js';
import { analizar } from './analisis.js';
import { verArchivo, verTabla } from './vista.js';
import { pintarExport } from './exportar.js';
import { pintarCompare } from './comparar.js';
import { prepararMask } from './mascara.js';
import { abrirPreferencias } from './ajustes.js';
import { abrirSoporte } from './soporte.js';

// Members of `estado` the frame writes: `modulo`, the current tool ("join", "compare" or
// "mask"; absent until start-up sets it), and `errores`, the last 10 error notices, oldest
// first (absent until the first one).

// The pending hide of the notice (one for the page).
let temporizadorAviso = null;
// The modal dialogs open now, the newest last.
const dialogosAbiertos = [];
// How many actions wrapped by `ocupado` are running.
let tareasEnCurso = 0;

// ----- notices -----

function horaUtc() {
  return new Date().toISOString().slice(11, 19);
}

// The notice lies in the top layer, above any open dialog, and inside the newest open modal
// dialog (the rest of the page is inert under it): in sight and reachable whatever dialog is
// open. Its `hidden` attribute says whether it is showing.
function alzarAviso(el) {
  const lugar = dialogosAbiertos.at(-1) || document.body;
  if (el.parentNode !== lugar) lugar.append(el);
  if (el.hidden) return;
  if (el.matches(':popover-open')) el.hidePopover();
  el.showPopover();
}

function ocultarAviso(el) {
  el.hidden = true;
  if (el.matches(':popover-open')) el.hidePopover();
}

export function aviso(texto, error = false) {
  if (error) {
    if (!estado.errores) estado.errores = [];
    estado.errores.push(horaUtc() + ' ' + texto);
    if (estado.errores.length > 10) estado.errores.splice(0, estado.errores.length - 10);
  }
  const el = $('#aviso');
  el.textContent = texto;
  el.className = error ? 'aviso error' : 'aviso';
  el.hidden = false;
  alzarAviso(el);
  clearTimeout(temporizadorAviso);
  temporizadorAviso = setTimeout(() => { ocultarAviso(el); }, error ? 7000 : 3500);
}

// ----- dialogs -----
// Opens the modal dialog `dlg` unless it is open already; a notice on screen stays above it.
export function abrirDialogo(dlg) {
  if (dlg.open) return;
  dlg.showModal();
  dialogosAbiertos.push(dlg);
  dlg.addEventListener('close', () => {
    const k = dialogosAbiertos.indexOf(dlg);
    if (k >= 0) dialogosAbiertos.splice(k, 1);
    alzarAviso($('#aviso'));
  }, { once: true });
  alzarAviso($('#aviso'));
}

// Asks the shell's save dialog for a path (`pedido`: titulo, nombre, filtros). Answers the
// path, or null when the user cancels or the dialog fails (its failure shown as an error).
export async function pedirRuta(pedido) {
  try {
    return (await servicio({ servicio: 'guardar', ...pedido })) || null;
  } catch (e) {
    aviso(textoDe(e), true);
    return null;
  }
}

// ----- busy -----
// The page is busy while any wrapped action runs: the mark goes when the last one ends.
export async function ocupado(fn) {
  tareasEnCurso++;
  document.body.classList.add('ocupado');
  try {
    return await fn();
  } catch (e) {
    aviso(textoDe(e), true);
    return undefined;
  } finally {
    tareasEnCurso--;
    if (tareasEnCurso === 0) document.body.classList.remove('ocupado');
  }
}

// ----- navigation -----
export function vacioEstado(titulo, texto) {
  return html`<div class="vacio-estado"><div><strong>${titulo}</strong>${texto}</div></div>`;
}

function pestanasJoin() {
  return document.querySelectorAll('#mod-join .pestana[data-vista]');
}

export function mostrar(vista) {
  for (const tab of pestanasJoin()) {
    tab.setAttribute('aria-selected', tab.dataset.vista === vista ? 'true' : 'false');
  }
  const analisis = $('#vista-analisis');
  analisis.hidden = vista !== 'analisis';
  if (vista === 'analisis' && !estado.analisis) {
    pintar(analisis, vacioEstado('No analysis yet',
      'Click “Analyze” to see the type of every field and check that your join fields match.'));
  }
  $('#vista-exportar').hidden = vista !== 'exportar';
  if (vista === 'exportar') pintarExport();
  $('#vista-tabla').hidden = vista !== 'tabla';
  const diag = $('#vista-diagnostico');
  diag.hidden = vista !== 'diagnostico';
  if (vista === 'diagnostico' && !estado.informe) {
    pintar(diag, vacioEstado('No diagnosis yet',
      'Join your files and you’ll see here how many rows found a match, and why the others didn’t.'));
  }
}

async function alPulsarPestana(tab) {
  const vista = tab.dataset.vista;
  if (vista === 'analisis' && !estado.analisis && estado.archivos.length > 0) {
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

export function copiarIcono(modulo) {
  const icono = iconoDe(modulo);
  $('#icono-modulo').replaceChildren(...(icono ? [icono.cloneNode(true)] : []));
}

export function irA(modulo) {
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
  if (modulo === 'compare') pintarCompare();
  if (modulo === 'mask') return prepararMask();
  return undefined;
}

export function pintarTodo() {
  pintarArchivos();
  pintarPasos();
  if (estado.modulo === 'compare') pintarCompare();
  if (estado.modulo === 'mask') prepararMask();
}

export async function abrirAcerca() {
  // Without the version the dialog keeps its "—".
  $('#acerca-version').textContent = await version();
  abrirDialogo($('#dlg-acerca'));
}

export function cablearMarco() {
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

  $('#btn-soporte').addEventListener('click', () => { abrirSoporte(); });
  $('#btn-preferencias').addEventListener('click', () => { abrirPreferencias(); });
  $('#btn-acerca').addEventListener('click', () => { abrirAcerca(); });
  $('#btn-logo').addEventListener('click', () => { abrirAcerca(); });

  alEvento('arrastre', (datos) => {
    const tipo = datos && datos.tipo;
    $('#soltar').classList.toggle('encima', tipo === 'enter' || tipo === 'over');
    if (tipo === 'drop') abrirRutas(Array.isArray(datos.rutas) ? datos.rutas : []);
  });
}
