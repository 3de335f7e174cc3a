// Small steps shared by the tests of the Compare and Mask tools and of the Settings dialog.
import { spawnSync } from 'node:child_process';
import { retencion } from './arnes.mjs';

// The sheets of a workbook as {name: [[cell, ...], ...]}, read back by openpyxl.
export function leerLibro(ruta) {
  const guion = [
    'import json, sys, openpyxl',
    'wb = openpyxl.load_workbook(sys.argv[1], read_only=True)',
    'print(json.dumps({ws.title: [list(f) for f in ws.iter_rows(values_only=True)] for ws in wb.worksheets}))',
  ].join('\n');
  const r = spawnSync('/usr/bin/python3', ['-c', guion, ruta], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error('could not read the workbook: ' + r.stderr);
  return JSON.parse(r.stdout);
}

// Holds back the answers of a command for which `cual(args)` is true, as a slow bridge would,
// until the test calls `liberar()`; `llego` resolves once the first of them has been answered
// by the native side and is waiting. Answers after the release pass at once.
export async function retener(page, cmd, cual = () => true) {
  const r = retencion();
  await page.route(`**/puente/${cmd}`, async (route) => {
    const retenida = cual(JSON.parse(route.request().postData() || '{}'));
    const respuesta = await route.fetch();
    if (retenida) await r.retener(route.request());
    await route.fulfill({ response: respuesta });
  });
  return { llego: r.llego, liberar: r.liberar };
}

// Only the first call: a predicate for `retener`.
export function primera() {
  let vista = false;
  return () => {
    const es = !vista;
    vista = true;
    return es;
  };
}

// The service requests the page sends from now on.
export function servicios(page) {
  const pedidos = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/servicio')) pedidos.push(JSON.parse(r.postData()));
  });
  return pedidos;
}
