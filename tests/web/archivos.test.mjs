// Opening, listing, switching sheets and closing files in the side bar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { carpetaTemporal, escribir, libro, conPagina, calma, nombresLista } from './apoyo_pagina.mjs';

const AVISO_AJENOS = 'Some files are not Excel, CSV or DBF and were not opened.';

test('the open dialog opens the chosen files; a cancel does nothing', async () => {
  const dir = carpetaTemporal();
  const a = escribir(dir, 'a.csv', 'id\n1\n');
  const b = escribir(dir, 'b.csv', 'id\n1\n2\n');
  await conPagina({}, async ({ page, dialogo }) => {
    await calma(page);
    const pedidos = [];
    page.on('request', (r) => { if (r.url().endsWith('/servicio')) pedidos.push(r.postDataJSON()); });
    await dialogo({ abrir: [a, b] });
    await page.click('#btn-abrir');
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    assert.deepEqual(pedidos[0], {
      servicio: 'abrir',
      titulo: 'Open files',
      filtros: [{ nombre: 'Excel, CSV or DBF', extensiones: ['csv', 'tsv', 'txt', 'xlsx', 'xlsm', 'xls', 'xlsb', 'ods', 'dbf'] }],
      multiple: true,
    });
    assert.deepEqual(await nombresLista(page), ['a.csv', 'b.csv']);
    assert.equal(await page.getAttribute('#archivos .archivo:nth-child(2)', 'aria-current'), 'true');
    await dialogo({ abrir: [] });
    await page.click('#soltar');
    await page.waitForFunction(() => !document.body.classList.contains('ocupado'));
    await calma(page);
    assert.equal(pedidos.length, 2);
    assert.deepEqual(await nombresLista(page), ['a.csv', 'b.csv']);
    assert.equal(await page.isHidden('#aviso'), true);
  });
});

test('a drop opens the accepted files in order after one notice for the others', async () => {
  const dir = carpetaTemporal();
  fs.mkdirSync(path.join(dir, 'folder'));
  const pdf = escribir(dir, 'paper.pdf', '%PDF-1.4\n');
  const c1 = escribir(dir, 'first.csv', 'id,v\n1,a\n');
  const c2 = escribir(dir, 'second.CSV', 'id,w\n1,b\n2,c\n');
  await conPagina({}, async ({ page, soltar }) => {
    await calma(page);
    await soltar({ tipo: 'enter', rutas: [c1] });
    await page.waitForFunction(() => document.querySelector('#soltar').classList.contains('encima'));
    await soltar({ tipo: 'over', rutas: [c1] });
    await soltar({ tipo: 'leave', rutas: [] });
    await page.waitForFunction(() => !document.querySelector('#soltar').classList.contains('encima'));
    await soltar({ tipo: 'over', rutas: [] });
    await page.waitForFunction(() => document.querySelector('#soltar').classList.contains('encima'));
    await soltar({ tipo: 'drop', rutas: [path.join(dir, 'folder'), pdf, c1, c2] });
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    assert.equal(await page.evaluate(() => document.querySelector('#soltar').classList.contains('encima')), false);
    assert.deepEqual(await nombresLista(page), ['first.csv', 'second.CSV']);
    assert.deepEqual(await page.evaluate(() => estado.errores.map((l) => l.slice(9))), [AVISO_AJENOS]);
    assert.equal(await page.textContent('#aviso'), AVISO_AJENOS);
    assert.equal(await page.getAttribute('#aviso', 'class'), 'aviso error');
    assert.equal(await page.textContent('#archivos .archivo:nth-child(2) .formato'), 'CSV');
    // a list with nothing accepted only shows the notice
    await soltar({ tipo: 'drop', rutas: [pdf] });
    await page.waitForFunction(() => estado.errores.length === 2);
    await calma(page);
    assert.deepEqual(await nombresLista(page), ['first.csv', 'second.CSV']);
  });
});

test('a workbook lists its sheets and reopens on the chosen one', async () => {
  const dir = carpetaTemporal();
  const tres = libro(dir, 'Book.XLSX', {
    One: [['id', 'a'], [1, 'x'], [2, 'y']],
    Two: [['id', 'b', 'c'], [1, 'p', 'q'], [2, 'r', 's'], [3, 't', 'u'], [4, 'v', 'w']],
    'Th<r>ee': [['id'], [9]],
  });
  const una = libro(dir, 'single.xlsx', { Only: [['k'], ['1']] });
  const otro = escribir(dir, 'other.csv', 'id\n1\n');
  await conPagina({}, async ({ page, dialogo, llamar }) => {
    await calma(page);
    const comandos = [];
    page.on('request', (r) => { const m = /\/puente\/([a-z_]+)$/.exec(r.url()); if (m) comandos.push(m[1]); });
    await dialogo({ abrir: [otro, tres, una] });
    await page.click('#btn-abrir');
    await page.waitForFunction(() => estado.archivos.length === 3);
    await calma(page);
    assert.deepEqual(comandos.filter((c) => c === 'hojas' || c === 'abrir'), ['abrir', 'hojas', 'abrir', 'hojas', 'abrir']);
    const fila = page.locator('#archivos .archivo').nth(1);
    const opciones = await fila.locator('select[data-hoja] option').evaluateAll((os) => os.map((o) => [o.textContent, o.selected]));
    assert.deepEqual(opciones, [['One', false], ['Two', true], ['Th<r>ee', false]]);
    assert.equal(await fila.locator('select').getAttribute('aria-label'), 'Sheet');
    assert.equal(await fila.locator('.archivo-datos').textContent(), '4 rows · 3 col.OneTwoTh<r>ee');
    assert.equal(await page.locator('#archivos .archivo').nth(2).locator('select').count(), 0);
    assert.equal(await page.locator('#archivos .archivo').nth(0).locator('select').count(), 0);
    const viejo = await page.evaluate(() => estado.archivos[1].id);
    assert.equal(await page.evaluate(() => estado.pasos[0].tabla), viejo);

    await fila.locator('select').selectOption('One');
    await page.waitForFunction((v) => estado.archivos[1].id !== v, viejo);
    await calma(page);
    const entrada = await page.evaluate(() => estado.archivos[1]);
    assert.equal(entrada.hoja, 'One');
    assert.equal(entrada.filas, 2);
    assert.deepEqual(entrada.hojas, ['One', 'Two', 'Th<r>ee']);
    assert.deepEqual(await nombresLista(page), ['other.csv', 'Book.XLSX', 'single.xlsx']);
    assert.deepEqual(await page.evaluate(() => estado.pasos.map((p) => [p.contra, p.tabla])), [['t1', entrada.id]]);
    assert.equal(await page.locator('#archivos .archivo').nth(1).locator('.archivo-datos').textContent(),
      '2 rows · 2 col.OneTwoTh<r>ee');
    assert.equal(await page.locator('#archivos .archivo').nth(1).locator('select').inputValue(), 'One');
    await assert.rejects(llamar('vista', { id: viejo }), /No open file with id/);
    assert.equal(await page.textContent('#cuenta'), 'Book.XLSX: 2 rows');
  });
});

test('closing files takes them out of the list, the plan and the preview', async () => {
  const dir = carpetaTemporal();
  const rutas = ['a', 'b', 'c'].map((n) => escribir(dir, n + '.csv', 'id\n1\n'));
  await conPagina({ archivos: rutas }, async ({ page, llamar }) => {
    await page.waitForFunction(() => estado.archivos.length === 3);
    await calma(page);
    assert.deepEqual(await page.evaluate(() => estado.pasos.map((p) => p.tabla)), ['t2', 't3']);
    // closing a file that a step adds removes only that step
    await page.hover('#archivos .archivo[data-id="t2"]');
    await page.click('#archivos .archivo[data-id="t2"] .quitar');
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    assert.deepEqual(await nombresLista(page), ['a.csv', 'c.csv']);
    assert.equal(await page.evaluate(() => estado.pasos.map((p) => p.tabla).join()), 't3');
    assert.equal(await page.textContent('#cuenta'), 'c.csv: 1 rows');
    // closing the previewed file leaves the empty preview
    await page.hover('#archivos .archivo[data-id="t3"]');
    await page.click('#archivos .archivo[data-id="t3"] .quitar');
    await page.waitForFunction(() => estado.archivos.length === 1);
    await calma(page);
    assert.equal(await page.evaluate(() => estado.viendo), null);
    assert.equal(await page.textContent('#vista-tabla .vacio-estado strong'), 'Open two files to get started');
    assert.equal(await page.textContent('#cuenta'), '');
    // a close that the native side refuses still takes the file out
    await llamar('cerrar', { id: 't1' });
    await page.hover('#archivos .archivo[data-id="t1"]');
    await page.click('#archivos .archivo[data-id="t1"] .quitar');
    await page.waitForFunction(() => estado.archivos.length === 0);
    await calma(page);
    assert.equal(await page.textContent('#aviso'), 'No open file with id t1.');
    assert.equal(await page.evaluate(() => estado.base), null);
    assert.deepEqual(await nombresLista(page), []);
  });
});

test('the close button shows only on a hovered row and names its file', async () => {
  const dir = carpetaTemporal();
  const rutas = ['a', 'b'].map((n) => escribir(dir, n + '.csv', 'id\n1\n'));
  await conPagina({ archivos: rutas }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    const boton = page.locator('#archivos .archivo[data-id="t1"] .quitar');
    assert.equal(await boton.getAttribute('title'), 'Close file');
    assert.equal(await boton.getAttribute('aria-label'), 'Close a.csv');
    assert.equal(await boton.textContent(), '✕');
    assert.equal(await boton.isVisible(), false);
    await page.hover('#archivos .archivo[data-id="t1"]');
    assert.equal(await boton.isVisible(), true);
    assert.equal(await page.getAttribute('#archivos .archivo[data-id="t2"]', 'aria-current'), 'true');
    assert.equal(await page.getAttribute('#archivos .archivo[data-id="t1"] .archivo-nombre', 'title'), rutas[0]);
    // a click on a row previews that file
    await page.click('#archivos .archivo[data-id="t1"] .archivo-nombre');
    await page.waitForFunction(() => estado.viendo === 't1' && document.querySelector('#cuenta').textContent.startsWith('a.csv'));
    assert.equal(await page.getAttribute('#archivos .archivo[data-id="t1"]', 'aria-current'), 'true');
  });
});

test('a file whose names are markup shows them as text', async () => {
  const dir = carpetaTemporal();
  const malo = escribir(dir, '<b>x<i>.csv', '<img src=x onerror=alert(1)>,"a""b"\n<script>alert(2)</script>,\'&\'\n');
  await conPagina({ archivos: [malo] }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 1);
    await calma(page);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(await page.locator('#archivos b, #archivos i, #vista-tabla b, script:not([src])').count(), 0);
    assert.deepEqual(await nombresLista(page), ['<b>x<i>.csv']);
    assert.deepEqual(await page.$$eval('#vista-tabla th', (ths) => ths.map((t) => t.textContent)),
      ['#', '<img src=x onerror=alert(1)>', 'a"b']);
    assert.equal(await page.getAttribute('#vista-tabla th:nth-child(2)', 'title'), '<img src=x onerror=alert(1)>');
    assert.deepEqual(await page.$$eval('#vista-tabla tbody td', (tds) => tds.map((t) => t.textContent)),
      ['1', '<script>alert(2)</script>', "'&'"]);
    assert.equal(await page.textContent('#cuenta'), '<b>x<i>.csv: 1 rows');
  });
});

test('with six files open the drop zone hides, and drops still open files', async () => {
  const dir = carpetaTemporal();
  const rutas = [1, 2, 3, 4, 5, 6, 7].map((n) => escribir(dir, 'f' + n + '.csv', 'id\n' + n + '\n'));
  await conPagina({ archivos: rutas.slice(0, 5) }, async ({ page, soltar }) => {
    await page.waitForFunction(() => estado.archivos.length === 5);
    await calma(page);
    assert.equal(await page.isVisible('#soltar'), true);
    await soltar({ tipo: 'drop', rutas: [rutas[5]] });
    await page.waitForFunction(() => estado.archivos.length === 6);
    await calma(page);
    assert.equal(await page.isHidden('#soltar'), true);
    await soltar({ tipo: 'drop', rutas: [rutas[6]] });
    await page.waitForFunction(() => estado.archivos.length === 7);
    await calma(page);
    assert.equal(await page.isHidden('#soltar'), true);
    for (const id of ['t7', 't6']) {
      await page.hover(`#archivos .archivo[data-id="${id}"]`);
      await page.click(`#archivos .archivo[data-id="${id}"] .quitar`);
      await page.waitForFunction((i) => !archivo(i), id);
    }
    await calma(page);
    assert.equal(await page.isVisible('#soltar'), true);
  });
});

test('a file that cannot be opened is skipped with its own text', async () => {
  const dir = carpetaTemporal();
  const falta = path.join(dir, 'missing.csv');
  const bien = escribir(dir, 'good.csv', 'id\n1\n');
  await conPagina({}, async ({ page, soltar }) => {
    await calma(page);
    await soltar({ tipo: 'drop', rutas: [falta, bien] });
    await page.waitForFunction(() => estado.archivos.length === 1);
    await calma(page);
    assert.deepEqual(await page.evaluate(() => estado.errores.map((l) => l.slice(9))), [`Can't find the file ${falta}.`]);
    assert.deepEqual(await nombresLista(page), ['good.csv']);
  });
});

test('closing the base file rebuilds the plan from the first remaining file', async () => {
  const dir = carpetaTemporal();
  const rutas = ['a', 'b', 'c'].map((n) => escribir(dir, n + '.csv', 'id,' + n + '\n1,x\n'));
  await conPagina({ archivos: rutas }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 3);
    await calma(page);
    assert.equal(await page.evaluate(() => estado.base), 't1');
    await page.hover('#archivos .archivo[data-id="t1"]');
    await page.click('#archivos .archivo[data-id="t1"] .quitar');
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    assert.equal(await page.evaluate(() => estado.base), 't2');
    assert.deepEqual(await page.evaluate(() => estado.pasos.map((p) => [p.contra, p.tabla])), [['t2', 't3']]);
    // the preview showed another file and stays
    assert.equal(await page.textContent('#cuenta'), 'c.csv: 1 rows');
  });
});

test('the same path opened twice gives two entries', async () => {
  const dir = carpetaTemporal();
  const a = escribir(dir, 'twice.csv', 'id\n1\n');
  await conPagina({}, async ({ page, dialogo }) => {
    await calma(page);
    await dialogo({ abrir: [a, a] });
    await page.click('#btn-abrir');
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    assert.deepEqual(await nombresLista(page), ['twice.csv', 'twice.csv']);
    assert.deepEqual(await page.evaluate(() => estado.archivos.map((x) => x.id)), ['t1', 't2']);
  });
});

test('a sheet that cannot be loaded leaves the entry and its select as they were', async () => {
  const dir = carpetaTemporal();
  const ruta = libro(dir, 'sheets.xlsx', { Full: [['id', 'v'], [1, 'a'], [2, 'b']], Blank: [] });
  await conPagina({ archivos: [ruta] }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 1);
    await calma(page);
    const antes = await page.evaluate(() => JSON.stringify(estado.archivos[0]));
    await page.locator('#archivos select[data-hoja]').selectOption('Blank');
    await page.waitForFunction(() => (estado.errores || []).length === 1);
    await calma(page);
    assert.equal(await page.evaluate(() => JSON.stringify(estado.archivos[0])), antes);
    assert.equal(await page.locator('#archivos select[data-hoja]').inputValue(), 'Full');
    assert.equal(await page.getAttribute('#aviso', 'class'), 'aviso error');
    assert.equal(await page.textContent('#aviso'), 'The sheet “Blank” is empty.');
  });
});
