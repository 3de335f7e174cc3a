// Markup built safe by construction: the tag html`…` escapes every value put into it unless
// the value is markup it built itself (another html`…`), and joins lists (of values or of
// markup). `pintar` is the one way markup reaches a container, so a text from a file, the
// data or the native side can reach markup only escaped.

const ENTIDADES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// A value as text with the five markup characters written as entities; null or absent is ''.
export function esc(valor) {
  if (valor === null || valor === undefined) return '';
  return String(valor).replace(/[&<>"']/g, (c) => ENTIDADES[c]);
}

// Markup that is safe to write: only html`…` makes it.
const PROPIA = Symbol('marcado');

export class Marcado {
  #texto;

  constructor(clave, texto) {
    if (clave !== PROPIA) throw new TypeError('markup is made by html`…`');
    this.#texto = texto;
  }

  toString() {
    return this.#texto;
  }
}

function pieza(valor) {
  if (valor instanceof Marcado) return String(valor);
  if (Array.isArray(valor)) return valor.map(pieza).join('');
  return esc(valor);
}

// The constant parts of each html`…` site, with every line break and the indentation after
// it left out: long markup is written over several lines and comes out as one.
const partesLimpias = new WeakMap();

function limpias(partes) {
  let r = partesLimpias.get(partes);
  if (!r) {
    r = partes.map((p) => p.replace(/\n[ \t]*/g, ''));
    partesLimpias.set(partes, r);
  }
  return r;
}

export function html(partes, ...valores) {
  // Only a template's own constant parts are taken as markup, never a text built at run time.
  if (!Array.isArray(partes?.raw)) throw new TypeError('html is a template tag: html`…`');
  const constantes = limpias(partes);
  let texto = constantes[0];
  for (let i = 0; i < valores.length; i++) texto += pieza(valores[i]) + constantes[i + 1];
  return new Marcado(PROPIA, texto);
}

// Replaces the content of `el` by `marcado`.
export function pintar(el, marcado) {
  if (!(marcado instanceof Marcado)) throw new TypeError('pintar takes markup made by html`…`');
  el.innerHTML = String(marcado);
}
