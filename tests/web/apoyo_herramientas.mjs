// Small steps shared by the tests of the Compare and Mask tools and of the Settings dialog.
import { spawnSync } from 'node:child_process';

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

// Holds back the answers of a command for which `demorar(args)` is true, as a slow bridge would.
export async function retrasar(page, cmd, demorar, ms) {
  await page.route(`**/puente/${cmd}`, async (route) => {
    const lento = demorar(JSON.parse(route.request().postData() || '{}'));
    const respuesta = await route.fetch();
    if (lento) await new Promise((r) => setTimeout(r, ms));
    await route.fulfill({ response: respuesta });
  });
}

// The service requests the page sends from now on.
export function servicios(page) {
  const pedidos = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/servicio')) pedidos.push(JSON.parse(r.postData()));
  });
  return pedidos;
}
