// The page's constants, its state object and the small helpers every tool uses.

export const EXTENSIONES = ['csv', 'tsv', 'txt', 'xlsx', 'xlsm', 'xls', 'xlsb', 'ods', 'dbf'];
export const LIBROS = ['xlsx', 'xlsm', 'xls', 'xlsb', 'ods'];

export const TIPOS = [
  { id: 'inner', nombre: 'Matches', izq: false, der: false },
  { id: 'left', nombre: 'Left', izq: true, der: false },
  { id: 'right', nombre: 'Right', izq: false, der: true },
  { id: 'full', nombre: 'Full', izq: true, der: true },
];

export const LIMPIEZAS = [
  { id: 'espacios', nombre: 'Trim spaces' },
  { id: 'mayusculas', nombre: 'Ignore case' },
  { id: 'ceros', nombre: 'Remove leading zeros' },
  { id: 'decimales', nombre: 'Remove “.0”' },
  { id: 'fechas', nombre: 'Normalize dates' },
  { id: 'numeros', nombre: 'Normalize numbers' },
];

export const NOMBRE_MODULO = { join: 'Join', compare: 'Compare', mask: 'Mask' };

export const MAX_PASOS = 5;
export const MAX_CLAVES = 4;
export const LIMITE_SOLTAR = 6;

// The state the tools share. Each tool declares its own members where its module begins:
// `modulo` and `errores` (marco.js), `analisis` and `bloqueo` (analisis.js), `muestra`
// (vista.js), `export` (exportar.js), `cmp` (comparar.js), `mask` (mascara.js).
export const estado = {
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

export function $(selector) {
  return document.querySelector(selector);
}

const formatoNumero = new Intl.NumberFormat('es-US', { maximumFractionDigits: 3 });

export function num(valor) {
  const n = typeof valor === 'number' ? valor : Number(valor);
  if (!Number.isFinite(n)) return String(valor);
  return formatoNumero.format(n);
}

export function ext(nombre) {
  const texto = String(nombre);
  const punto = texto.lastIndexOf('.');
  return (punto < 0 ? texto : texto.slice(punto + 1)).toLowerCase();
}

export function archivo(id) {
  return estado.archivos.find((a) => a.id === id);
}

export function nombreDe(id) {
  const a = archivo(id);
  return a ? a.nombre : id;
}
