// The Compare tool: choosing the versions and the key, the two-versions check, the summary,
// the tabs of changed, added and removed rows, and the comparison workbook.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { carpetaTemporal, escribir, conPagina, calma } from './apoyo_pagina.mjs';
import { abrirArchivos, esperarAviso, borrarAviso } from './apoyo_union.mjs';
import { leerLibro, retener, servicios } from './apoyo_herramientas.mjs';

const opcionesDe = (page, sel) => page.$$eval(`${sel} option`, (els) => els.map((e) => [e.value, e.textContent, e.selected]));

async function aCompare(page) {
  await page.click('.herramienta[data-modulo="compare"]');
  await calma(page);
}

// Two versions of one payroll: Bob's salary changed, Cy left, Dee joined.
function versiones(dir) {
  return [
    escribir(dir, 'payroll-sep.csv', 'Employee ID,Name,Salary,Dept\nE1,Ann,100,A\nE2,Bob,200,B\nE3,Cy,300,C\n'),
    escribir(dir, 'payroll-oct.csv', 'Employee ID,Name,Salary,Dept\nE1,Ann,100,A\nE2,Bob,250,B\nE4,Dee,400,D\n'),
  ];
}

test('with no file open the set-up is empty and Compare is disabled', async () => {
  await conPagina({}, async ({ page }) => {
    await aCompare(page);
    assert.equal(await page.locator('#cmp-viejo option, #cmp-nuevo option, #cmp-clave-viejo option, #cmp-clave-nuevo option').count(), 0);
    assert.equal(await page.isDisabled('#btn-comparar'), true);
    assert.equal(await page.isHidden('#cmp-aviso'), true);
    assert.equal(await page.textContent('#cmp-vista .vacio-estado'),
      'Compare two versions of a fileOpen the older and the newer version (for example, September’s and October’s payroll), choose the field that identifies each row, and click Compare.');
    assert.equal(await page.textContent('#cmp-limpieza'),
      'When matching keys:Trim spacesIgnore caseRemove leading zerosRemove “.0”Normalize datesNormalize numbers');
    assert.deepEqual(await page.$$eval('[data-cmp-limpieza]', (els) => els.map((e) => e.checked)),
      [true, false, false, false, false, false]);
    // a tab before any comparison is marked and calls nothing
    await page.click('.pestana[data-cmp="cmp_nuevas"]');
    assert.equal(await page.getAttribute('.pestana[data-cmp="cmp_nuevas"]', 'aria-selected'), 'true');
    assert.equal(await page.getAttribute('.pestana[data-cmp="resumen"]', 'aria-selected'), 'false');
    assert.equal(await page.locator('#cmp-vista .vacio-estado').count(), 1);
    assert.equal(await page.getAttribute('#mod-join .pestana[data-vista="tabla"]', 'aria-selected'), 'true');
  });
});

test('two files that are not versions of one file are warned about and only matched', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h,
      escribir(dir, 'staff.csv', 'ID,Name,Salary\n1,Ann,100\n2,Bob,200\n'),
      escribir(dir, 'sites <b>.csv', 'ID,Site,Phone\n1,North,555\n3,South,556\n'));
    await aCompare(page);
    assert.deepEqual(await opcionesDe(page, '#cmp-viejo'), [['t1', 'staff.csv', true], ['t2', 'sites <b>.csv', false]]);
    assert.deepEqual(await opcionesDe(page, '#cmp-nuevo'), [['t1', 'staff.csv', false], ['t2', 'sites <b>.csv', true]]);
    assert.equal(await page.inputValue('#cmp-clave-viejo'), 'ID');
    assert.equal(await page.inputValue('#cmp-clave-nuevo'), 'ID');
    assert.equal(await page.isVisible('#cmp-aviso'), true);
    assert.equal(await page.textContent('#cmp-aviso p'),
      'staff.csv and sites <b>.csv share no columns besides ID. They don’t look like two versions of the same file. Compare shows what changed between versions (for example, September’s and October’s payroll). To combine different files, use Join.');
    assert.deepEqual(await page.locator('#cmp-aviso p b').allTextContents(), ['staff.csv', 'sites <b>.csv']);
    assert.equal(await page.textContent('#cmp-ir-join'), 'Go to Join');
    // the warning only advises
    assert.equal(await page.isDisabled('#btn-comparar'), false);

    await page.click('#btn-comparar');
    await page.locator('.cmp-resumen').waitFor();
    await calma(page);
    assert.equal(await page.textContent('.cmp-resumen .nota'),
      'Nothing was compared. The two files don’t share any columns besides the key, so there are no values to compare — the rows were only matched. To combine their columns, use Join.');
    assert.equal(await page.textContent('.cmp-resumen .nota b'), 'Nothing was compared.');
    assert.equal(await page.getAttribute('.cmp-resumen .nota', 'class'), 'nota alerta');
    assert.equal(await page.textContent('.tarjeta >> nth=0'), '1rows matched by key (no columns to compare)');
    assert.deepEqual(await page.locator('.cmp-resumen .nota').allTextContents(), [
      'Nothing was compared. The two files don’t share any columns besides the key, so there are no values to compare — the rows were only matched. To combine their columns, use Join.',
      'Only in staff.csv (not compared): Name, Salary',
      'Only in sites <b>.csv (not compared): Site, Phone',
    ]);
    assert.equal(await page.textContent('.cmp-resumen > .lado-etiqueta'),
      'staff.csv (2 rows) → sites <b>.csv (2 rows) · 0 columns compared');
    assert.equal(await page.locator('.cmp-resumen h3').count(), 0);

    await page.click('#cmp-ir-join');
    assert.equal(await page.evaluate(() => estado.modulo), 'join');
    assert.equal(await page.isVisible('#mod-join'), true);
  });
});

test('the two-versions check counts shared names and redraws on every choice', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h,
      escribir(dir, 'a.csv', 'ID,A,B,C,D,E\n1,1,1,1,1,1\n'),
      escribir(dir, 'b.csv', 'ID,A,B,C,F,G,H,I,J\n1,1,1,1,1,1,1,1,1\n'),
      escribir(dir, 'c.csv', 'ID,A,X,Y\n1,1,1,1\n'));
    await aCompare(page);
    // 3 shared of 10 names: exactly 0.3, no warning
    assert.equal(await page.isHidden('#cmp-aviso'), true);
    // choosing the older file as newer gives the first other file again
    await page.selectOption('#cmp-nuevo', 't1');
    assert.equal(await page.inputValue('#cmp-viejo'), 't1');
    assert.equal(await page.inputValue('#cmp-nuevo'), 't2');
    // choosing the newer file as older swaps to the first other file
    await page.selectOption('#cmp-viejo', 't2');
    assert.equal(await page.inputValue('#cmp-viejo'), 't2');
    assert.equal(await page.inputValue('#cmp-nuevo'), 't1');
    await page.selectOption('#cmp-viejo', 't1');
    await page.selectOption('#cmp-nuevo', 't3');
    assert.equal(await page.textContent('#cmp-aviso p'),
      'a.csv and c.csv share only 1 column besides ID. They don’t look like two versions of the same file. Compare shows what changed between versions (for example, September’s and October’s payroll). To combine different files, use Join.');
    // a key chosen by hand stays
    await page.selectOption('#cmp-clave-viejo', 'A');
    assert.equal(await page.inputValue('#cmp-clave-viejo'), 'A');
    // the key never counts as shared, and the newer key stays out of the count
    assert.match(await page.textContent('#cmp-aviso p'), /^a\.csv and c\.csv share no columns besides A\. /);
    // a cleanup chip changes the state only
    await page.check('[data-cmp-limpieza="mayusculas"]');
    assert.equal(await page.evaluate(() => estado.cmp.limpieza.mayusculas), true);
  });
});

test('two versions: counts, the Changed, Added and Removed tabs, and the workbook read back', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...versiones(dir));
    await aCompare(page);
    assert.equal(await page.isHidden('#cmp-aviso'), true);
    assert.equal(await page.isDisabled('#btn-cmp-exportar'), true);
    const pedidos = [];
    page.on('request', (r) => { if (r.url().endsWith('/puente/comparar')) pedidos.push(JSON.parse(r.postData())); });
    await page.click('#btn-comparar');
    await page.locator('.cmp-resumen').waitFor();
    const texto = await page.textContent('#aviso');
    assert.match(texto, /^Compared in \d+ ms: 1 changed, 1 added, 1 removed\.$/);
    assert.deepEqual(pedidos, [{ plan: {
      viejo: 't1', nuevo: 't2', claves: [{ izq: 'Employee ID', der: 'Employee ID' }],
      limpieza: { espacios: true, mayusculas: false, ceros: false, decimales: false, fechas: false, numeros: false },
      ignorar_espacios: true,
    } }]);
    assert.deepEqual(await page.locator('.tarjeta').allTextContents(),
      ['1rows unchanged', '1rows changed · 1 cells', '1rows added', '1rows removed']);
    assert.deepEqual(await page.$$eval('.tarjeta', (els) => els.map((e) => e.className)),
      ['tarjeta', 'tarjeta cambio', 'tarjeta nueva', 'tarjeta borrada']);
    assert.equal(await page.textContent('.cmp-resumen > .lado-etiqueta'),
      'payroll-sep.csv (3 rows) → payroll-oct.csv (3 rows) · 3 columns compared');
    assert.equal(await page.locator('.cmp-resumen .nota').count(), 0);
    assert.equal(await page.textContent('.cmp-resumen h3'), 'Changes by column');
    assert.deepEqual(await page.locator('.barra-col').allTextContents(), ['Salary1']);
    assert.equal(await page.getAttribute('.barra-col .pista i', 'style'), 'width:100.000%');
    assert.equal(await page.textContent('#cmp-cuenta'), '');
    assert.equal(await page.isEnabled('#btn-cmp-exportar'), true);

    await page.click('.pestana[data-cmp="cmp_cambios"]');
    await page.locator('#cmp-vista table').waitFor();
    assert.equal(await page.getAttribute('.pestana[data-cmp="cmp_cambios"]', 'aria-selected'), 'true');
    assert.deepEqual(await page.locator('#cmp-vista th').allTextContents(), ['#', 'Key', 'Field', 'Before', 'After']);
    assert.deepEqual(await page.locator('#cmp-vista tbody td').allTextContents(), ['1', 'E2', 'Salary', '200', '250']);
    assert.deepEqual(await page.$$eval('#cmp-vista tbody td', (els) => els.map((e) => e.className)), ['n', '', '', 'antes', 'despues']);
    assert.equal(await page.getAttribute('#cmp-vista td.antes', 'title'), '200');
    assert.equal(await page.textContent('#cmp-cuenta'), '1 cell changes');
    // the Join pane keeps its own tab
    assert.equal(await page.getAttribute('#mod-join .pestana[data-vista="tabla"]', 'aria-selected'), 'true');

    await page.click('.pestana[data-cmp="cmp_nuevas"]');
    await page.waitForFunction(() => document.querySelector('#cmp-cuenta').textContent === '1 rows');
    assert.deepEqual(await page.locator('#cmp-vista tbody td').allTextContents(), ['1', 'E4', 'Dee', '400', 'D']);
    await page.click('.pestana[data-cmp="cmp_borradas"]');
    await page.waitForFunction(() => document.querySelector('#cmp-vista tbody td:nth-child(2)')?.textContent === 'E3');
    assert.deepEqual(await page.locator('#cmp-vista tbody td').allTextContents(), ['1', 'E3', 'Cy', '300', 'C']);
    await page.click('.pestana[data-cmp="resumen"]');
    await page.locator('.cmp-resumen').waitFor();
    assert.equal(await page.textContent('#cmp-cuenta'), '');

    // the workbook: the save dialog first, then the four sheets
    const pedidosServicio = servicios(page);
    const ruta = path.join(dir, 'comparison.xlsx');
    await h.dialogo({ guardar: ruta });
    await borrarAviso(page);
    await page.click('#btn-cmp-exportar');
    await esperarAviso(page, 'Comparison saved: Summary, Changed, Added and Removed sheets.');
    assert.deepEqual(pedidosServicio, [{
      servicio: 'guardar', titulo: 'Save the comparison', nombre: 'comparison.xlsx', filtros: [{ nombre: 'Excel', extensiones: ['xlsx'] }],
    }]);
    const libro = leerLibro(ruta);
    assert.deepEqual(Object.keys(libro), ['Summary', 'Changed', 'Added', 'Removed']);
    assert.deepEqual(libro.Summary, [
      ['Before (older version)', 'payroll-sep.csv — 3 rows'],
      ['After (newer version)', 'payroll-oct.csv — 3 rows'],
      ['Rows matched by', 'Employee ID ↔ Employee ID'],
      ['Rows unchanged', '1'],
      ['Rows changed', '1 (1 cells)'],
      ['Same value, different format', '0 cells (not counted as changes)'],
      ['Changes that are only upper/lower case', '0'],
      ['Changes between empty and NULL/N/A', '0'],
      ['Rows without a key (not compared)', '0 before · 0 after'],
      ['Rows added', '1'],
      ['Rows removed', '1'],
      ['Columns compared', 'Name, Salary, Dept'],
      ['Created with', 'Halvenkit Data · Compare — https://corvessa.example'],
    ]);
    assert.deepEqual(libro.Changed, [['Key', 'Field', 'Before', 'After'], ['E2', 'Salary', '200', '250']]);
    assert.deepEqual(libro.Added, [['Employee ID', 'Name', 'Salary', 'Dept'], ['E4', 'Dee', '400', 'D']]);
    assert.deepEqual(libro.Removed, [['Employee ID', 'Name', 'Salary', 'Dept'], ['E3', 'Cy', '300', 'C']]);

    // a cancelled save dialog does nothing; a refused path shows the native text
    await borrarAviso(page);
    await h.dialogo({ guardar: null });
    await page.click('#btn-cmp-exportar');
    await calma(page);
    assert.equal(await page.isHidden('#aviso'), true);
    await h.dialogo({ guardar: path.join(dir, 'comparison.csv') });
    await page.click('#btn-cmp-exportar');
    await esperarAviso(page, 'A comparison is saved as an Excel workbook (.xlsx).', true);
  });
});

test('the summary and the workbook name the files compared, whatever is chosen since', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...versiones(dir), escribir(dir, 'other.csv', 'Code,Name\nX,Y\n'));
    await aCompare(page);
    await page.click('#btn-comparar');
    await page.locator('.cmp-resumen').waitFor();
    await calma(page);
    await page.selectOption('#cmp-nuevo', 't3');
    await page.click('.pestana[data-cmp="resumen"]');
    await calma(page);
    assert.equal(await page.textContent('.cmp-resumen > .lado-etiqueta'),
      'payroll-sep.csv (3 rows) → payroll-oct.csv (3 rows) · 3 columns compared');
    const ruta = path.join(dir, 'c.xlsx');
    await h.dialogo({ guardar: ruta });
    await page.click('#btn-cmp-exportar');
    await esperarAviso(page, 'Comparison saved: Summary, Changed, Added and Removed sheets.');
    const libro = leerLibro(ruta);
    assert.deepEqual(libro.Summary.slice(0, 3), [
      ['Before (older version)', 'payroll-sep.csv — 3 rows'],
      ['After (newer version)', 'payroll-oct.csv — 3 rows'],
      ['Rows matched by', 'Employee ID ↔ Employee ID'],
    ]);
  });
});

test('a table view answered after a newer tab click is dropped', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...versiones(dir));
    await aCompare(page);
    await page.click('#btn-comparar');
    await page.locator('.cmp-resumen').waitFor();
    await calma(page);
    const lenta = await retener(page, 'vista', (a) => a.id === 'cmp_cambios');
    await page.click('.pestana[data-cmp="cmp_cambios"]');
    await lenta.llego;
    await page.click('.pestana[data-cmp="cmp_borradas"]');
    // The newer tab is drawn while the older tab's answer is still held.
    await calma(page, { enVuelo: 1 });
    lenta.liberar();
    await calma(page);
    assert.equal(await page.getAttribute('.pestana[data-cmp="cmp_borradas"]', 'aria-selected'), 'true');
    assert.deepEqual(await page.locator('#cmp-vista tbody td').allTextContents(), ['1', 'E3', 'Cy', '300', 'C']);
    assert.equal(await page.textContent('#cmp-cuenta'), '1 rows');
  });
});

test('notes of the summary: repeated keys, rows without a key, values written differently', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h,
      escribir(dir, 'old.csv', 'ID,Amount,Status\n1,6.22,Agree\n1,7,x\n,3,y\n2,1234,N/A\n'),
      escribir(dir, 'new.csv', 'ID,Amount,Status\n1,$6.22,agree\n1,7,x\n,3,y\n2,"1,234",\n'));
    await aCompare(page);
    await page.click('#btn-comparar');
    await page.locator('.cmp-resumen').waitFor();
    await calma(page);
    const notas = await page.locator('.cmp-resumen .nota').allTextContents();
    const inf = await page.evaluate(() => estado.cmp.informe);
    assert.ok(notas.some((n) => n.startsWith('Some keys repeat (1 in old.csv, 1 in new.csv).')), JSON.stringify(notas));
    assert.ok(notas.includes('Rows without a key were not compared: 1 in old.csv, 1 in new.csv.'), JSON.stringify(notas));
    assert.equal(inf.mismo_valor, 2);
    assert.ok(notas.includes('2 cells have the same value written differently (for example 6.22 and $6.22, 1234 and 1,234, 12 and 12.00, or the same date written two ways). They are not counted as changes.'));
    assert.ok(notas.includes('1 of the changed cells only differ in upper/lower case (for example “Agree” and “agree”). They are counted as changes.'));
    assert.ok(notas.includes('1 of the changed cells go between empty and NULL, N/A or “-”. They are counted as changes.'));
  });
});

test('one file alone is the older one; twenty changed columns draw fifteen bars, the first full', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    const cols = Array.from({ length: 20 }, (_, i) => `C${String(i + 1).padStart(2, '0')}`);
    // column C01 changes in 3 rows, every other column in 1
    const viejo = ['ID,' + cols.join(','), ...[1, 2, 3].map((r) => `${r},` + cols.map(() => 'a').join(','))].join('\n') + '\n';
    const nuevo = ['ID,' + cols.join(','),
      ...[1, 2, 3].map((r) => `${r},` + cols.map((c, i) => (i === 0 || r === 1 ? 'b' : 'a')).join(','))].join('\n') + '\n';
    await abrirArchivos(h, escribir(dir, 'old.csv', viejo));
    await aCompare(page);
    assert.deepEqual(await opcionesDe(page, '#cmp-nuevo'), [['t1', 'old.csv', false]]);
    assert.equal(await page.inputValue('#cmp-viejo'), 't1');
    assert.equal(await page.isDisabled('#btn-comparar'), true);
    assert.equal(await page.isHidden('#cmp-aviso'), true);
    await abrirArchivos(h, escribir(dir, 'new.csv', nuevo));
    assert.equal(await page.inputValue('#cmp-nuevo'), 't2');
    assert.equal(await page.isEnabled('#btn-comparar'), true);
    await page.click('#btn-comparar');
    await page.locator('.cmp-resumen').waitFor();
    await calma(page);
    assert.equal(await page.locator('.barra-col').count(), 15);
    assert.deepEqual(await page.locator('.barra-col >> nth=0').allTextContents(), ['C013']);
    assert.equal(await page.getAttribute('.barra-col >> nth=0 >> i', 'style'), 'width:100.000%');
    assert.equal(await page.getAttribute('.barra-col >> nth=1 >> i', 'style'), 'width:33.333%');
    assert.equal(await page.getAttribute('.barra-col >> nth=1 >> .nombre', 'title'), 'C02');
    assert.deepEqual(await page.locator('.tarjeta').allTextContents(),
      ['0rows unchanged', '3rows changed · 22 cells', '0rows added', '0rows removed']);
  });
});
