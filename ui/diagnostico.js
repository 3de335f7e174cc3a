// The Diagnosis view: for each join step, how many rows of each side found a match, the
// fixes that would match more, repeated keys and examples of unmatched keys.
import { $, estado, nombreDe, num, LIMPIEZAS } from './estado.js';
import { html, pintar } from './marcado.js';
import { pintarPasos } from './plan.js';
import { hacerUnion } from './analisis.js';
import { claveVisible } from './vista.js';

function porcentaje(n, total) {
  return total ? (n / total) * 100 : 0;
}

function ladoDiag(nombre, filas, unidas, solas, vacias) {
  return html`<div class="lado-diag">
    <div class="lado-nombre" title="${nombre}">${nombre}</div>
    <div class="cifra">${num(unidas)} <small>of ${num(filas)} rows found a match</small></div>
    <div class="barra"><span class="u" style="width:${porcentaje(unidas, filas).toFixed(3)}%"></span>
    <span class="s" style="width:${porcentaje(solas, filas).toFixed(3)}%"></span></div>
    <div class="leyenda"><span><b>${num(solas)}</b> without a match</span>
    ${vacias > 0 ? html`<span><b>${num(vacias)}</b> with an empty key</span>` : ''}
    </div></div>`;
}

function chipsEjemplos(lista) {
  if (!lista || !lista.length) return '—';
  return html`<div class="chips">${lista.map((v) => html`<span class="chip">${claveVisible(v)}</span>`)}</div>`;
}

function notasPaso(p, i, izq, der) {
  const sugerencias = p.sugerencias || [];
  const notas = sugerencias.map((s) => html`<div class="nota sugerencia"><span><b>${num(s.filas)}</b> more row(s) would match: ${s.explicacion}.</span>
    <button type="button" class="boton-chico" data-arreglar="${i}:${s.causa}">Fix</button></div>`);
  if (p.repetidas_der > 0) {
    notas.push(html`<div class="nota"><span><b>${num(p.repetidas_der)}</b> key(s) appear more than once in ${der} (for example, a patient with several visits). Each one gets its own row, so the result can have more rows than ${izq}.</span></div>`);
  }
  if (!p.solas_izq && !p.solas_der && !p.repetidas_der) {
    notas.push(html`<div class="nota"><span>Every row in both files found a match.</span></div>`);
  } else if (p.solas_izq > 0 && !sugerencias.length) {
    notas.push(html`<div class="nota"><span>The unmatched rows are not explained by spaces, case, zeros or decimals: those keys really seem to be missing from the other file.</span></div>`);
  }
  return notas;
}

export function pintarDiagnostico() {
  const inf = estado.informe;
  if (!inf) return;
  const pasos = (inf.pasos || []).map((p, i) => {
    const izq = nombreDe(p.contra);
    const der = nombreDe(p.tabla);
    const plan = estado.pasos[i];
    const claves = plan ? (plan.claves || []).map((c) => c.izq).join(' + ') : '';
    const notas = notasPaso(p, i, izq, der);
    const ejemplos = (p.ejemplos_izq && p.ejemplos_izq.length) || (p.ejemplos_der && p.ejemplos_der.length)
      ? html`<div class="ejemplos"><div><div>No match in ${izq}, for example:</div>${chipsEjemplos(p.ejemplos_izq)}</div>
        <div><div>No match in ${der}, for example:</div>${chipsEjemplos(p.ejemplos_der)}</div></div>`
      : '';
    return html`<section class="diag-paso">
      <div class="diag-titulo"><span>${izq} <span class="vs">↔</span> ${der}</span>
      <span class="lado-etiqueta">on ${claves}</span></div>
      <div class="lados">${ladoDiag(izq, p.filas_izq, p.unidas_izq, p.solas_izq, p.vacias_izq)}
      ${ladoDiag(der, p.filas_der, p.unidas_der, p.solas_der, p.vacias_der)}</div>
      ${notas.length ? html`<div class="notas">${notas}</div>` : ''}
      ${ejemplos}</section>`;
  });
  pintar($('#vista-diagnostico'), html`<div class="diag">${pasos}</div>`);
}

export function cablearDiagnostico() {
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
}
