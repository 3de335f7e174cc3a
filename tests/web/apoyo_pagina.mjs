// Shared set-up of the page's browser tests, on top of the harness: the page opened on the
// test host with the real engine, fixture files, and waits on the page's state.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { iniciarHost, abrirNavegador, vigilar, calma, comprobacionDeActualizacion } from './arnes.mjs';

export { calma };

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

// Starts the host with `archivos` as start files and opens the page, watched by the shared
// harness; `antes(page)` runs before the page loads. A refused command answers 422 by design and is not a fault.
// The page's automatic update check runs at once, against an address that refuses it, and
// is over before the test starts; a page clock given to the test (`reloj`) then stands still.
// Answers { page, base, errores, dialogo, soltar, llamar, cerrar }.
export async function abrirPagina({ archivos = [], tema = 'light', tamano = { width: 1280, height: 820 }, reloj = false, antes = null } = {}) {
  const host = await iniciarHost({
    argumentos: archivos,
    entorno: { HALVENKIT_ACTUALIZACIONES: 'https://127.0.0.1:9/latest.json', HALVENKIT_RETRASO_ACTUALIZACION: '0' },
  });
  let navegador = null;
  try {
    navegador = await abrirNavegador();
    return await prepararPagina(host, navegador, { tema, tamano, reloj, antes });
  } catch (e) {
    // A start that fails leaves no browser and no host behind to keep the test's process alive.
    if (navegador) await navegador.cerrar();
    await host.detener();
    throw e;
  }
}

async function prepararPagina(host, navegador, { tema, tamano, reloj, antes }) {
  const page = navegador.contexto.pages()[0] || await navegador.contexto.newPage();
  const vigia = vigilar(page, { erroresEsperados: [/\/puente\/[a-z_]+$/] });
  let comprobada;
  const comprobacion = new Promise((r) => { comprobada = r; });
  page.on('response', (r) => { if (comprobacionDeActualizacion(r)) comprobada(); });
  await page.setViewportSize(tamano);
  await page.emulateMedia({ colorScheme: tema });

  const enviar = async (ruta, cuerpo) => {
    const r = await host.post(ruta, cuerpo);
    if (r.estado !== 200) throw new Error(ruta + ' answered ' + r.estado + ': ' + JSON.stringify(r.valor));
    return r.valor;
  };

  if (reloj) await page.clock.install();
  if (antes) await antes(page);
  await page.goto(host.base);
  await page.waitForFunction(() => typeof estado === 'object' && estado.modulo === 'join');
  await page.waitForFunction(() => document.documentElement.dataset.arranque === 'listo');
  // The test's clock moves only when the test moves it; the jump fires the check's timer.
  // (Ten seconds ahead: the clock runs on its own until the pause, and the jump must not land
  // in its past; no other timer of the page is due by then.)
  if (reloj) await page.clock.pauseAt(await page.evaluate(() => Date.now() + 10000));
  if (await page.evaluate(() => estado.prefs.actualizar_auto === true)) {
    let plazo;
    await Promise.race([comprobacion, new Promise((_, no) => {
      plazo = setTimeout(() => no(new Error('the page\'s automatic update check never came')), 30000);
    })]).finally(() => clearTimeout(plazo));
  }

  return {
    page,
    base: host.base,
    errores: vigia.fallos,
    dialogo: (respuesta) => enviar('prueba/dialogo', respuesta),
    soltar: (evento) => enviar('prueba/soltar', evento),
    llamar: async (cmd, args = {}) => {
      const r = await host.post('puente/' + cmd, args);
      if (r.estado !== 200) throw new Error(r.valor && r.valor.error);
      return r.valor;
    },
    async cerrar() {
      await navegador.cerrar();
      await host.detener();
    },
  };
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
