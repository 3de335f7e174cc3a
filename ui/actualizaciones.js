// Updates: the check (silent at start-up, or on request), the offer with its notes, the
// download and installation with its progress, and what is new after an update.
import { llamar, servicio, textoDe, version, alEvento } from './adaptador.js';
import { $, estado } from './estado.js';
import { html, pintar } from './marcado.js';
import { abrirDialogo, aviso } from './marco.js';

// The pending offer of the last check that found one: {version, version_actual, fecha, notas}.
let actualizacion = null;
// An offer found while the dialog was open waits here until it closes.
let ofertaEnEspera = null;
const descarga = { total: 0, recibidos: 0 };

// The release notes (a few lines of Markdown: "#" titles, "- " or "* " bullets, paragraphs)
// as markup.
export function notasHtml(notas) {
  const lineas = String(notas ?? '').split('\n').map((l) => l.trim());
  const partes = [];
  let lista = null;
  for (const linea of lineas) {
    const vineta = /^[-*] /.test(linea);
    if (lista && !vineta) {
      partes.push(html`<ul>${lista}</ul>`);
      lista = null;
    }
    if (linea === '') continue;
    if (linea.startsWith('#')) {
      partes.push(html`<h4>${linea.replace(/^#+\s*/, '')}</h4>`);
    } else if (vineta) {
      if (!lista) lista = [];
      lista.push(html`<li>${linea.slice(2)}</li>`);
    } else {
      partes.push(html`<p>${linea}</p>`);
    }
  }
  if (lista) partes.push(html`<ul>${lista}</ul>`);
  return html`${partes}`;
}

function notasODefecto(notas) {
  const marcado = notasHtml(notas);
  return String(marcado) === '' ? html`<p>Improvements and fixes.</p>` : marcado;
}

// " · released {date}" from the offer's date text, or nothing when it doesn't read as a date.
export function publicada(fecha) {
  if (typeof fecha !== 'string' || fecha === '') return '';
  let t = fecha.replace(' ', 'T');
  const espacio = t.indexOf(' ');
  if (espacio >= 0) t = t.slice(0, espacio);
  const d = new Date(t);
  if (Number.isNaN(d.getTime())) return '';
  return ' · released ' + d.toLocaleDateString('en-US', { dateStyle: 'long' });
}

export function mostrarOferta(oferta) {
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
  pintar($('#act-notas'), notasODefecto(oferta.notas));
  $('#act-progreso').hidden = true;
  const instalar = $('#act-instalar');
  instalar.hidden = false;
  instalar.disabled = false;
  const luego = $('#act-luego');
  luego.disabled = false;
  luego.textContent = 'Later';
  abrirDialogo(dlg);
}

export async function buscarActualizaciones(opciones = {}) {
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

export async function enseñarNovedades() {
  try {
    const novedades = estado.prefs.novedades;
    if (!novedades) return;
    const actual = await version();
    // Without the running version nothing is shown, and the notes wait for the next start.
    if (actual === '—') return;
    if (novedades.version === actual) {
      $('#act-titulo').textContent = 'What’s new in Halvenkit Data ' + actual;
      $('#act-sub').textContent = 'Halvenkit Data was updated.';
      pintar($('#act-notas'), notasODefecto(novedades.notas));
      $('#act-progreso').hidden = true;
      $('#act-instalar').hidden = true;
      const luego = $('#act-luego');
      luego.disabled = false;
      luego.textContent = 'Close';
      abrirDialogo($('#dlg-actualizar'));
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

export function cablearActualizaciones() {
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

  $('#act-instalar').addEventListener('click', () => { instalarActualizacion(); });
}
