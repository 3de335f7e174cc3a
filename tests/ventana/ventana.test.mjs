// The real window under a virtual X display: it starts with two CSV files, serves its page
// and shows them; without a per-user folder it does not start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { leerXwd, escribirPng, coloresEn } from './captura.mjs';

const RAIZ = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const PROGRAMA = process.env.HALVENKIT_VENTANA || path.join(RAIZ, 'build', 'halvenkit');
const CAPTURAR = path.join(RAIZ, 'tests', 'ventana', 'capturar.sh');

function enPantalla(carpeta, args, entorno) {
  const salida = path.join(carpeta, 'salida');
  mkdirSync(salida);
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1400x900x24', 'bash', CAPTURAR, salida, PROGRAMA, ...args], {
    cwd: carpeta, env: entorno, encoding: 'utf8', timeout: 120000,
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
    { ...process.env, XDG_CONFIG_HOME: path.join(carpeta, 'config') });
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
  const salida = enPantalla(carpeta, ['a.csv'], { ...entorno, HK_ESPERA: '0' });
  assert.equal(readFileSync(path.join(salida, 'estado.txt'), 'utf8').trim(), '101');
  const texto = readFileSync(path.join(salida, 'salida.txt'), 'utf8');
  assert.match(texto, /^could not open Halvenkit Data: /);
  assert.doesNotMatch(readFileSync(path.join(salida, 'ventanas.txt'), 'utf8'), /Halvenkit Data/);
  rmSync(carpeta, { recursive: true, force: true });
});
