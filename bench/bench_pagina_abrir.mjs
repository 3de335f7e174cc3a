// Opening a large CSV through the page until its preview is drawn, against the `abrir` and
// `vista` commands of the same file called directly on the same host in the same run.
// Run by hand after a build: node bench/bench_pagina_abrir.mjs [rows]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { iniciarHost, abrirNavegador } from '../tests/web/arnes.mjs';

const FILAS = Number(process.argv[2] || 1_000_000);
const COLUMNAS = 10;
const VECES = 5;

function escribirCsv(ruta) {
  const fd = fs.openSync(ruta, 'w');
  const cabeza = Array.from({ length: COLUMNAS }, (_, c) => 'col' + c).join(',') + '\n';
  fs.writeSync(fd, cabeza);
  let bloque = '';
  for (let i = 0; i < FILAS; i++) {
    bloque += i + ',' + Array.from({ length: COLUMNAS - 1 }, (_, c) => 'v' + ((i * 31 + c * 7) % 100000)).join(',') + '\n';
    if (bloque.length > 1 << 20) {
      fs.writeSync(fd, bloque);
      bloque = '';
    }
  }
  fs.writeSync(fd, bloque);
  fs.closeSync(fd);
}

const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function comando(host, cmd, args) {
  const r = await host.post('puente/' + cmd, args);
  if (r.estado !== 200) throw new Error(cmd + ': ' + JSON.stringify(r.valor));
  return r.valor;
}

const carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'hk-bench-pagina-'));
const csv = path.join(carpeta, 'grande.csv');
escribirCsv(csv);
const host = await iniciarHost();
const navegador = await abrirNavegador();
const pagina = navegador.contexto.pages()[0] || await navegador.contexto.newPage();
try {
  const prefs = await comando(host, 'preferencias', {});
  console.log(`${FILAS.toLocaleString('en-US')} rows × ${COLUMNAS} columns, median of ${VECES}`);
  for (const filasVista of [100, 1000, 5000]) {
    await comando(host, 'guardar_preferencias', { p: { ...prefs, actualizar_auto: false, filas_vista: filasVista } });
    const directo = [];
    const porPagina = [];
    for (let v = 0; v < VECES; v++) {
      let t0 = performance.now();
      const tabla = await comando(host, 'abrir', { ruta: csv, hoja: null });
      await comando(host, 'vista', { id: tabla.id });
      directo.push(performance.now() - t0);
      await comando(host, 'cerrar', { id: tabla.id });

      // The page has started once its last start-up command has answered.
      const arrancada = pagina.waitForResponse((r) => r.url().endsWith('/puente/autoprueba'));
      await pagina.goto(host.base);
      await arrancada;
      await pagina.waitForFunction(() => typeof estado === 'object' && estado.modulo === 'join');
      await host.encolarDialogo('abrir', [csv]);
      const esperadas = Math.min(filasVista, FILAS);
      t0 = performance.now();
      await pagina.click('#btn-abrir');
      await pagina.waitForFunction((n) => document.querySelectorAll('#vista-tabla tbody tr').length === n
        && document.querySelector('#cuenta').textContent.startsWith('grande.csv'), esperadas, { polling: 'raf', timeout: 120000 });
      porPagina.push(performance.now() - t0);
      for (const a of await pagina.evaluate(() => estado.archivos.map((x) => x.id))) await comando(host, 'cerrar', { id: a });
    }
    const d = mediana(directo);
    const p = mediana(porPagina);
    console.log(`preview ${String(filasVista).padStart(4)} rows: page ${p.toFixed(0)} ms, commands ${d.toFixed(0)} ms, ratio ${(p / d).toFixed(2)}`);
  }
} finally {
  await navegador.cerrar();
  await host.detener();
  fs.rmSync(carpeta, { recursive: true, force: true });
}
