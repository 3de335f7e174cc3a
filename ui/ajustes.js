// The Settings dialog: the preferences of new joins, the preview, CSV export, the theme and
// the update check; saved through the native side.
import { llamar, textoDe, version } from './adaptador.js';
import { $, estado, LIMPIEZAS } from './estado.js';
import { abrirDialogo, aviso } from './marco.js';
import { verTabla } from './vista.js';
import { buscarActualizaciones } from './actualizaciones.js';
import { turnos } from './turno.js';

// The factory settings: a copy of the page's own starting preferences, taken before the
// stored ones arrive.
const PREFS_FABRICA = structuredClone(estado.prefs);
const turnoPreferencias = turnos();

export function aplicarTema(tema) {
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

export async function abrirPreferencias() {
  pintarPreferencias(estado.prefs);
  $('#pref-version').textContent = await version();
  abrirDialogo($('#dlg-preferencias'));
}

async function guardarPreferencias() {
  const turno = turnoPreferencias.tomar();
  const filasAntes = estado.prefs.filas_vista;
  let guardadas;
  try {
    guardadas = await llamar('guardar_preferencias', { p: leerPreferencias() });
  } catch (e) {
    if (turnoPreferencias.vigente(turno)) aviso(textoDe(e), true);
    return;
  }
  if (!turnoPreferencias.vigente(turno)) return;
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

export function cablearAjustes() {
  $('#pref-tema').addEventListener('change', (e) => { aplicarTema(e.target.value); });
  $('#pref-fabrica').addEventListener('click', () => {
    pintarPreferencias(PREFS_FABRICA);
    aplicarTema(PREFS_FABRICA.tema);
  });
  $('#pref-guardar').addEventListener('click', () => { guardarPreferencias(); });
  $('#pref-buscar').addEventListener('click', () => { buscarActualizaciones(false); });
  $('#dlg-preferencias').addEventListener('close', () => { aplicarTema(estado.prefs.tema); });
}
