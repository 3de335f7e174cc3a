// The join plan: the proposed chain of steps, its keys and cleanups, and the plan region
// where the user changes them.
import { $, estado, archivo, nombreDe, TIPOS, LIMPIEZAS, MAX_PASOS, MAX_CLAVES } from './estado.js';
import { html, pintar } from './marcado.js';
import { elegirArchivos } from './archivos.js';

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
export function nombreNormal(nombre) {
  return String(nombre ?? '').toLowerCase().replace(/[^a-z0-9]/g, '');
}

export function adivinarClave(colsIzq, colsDer) {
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

export function columnasDe(id) {
  return archivo(id)?.columnas || [];
}

export function limpiezaCopia(fuente) {
  const copia = {};
  for (const l of LIMPIEZAS) copia[l.id] = !!fuente?.[l.id];
  return copia;
}

export function enCadena() {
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

export function sugerirPlan() {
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

export function repararClaves() {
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
  return html`<svg class="venn" viewBox="0 0 30 18" aria-hidden="true">
    <circle cx="11" cy="9" r="7" class="${lado(tipo.izq)}" fill-opacity="0.35"></circle>
    <circle cx="19" cy="9" r="7" class="${lado(tipo.der)}" fill-opacity="0.35"></circle>
    <path class="lleno" d="M15 3.3a7 7 0 0 1 0 11.4 7 7 0 0 1 0-11.4Z"></path></svg>`;
}

export function opciones(lista, actual) {
  return lista.map((o) => html`<option value="${o.valor}"${o.valor === actual ? html` selected` : ''}>${o.texto}</option>`);
}

export function opcionesArchivos(ids, actual) {
  return opciones(ids.map((id) => ({ valor: id, texto: nombreDe(id) })), actual);
}

function opcionesColumnas(id, actual) {
  return opciones(columnasDe(id).map((c) => ({ valor: c, texto: c })), actual);
}

function barraCadena() {
  const cadena = enCadena();
  const pasos = cadena.map((id, k) => html`${k ? html`<span class="cadena-flecha">→</span>` : ''}
    <span class="cadena-paso"><b>${k + 1}</b>${nombreDe(id)}</span>`);
  const fuera = estado.archivos.filter((a) => !cadena.includes(a.id));
  let resto = '';
  if (fuera.length) {
    const motivo = estado.pasos.length >= MAX_PASOS
      ? ' — the limit is 6 files'
      : html` (no matching ID field found) <button type="button" class="boton-texto" data-anadir="${fuera[0].id}">Add ${fuera[0].nombre}</button>`;
    resto = html`<span class="cadena-fuera">${fuera.map((a) => a.nombre).join(', ')} ${fuera.length > 1 ? 'aren’t' : 'isn’t'} in the join${motivo}</span>`;
  }
  return html`<div class="cadena">${pasos}${resto}</div>`;
}

function tarjetaPaso(p, i) {
  const primero = i === 0;
  const claves = p.claves || [];
  const titulo = primero
    ? html`Join <b>${nombreDe(p.contra)}</b> with <b>${nombreDe(p.tabla)}</b>`
    : html`Add <b>${nombreDe(p.tabla)}</b>`;
  const cabeza = html`<div class="paso-cabeza">
    <span class="paso-num">${i + 1}</span><span class="paso-titulo">${titulo}
    <span class="paso-por"> · matched on ${claves.map((c) => c.izq).join(' + ')}</span></span>
    ${primero ? '' : html`<button type="button" class="boton-texto paso-quitar" data-quitar-paso="${i}">Remove</button>`}
    </div>`;

  const izqIds = primero
    ? estado.archivos.map((a) => a.id).filter((id) => id !== p.tabla)
    : enCadena().slice(0, i + 1);
  const izquierda = html`<div class="lado"><span class="lado-etiqueta">${primero ? 'Start with' : 'Match it with this file (already in the join)'}</span>
    <select class="elegir" data-paso="${i}" data-campo="contra" aria-label="File already in the join">${opcionesArchivos(izqIds, p.contra)}</select>
    ${claves.map((c, j) => html`<div class="campo-fila"><select class="elegir" data-paso="${i}" data-clave="${j}" data-lado="izq" aria-label="Field">${opcionesColumnas(p.contra, c.izq)}</select></div>`)}
    </div>`;

  const tipos = html`<div class="tipos" role="group" aria-label="Join type">
    ${TIPOS.map((t) => html`<button type="button" class="tipo" data-paso="${i}" data-tipo="${t.id}" aria-pressed="${t.id === p.tipo}" title="${explicarTipo(t.id)}">${vennSvg(t)}<span>${t.nombre}</span></button>`)}
    </div>`;

  const derIds = [];
  for (const a of libres(i)) if (a.id !== p.contra && !derIds.includes(a.id)) derIds.push(a.id);
  if (p.tabla && !derIds.includes(p.tabla)) derIds.push(p.tabla);
  const derecha = html`<div class="lado"><span class="lado-etiqueta">${primero ? 'Join this file' : 'File being added'}</span>
    <select class="elegir" data-paso="${i}" data-campo="tabla" aria-label="File being added">${opcionesArchivos(derIds, p.tabla)}</select>
    ${claves.map((c, j) => html`<div class="campo-fila"><select class="elegir" data-paso="${i}" data-clave="${j}" data-lado="der" aria-label="Field">${opcionesColumnas(p.tabla, c.der)}</select>
      ${claves.length > 1 ? html`<button type="button" class="boton-texto" data-quitar-clave="${i}:${j}" title="Remove this field">−</button>` : ''}
      </div>`)}
    </div>`;

  const limpieza = html`<div class="limpieza"><span class="limpieza-titulo">When comparing:</span>
    ${LIMPIEZAS.map((l) => html`<label class="ficha"><input type="checkbox" data-paso="${i}" data-limpieza="${l.id}"${p.limpieza?.[l.id] ? html` checked` : ''}>${l.nombre}</label>`)}
    ${claves.length < MAX_CLAVES ? html`<button type="button" class="boton-texto" data-otra-clave="${i}" title="Join on more than one field, e.g. MRN + date">+ Another field</button>` : ''}
    </div>`;

  return html`<div class="paso">${cabeza}${izquierda}${tipos}${derecha}${limpieza}</div>`;
}

export function pintarPasos() {
  const pasos = $('#pasos');
  const unirBtn = $('#btn-unir');
  const analizarBtn = $('#btn-analizar');
  const otra = $('#btn-otra');
  if (estado.archivos.length < 2) {
    pintar(pasos, html`<p class="lado-etiqueta plan-vacio">Open at least two files to join them. Every file you open is added to the join.</p>`);
    unirBtn.disabled = true;
    unirBtn.textContent = 'Join';
    analizarBtn.disabled = estado.archivos.length === 0;
    otra.hidden = true;
    return;
  }
  pintar(pasos, html`${barraCadena()}${estado.pasos.map(tarjetaPaso)}`);
  const lleno = estado.pasos.length >= MAX_PASOS;
  otra.hidden = false;
  otra.disabled = lleno;
  otra.textContent = libres(-1).length ? '+ Add another file to the join' : '+ Open another file to add it';
  otra.title = lleno ? 'The limit is 6 files.' : '';
  unirBtn.disabled = estado.pasos.length === 0;
  unirBtn.textContent = estado.pasos.length ? `Join ${enCadena().length} files` : 'Join';
  analizarBtn.disabled = false;
}

export function cablearPlan() {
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
}
