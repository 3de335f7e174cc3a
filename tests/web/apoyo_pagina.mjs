// Shared set-up of the page's browser tests: starts the test host with the real engine,
// opens the page in Debian's chromium, and fails a test on any page error, console error
// or unexpected dialog.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const raiz = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const programa = process.env.HK_WEB || path.join(raiz, 'build', 'halvenkit-web');
const navegador = process.env.HK_CHROMIUM || '/usr/bin/chromium';

export function carpetaTemporal(prefijo = 'hk-pagina-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefijo));
}

export function escribir(carpeta, nombre, contenido) {
  const ruta = path.join(carpeta, nombre);
  fs.writeFileSync(ruta, contenido);
  return ruta;
}

// A workbook with the given sheets ({name: [[cell, ...], ...]}), written by openpyxl.
export function libro(carpeta, nombre, hojas) {
  const ruta = path.join(carpeta, nombre);
  const guion = [
    'import json, sys, openpyxl',
    'hojas = json.loads(sys.argv[2])',
    'wb = openpyxl.Workbook()',
    'wb.remove(wb.active)',
    'for nombre, filas in hojas:',
    '    ws = wb.create_sheet(nombre)',
    '    for f in filas: ws.append(f)',
    'wb.save(sys.argv[1])',
  ].join('\n');
  const r = spawnSync('/usr/bin/python3', ['-c', guion, ruta, JSON.stringify(Object.entries(hojas))]);
  if (r.status !== 0) throw new Error('could not write the workbook: ' + r.stderr);
  return ruta;
}

const espera = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts the host with `archivos` as start files and opens the page.
// Answers { page, base, errores, dialogo, soltar, llamar, cerrar }.
export async function abrirPagina({ archivos = [], tema = 'light', tamano = { width: 1280, height: 820 }, reloj = false } = {}) {
  const config = carpetaTemporal('hk-config-');
  const host = spawn(programa, archivos, {
    env: { ...process.env, XDG_CONFIG_HOME: config },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lineas = createInterface({ input: host.stdout });
  const base = await new Promise((resolver, rechazar) => {
    lineas.once('line', (l) => resolver(l.trim()));
    host.once('exit', (c) => rechazar(new Error('the test host ended with status ' + c)));
  });
  const perfil = carpetaTemporal('hk-chromium-');
  const contexto = await chromium.launchPersistentContext(perfil, {
    executablePath: navegador,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: tamano,
    colorScheme: tema,
  });
  const page = contexto.pages()[0] || await contexto.newPage();
  const errores = [];
  page.on('pageerror', (e) => errores.push('page error: ' + e.message));
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    // a refused command is answered with status 422 by design; the browser logs it
    const url = m.location().url || '';
    if (/status of 422/.test(m.text()) && /\/(puente\/[^/]+|servicio)$/.test(url)) return;
    errores.push('console error: ' + m.text() + (url ? ' (' + url + ')' : ''));
  });
  page.on('dialog', (d) => { errores.push('unexpected dialog: ' + d.message()); d.dismiss().catch(() => {}); });

  const enviar = async (ruta, cuerpo) => {
    const r = await fetch(base + ruta, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(cuerpo) });
    const texto = await r.text();
    if (!r.ok) throw new Error(ruta + ' answered ' + r.status + ': ' + texto);
    return texto === '' ? null : JSON.parse(texto);
  };

  if (reloj) await page.clock.install();
  await page.goto(base);
  // the start-up sequence ends by asking `autoprueba`
  await page.waitForFunction(() => typeof estado === 'object' && estado.modulo === 'join');

  return {
    page,
    base,
    errores,
    dialogo: (respuesta) => enviar('prueba/dialogo', respuesta),
    soltar: (evento) => enviar('prueba/soltar', evento),
    llamar: (cmd, args = {}) => enviar('puente/' + cmd, args),
    async cerrar() {
      await contexto.close();
      host.stdin.end();
      await Promise.race([new Promise((r) => host.once('exit', r)), espera(3000)]);
      if (host.exitCode === null) host.kill('SIGTERM');
      fs.rmSync(perfil, { recursive: true, force: true });
      fs.rmSync(config, { recursive: true, force: true });
    },
  };
}

// Waits until the page is idle: no busy mark and no command in flight for a moment.
export async function calma(page, ms = 150) {
  await page.waitForFunction(() => !document.body.classList.contains('ocupado'));
  await page.waitForTimeout(ms);
  await page.waitForFunction(() => !document.body.classList.contains('ocupado'));
}

export async function nombresLista(page) {
  return page.$$eval('#archivos .archivo .archivo-nombre', (els) => els.map((e) => e.textContent));
}

// Runs `fn` with a fresh page and host; the test fails on any page error, console error or
// unexpected dialog seen meanwhile.
export async function conPagina(opciones, fn) {
  const h = await abrirPagina(opciones);
  try {
    await fn(h);
    await calma(h.page);
    if (h.errores.length > 0) throw new Error(h.errores.join('\n'));
  } finally {
    await h.cerrar();
  }
}
