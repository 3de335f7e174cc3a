// The real window under a virtual X display: it starts with two CSV files, serves its page
// and shows them; without a per-user folder it does not start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { leerXwd, escribirPng, coloresEn, pixelesDeInsignia } from './captura.mjs';

const RAIZ = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const PROGRAMA = process.env.HALVENKIT_VENTANA || path.join(RAIZ, 'build', 'halvenkit');
const CAPTURAR = path.join(RAIZ, 'tests', 'ventana', 'capturar.sh');

function enPantalla(carpeta, args, entorno) {
  const salida = path.join(carpeta, 'salida');
  mkdirSync(salida);
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1400x900x24', 'bash', CAPTURAR, salida, PROGRAMA, ...args], {
    cwd: carpeta, env: entorno, encoding: 'utf8', timeout: 180000,
  });
  assert.equal(r.status, 0, `xvfb-run: ${r.stderr}`);
  return salida;
}

test('the window opens at 1280 x 820 with its page and the start files named relative to its folder', () => {
  const carpeta = mkdtempSync(path.join(tmpdir(), 'hk-ventana-'));
  mkdirSync(path.join(carpeta, 'config'));
  writeFileSync(path.join(carpeta, 'ventas.csv'), 'id,nombre,total\n1,Ana,10\n2,Luis,20\n3,Eva,30\n');
  writeFileSync(path.join(carpeta, 'regiones.csv'), 'id,region\n1,Norte\n2,Sur\n');
  const salida = enPantalla(carpeta, ['ventas.csv', 'regiones.csv'],
    { ...process.env, XDG_CONFIG_HOME: path.join(carpeta, 'config'), HK_ARCHIVOS: '2' });
  const ventanas = readFileSync(path.join(salida, 'ventanas.txt'), 'utf8');
  assert.match(ventanas, /"Halvenkit Data": \("quillmesh" "[^"]*"\)\s+1280x820\+/, ventanas);
  assert.equal(readFileSync(path.join(salida, 'estado.txt'), 'utf8').trim(), 'ended by the test',
    readFileSync(path.join(salida, 'salida.txt'), 'utf8'));
  const imagen = leerXwd(readFileSync(path.join(salida, 'pantalla.xwd')));
  // The screenshot stays for a look (its path is printed); the raw dump goes.
  const png = path.join(carpeta, 'ventana.png');
  escribirPng(png, imagen);
  rmSync(path.join(salida, 'pantalla.xwd'));
  assert.equal(imagen.ancho, 1400);
  // The page is drawn: its side bar and its main area are far from blank...
  assert.ok(coloresEn(imagen, 0, 0, 270, 820) > 40, `side bar looks blank: ${png}`);
  assert.ok(coloresEn(imagen, 270, 0, 1010, 820) > 40, `main area looks blank: ${png}`);
  // ...its style sheet applies: the side bar and the main area have grounds of their own (an
  // unstyled page is white on both)...
  const pixel = (x, y) => [...imagen.rgb.subarray((y * imagen.ancho + x) * 3, (y * imagen.ancho + x) * 3 + 3)];
  assert.notDeepEqual(pixel(130, 620), pixel(800, 620), png);
  assert.notDeepEqual(pixel(800, 620), [255, 255, 255], png);
  // ...and nothing is drawn outside the window.
  assert.equal(coloresEn(imagen, 1290, 0, 100, 900), 1, png);
  // Nothing of the run was written to the per-user folder: preferences are saved only on request.
  assert.equal(spawnSync('find', [path.join(carpeta, 'config'), '-type', 'f'], { encoding: 'utf8' }).stdout, '');
  console.log(`screenshot: ${png}`);
});

test('without a per-user folder the program ends with status 101 before any window', () => {
  const carpeta = mkdtempSync(path.join(tmpdir(), 'hk-ventana-'));
  const entorno = { ...process.env };
  delete entorno.HOME;
  delete entorno.XDG_CONFIG_HOME;
  const salida = enPantalla(carpeta, ['a.csv'], entorno);
  assert.equal(readFileSync(path.join(salida, 'estado.txt'), 'utf8').trim(), '101');
  const texto = readFileSync(path.join(salida, 'salida.txt'), 'utf8');
  assert.match(texto, /^could not open Halvenkit Data: /);
  assert.doesNotMatch(readFileSync(path.join(salida, 'ventanas.txt'), 'utf8'), /Halvenkit Data/);
  rmSync(carpeta, { recursive: true, force: true });
});

test('without a display the program ends with status 101 and says it could not open', () => {
  const carpeta = mkdtempSync(path.join(tmpdir(), 'hk-ventana-'));
  const entorno = { ...process.env, XDG_CONFIG_HOME: carpeta };
  delete entorno.DISPLAY;
  delete entorno.WAYLAND_DISPLAY;
  const r = spawnSync(PROGRAMA, ['a.csv'], { cwd: carpeta, env: entorno, encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 101, r.stderr);
  assert.match(r.stderr, /^could not open Halvenkit Data: /);
  rmSync(carpeta, { recursive: true, force: true });
});

test('files dragged from another program onto the window are opened in the page', () => {
  const carpeta = mkdtempSync(path.join(tmpdir(), 'hk-ventana-'));
  mkdirSync(path.join(carpeta, 'config'));
  writeFileSync(path.join(carpeta, 'regiones.csv'), 'id,region\n1,Norte\n2,Sur\n');
  writeFileSync(path.join(carpeta, 'ventas 2024.csv'), 'id,total\n1,10\n');
  writeFileSync(path.join(carpeta, 'otra.csv'), 'q,w\n1,2\n');
  const salida = path.join(carpeta, 'salida');
  mkdirSync(salida);
  const fuente = path.join(path.dirname(PROGRAMA), 'fuente_arrastre');
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1400x900x24', 'bash', path.join(RAIZ, 'tests', 'ventana', 'soltar.sh'),
    salida, PROGRAMA, fuente, 'regiones.csv', path.join(carpeta, 'ventas 2024.csv'), path.join(carpeta, 'otra.csv')], {
    cwd: carpeta, env: { ...process.env, XDG_CONFIG_HOME: path.join(carpeta, 'config') }, encoding: 'utf8', timeout: 180000,
  });
  assert.equal(r.status, 0, `xvfb-run: ${r.stderr}`);
  const antes = leerXwd(readFileSync(path.join(salida, 'antes.xwd')));
  const despues = leerXwd(readFileSync(path.join(salida, 'despues.xwd')));
  const png = path.join(carpeta, 'soltar.png');
  escribirPng(png, despues);
  rmSync(path.join(salida, 'antes.xwd'));
  rmSync(path.join(salida, 'despues.xwd'));
  // One file listed before the drop, three after it.
  const a = pixelesDeInsignia(antes), d = pixelesDeInsignia(despues);
  assert.ok(a > 100, `no file badge before the drop: ${png}`);
  assert.ok(d > 2.5 * a, `the dropped files are not listed (${a} → ${d}): ${png}`);
  console.log(`screenshot: ${png}`);
});
