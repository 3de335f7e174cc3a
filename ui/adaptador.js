// Commands and shell services reach the native side through one of two hosts: the
// window's script message handler (one JSON string out, one JSON string back), or the
// test host's same-origin endpoints. Failures reject with an Error holding the native
// text unchanged. The root element's `data-en-vuelo` counts the calls not answered yet, and
// any other work a view still does after drawing (wrapped in `enVueloMientras`).
const puenteVentana = window.webkit?.messageHandlers?.halvenkit || null;

let enVuelo = 0;
document.documentElement.dataset.enVuelo = '0';

function contarEnVuelo(cambio) {
  enVuelo += cambio;
  document.documentElement.dataset.enVuelo = String(enVuelo);
}

export async function enVueloMientras(enviar) {
  contarEnVuelo(1);
  try {
    return await enviar();
  } finally {
    contarEnVuelo(-1);
  }
}

export function textoDe(error) {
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

export function llamar(cmd, args = {}) {
  return enVueloMientras(() => (puenteVentana
    ? enviarVentana({ cmd, args })
    : enviarHttp('puente/' + encodeURIComponent(cmd), args)));
}

export function servicio(obj) {
  return enVueloMientras(() => (puenteVentana ? enviarVentana(obj) : enviarHttp('servicio', obj)));
}

// The application's version text, or "—" when the shell can't tell it. Asked once: a
// version that came is kept for the page's life.
let versionSabida = null;

export async function version() {
  if (versionSabida !== null) return versionSabida;
  try {
    const v = await servicio({ servicio: 'version' });
    if (typeof v === 'string' && v !== '') {
      versionSabida = v;
      return v;
    }
    return '—';
  } catch {
    return '—';
  }
}

// Native events arrive as calls of window.hkEvento(nombre, datos); in the test host they
// come as server-sent events and are handed to the same function.
const manejadoresEvento = new Map();
const fuenteEventos = puenteVentana || typeof EventSource !== 'function' ? null : new EventSource('puente/eventos');

export function alEvento(nombre, fn) {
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
