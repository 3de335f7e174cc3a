// The Support dialog: the ticket form, the technical information it carries (file names
// left out unless the user includes them), and the recent cases.
import { llamar, textoDe } from './adaptador.js';
import { $, estado } from './estado.js';
import { html, pintar } from './marcado.js';
import { abrirDialogo, aviso } from './marco.js';
import { turnos } from './turno.js';

const CORREO_VALIDO = /^[^@\s]+@[^@\s]+\.[A-Za-z]{2,}$/;
const turnoInfo = turnos();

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
  const pedido = turnoInfo.tomar();
  let texto;
  try {
    texto = JSON.stringify(await infoTecnica(), null, 2);
  } catch (e) {
    texto = textoDe(e);
  }
  // Only the newest request draws: an older answer may hold file names the switch now hides.
  if (turnoInfo.vigente(pedido)) $('#sop-info').textContent = texto;
}

function formaSoporte(visible) {
  $('#form-soporte .sop-rejilla').hidden = !visible;
  $('#form-soporte .sop-tecnica').hidden = !visible;
  $('#form-soporte .sop-privado').hidden = !visible;
  $('#sop-enviar').hidden = !visible;
}

function pintarCasos() {
  const casos = Array.isArray(estado.prefs.casos) ? estado.prefs.casos : [];
  pintar($('#sop-casos'), casos.length === 0 ? html`` : html`Your recent cases: ${casos.slice(0, 3).map((c, k) =>
    html`${k ? ' · ' : ''}<b>${c && c.numero ? c.numero : '—'}</b> ${c && c.asunto}`)}`);
}

export async function abrirSoporte() {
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
  abrirDialogo($('#dlg-soporte'));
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
    pintar($('#sop-casos'), html`<div class="sop-listo"><div>Your case was created</div>
      <div class="numero">${caso.numero || '—'}</div><div>We’ll reply to <b>${ticket.contacto.correo}</b>
      ${confirmacion !== '' ? `. A confirmation was sent to ${confirmacion}.` : '.'}</div></div>`);
  } catch (e) {
    boton.disabled = false;
    aviso(textoDe(e), true);
  }
}

export function cablearSoporte() {
  $('#sop-enviar').addEventListener('click', () => { enviarTicket(); });
  $('#sop-nombres').addEventListener('change', () => { pintarInfoTecnica(); });
}
