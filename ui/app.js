// The page's entry: wires every tool's listeners in document order, names the page's
// vocabulary for scripts run in the page (the browser tests), and runs the start-up.
import { llamar, servicio, alEvento, version } from './adaptador.js';
import {
  $, estado, num, ext, archivo, nombreDe, EXTENSIONES, TIPOS, LIMPIEZAS, NOMBRE_MODULO,
} from './estado.js';
import { esc, Marcado } from './marcado.js';
import { aviso, ocupado, mostrar, irA, pintarTodo, copiarIcono, cablearMarco } from './marco.js';
import { abrirRutas, pintarArchivos } from './archivos.js';
import { adivinarClave, opciones, pintarPasos, cablearPlan } from './plan.js';
import { analizar, unir, duracion, cablearAnalisis } from './analisis.js';
import { cablearDiagnostico } from './diagnostico.js';
import { verArchivo, verTabla, pintarVacio, claveVisible, cablearVista } from './vista.js';
import { cablearExportar } from './exportar.js';
import { cablearComparar } from './comparar.js';
import { prepararMask, cablearMascara } from './mascara.js';
import { aplicarTema, abrirPreferencias, cablearAjustes } from './ajustes.js';
import {
  buscarActualizaciones, enseñarNovedades, mostrarOferta, notasHtml, publicada, cablearActualizaciones,
} from './actualizaciones.js';
import { abrirSoporte, cablearSoporte } from './soporte.js';

// The wait before the silent update check when the shell doesn't say.
const RETRASO_ACTUALIZACION = 3000;

// Markup as its text, for scripts outside the page's modules.
const comoTexto = (fn) => (...args) => {
  const r = fn(...args);
  return r instanceof Marcado ? String(r) : r;
};

Object.assign(window, {
  estado, $, num, esc, ext, archivo, nombreDe, EXTENSIONES, TIPOS, LIMPIEZAS, NOMBRE_MODULO,
  llamar, servicio, alEvento, version, aviso, ocupado, mostrar, irA, pintarTodo, abrirRutas, pintarArchivos,
  adivinarClave, opciones, pintarPasos, analizar, unir, duracion, verArchivo, verTabla, pintarVacio,
  claveVisible: comoTexto(claveVisible), prepararMask, aplicarTema, abrirPreferencias, buscarActualizaciones,
  mostrarOferta, notasHtml: comoTexto(notasHtml), publicada, abrirSoporte,
});

async function retrasoActualizacion() {
  try {
    const ms = await servicio({ servicio: 'retraso_actualizacion' });
    return typeof ms === 'number' && Number.isFinite(ms) && ms >= 0 ? ms : RETRASO_ACTUALIZACION;
  } catch {
    return RETRASO_ACTUALIZACION;
  }
}

async function arrancar() {
  estado.modulo = 'join';
  copiarIcono('join');
  try {
    const prefs = await llamar('preferencias');
    if (prefs && typeof prefs === 'object') estado.prefs = prefs;
  } catch {
    // the factory preferences stay
  }
  aplicarTema(estado.prefs.tema);
  pintarTodo();
  pintarVacio();
  await enseñarNovedades();
  if (estado.prefs.actualizar_auto === true) {
    const retraso = await retrasoActualizacion();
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
}

cablearMarco();
cablearPlan();
cablearAnalisis();
cablearDiagnostico();
cablearVista();
cablearExportar();
cablearComparar();
cablearMascara();
cablearAjustes();
cablearActualizaciones();
cablearSoporte();

arrancar().finally(() => { document.documentElement.dataset.arranque = 'listo'; });
