// The Mask tool: the sources with their PHI counts, the findings, the actions per field with
// their examples, and the exports of one source or of all of them with their reports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { carpetaTemporal, escribir, conPagina, calma } from './apoyo_pagina.mjs';
import { abrirArchivos, esperarAviso, borrarAviso } from './apoyo_union.mjs';
import { leerLibro, retener, servicios } from './apoyo_herramientas.mjs';

const PACIENTES = 'MRN,SSN,Visit Date,Notes\n1001,123-45-6789,2024-01-05, ok \n1002,987-65-4320,2024-02-06,\n';
const PEDIDOS = 'Item,Qty\nPen,2\nInk,5\nPad,1\n';

async function aMask(page) {
  await page.click('.herramienta[data-modulo="mask"]');
  await page.waitForFunction(() => document.querySelector('#mask-vista').children.length > 0);
  await calma(page);
}

const filaDe = (page, campo) => page.locator('.mask-tabla tbody tr', { has: page.locator(`td:first-child:text-is("${campo}")`) });

test('with nothing open the Mask tool shows its empty state and calls nothing', async () => {
  await conPagina({}, async ({ page }) => {
    await calma(page);
    const llamadas = [];
    page.on('request', (r) => { if (r.url().includes('/puente/')) llamadas.push(r.url()); });
    await aMask(page);
    for (const b of ['#btn-mask-sugerido', '#btn-mask-exportar', '#btn-mask-todos']) assert.equal(await page.isDisabled(b), true);
    assert.equal(await page.textContent('#btn-mask-todos'), 'Export de-identified…');
    assert.equal(await page.locator('#mask-archivos button').count(), 0);
    assert.equal(await page.textContent('#mask-vista .vacio-estado'),
      'Open a file to de-identifyVeilstone finds names, SSNs, record numbers, birth dates, phones and other identifiers, and removes or masks them before you share the file.');
    assert.deepEqual(llamadas, []);
  });
});

test('a Social Security number column: badge before the tab is opened, removed, and the file and report written', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'orders.csv', PEDIDOS), escribir(dir, 'patients.csv', PACIENTES));
    await aMask(page);
    assert.equal(await page.textContent('#btn-mask-todos'), 'Export all 2 de-identified…');
    // the first source is selected; the second already shows its count
    assert.deepEqual(await page.locator('#mask-archivos .mask-archivo').allTextContents(), ['orders.csvno PHI', 'patients.csv3 PHI']);
    assert.deepEqual(await page.$$eval('#mask-archivos .mask-archivo', (els) => els.map((e) => e.getAttribute('aria-selected'))), ['true', 'false']);
    assert.deepEqual(await page.$$eval('.n-phi', (els) => els.map((e) => e.className)), ['n-phi cero', 'n-phi']);
    assert.equal(await page.textContent('.mask-resumen'), '0 of 2 fields look like PHI · 0 will be removed or changed');
    assert.deepEqual(await page.locator('.mask-tabla td.cat').allTextContents(), ['Not detected as PHI', 'Not detected as PHI']);
    assert.deepEqual(await page.locator('.mask-tabla td.ejemplo').allTextContents(), ['Pen', '2']);

    await page.click('[data-mask-origen="t2"]');
    await filaDe(page, 'SSN').waitFor();
    await calma(page);
    assert.deepEqual(await page.locator('.mask-tabla th').allTextContents(), ['Field', 'Detected', 'Action', 'Example (first row)']);
    assert.equal(await page.textContent('.mask-resumen'), '3 of 4 fields look like PHI · 3 will be removed or changed');
    const ssn = filaDe(page, 'SSN');
    assert.equal(await ssn.getAttribute('class'), 'phi');
    assert.equal(await ssn.locator('td.cat').textContent(), 'Social Security numberPHILooks like 123-45-6789');
    assert.equal(await ssn.locator('.confianza').getAttribute('class'), 'confianza alta');
    assert.equal(await ssn.locator('select').inputValue(), 'remove');
    assert.equal(await ssn.locator('select option:checked').textContent(), 'Remove the field');
    assert.equal(await ssn.locator('select').getAttribute('aria-label'), 'Action for SSN');
    assert.deepEqual(await ssn.locator('select option').allTextContents(), ['Keep as is', 'Remove the field', 'Mask (•••••1234)',
      'Replace with a code', 'Year only', 'Birth year (90+ grouped)', 'ZIP: first 3 digits (000 for small areas)', 'Ages 90+ grouped']);
    assert.equal(await ssn.locator('td.ejemplo').textContent(), '123-45-6789 → removed');
    assert.equal(await ssn.locator('td.ejemplo .de').textContent(), '123-45-6789');
    assert.equal(await ssn.locator('td.ejemplo .quitado').textContent(), 'removed');
    const fecha = filaDe(page, 'Visit Date');
    assert.equal(await fecha.locator('.confianza').textContent(), 'Possible PHI');
    assert.equal(await fecha.locator('td.ejemplo').textContent(), '2024-01-05 → 2024');
    assert.equal(await filaDe(page, 'MRN').locator('select').inputValue(), 'code');
    assert.match(await filaDe(page, 'MRN').locator('td.ejemplo').textContent(), /^1001 → \S+$/);
    // spaces around a value are shown as middle dots
    assert.equal(await filaDe(page, 'Notes').locator('td.ejemplo').innerHTML(),
      '<span class="a"><span class="esp">·</span>ok<span class="esp">·</span></span>');

    // an action change redraws its example through the masked preview
    await filaDe(page, 'SSN').locator('select').selectOption('mask');
    await page.waitForFunction(() => /→ \S/.test([...document.querySelectorAll('.mask-tabla tbody tr')][1].querySelector('.ejemplo').textContent)
      && !document.querySelector('.mask-tabla tbody tr:nth-child(2) .quitado'));
    assert.match(await filaDe(page, 'SSN').locator('td.ejemplo .a').textContent(), /6789$/);
    // the suggestions come back
    await page.click('#btn-mask-sugerido');
    await esperarAviso(page, 'Safe Harbor suggestions applied. Review each field before exporting.');
    await page.waitForFunction(() => document.querySelector('.mask-tabla tbody tr:nth-child(2) .quitado'));
    assert.equal(await filaDe(page, 'SSN').locator('select').inputValue(), 'remove');

    // export this file
    const pedidos = servicios(page);
    const ruta = path.join(dir, 'shared.xlsx');
    await h.dialogo({ guardar: ruta });
    await page.click('#btn-mask-exportar');
    await esperarAviso(page, 'Saved 2 de-identified rows, plus a de-identification report next to the file.');
    assert.deepEqual(pedidos, [{
      servicio: 'guardar', titulo: 'Save the de-identified file', nombre: 'patients - deidentified.xlsx',
      filtros: [{ nombre: 'Excel', extensiones: ['xlsx'] }, { nombre: 'CSV', extensiones: ['csv'] }],
    }]);
    const hoja = Object.values(leerLibro(ruta))[0];
    assert.deepEqual(hoja[0], ['MRN', 'Visit Date', 'Notes']);
    assert.deepEqual(hoja.slice(1).map((f) => f.slice(1)), [['2024', ' ok '], ['2024', null]]);
    assert.notEqual(hoja[1][0], '1001');
    const informe = fs.readFileSync(path.join(dir, 'shared - de-identification report.txt'), 'utf8');
    assert.match(informe, /SSN/);
    assert.doesNotMatch(fs.readFileSync(ruta, 'latin1'), /123-45-6789/);
  });
});

test('Export all: two sources of one name get distinct files, and an existing file is replaced only when agreed', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    const fuente = escribir(dir, 'patients.csv', PACIENTES);
    await abrirArchivos(h, fuente);
    await abrirArchivos(h, fuente);
    const salida = path.join(dir, 'out');
    fs.mkdirSync(salida);
    const existente = path.join(salida, 'patients - deidentified.xlsx');
    fs.writeFileSync(existente, 'keep me');
    await aMask(page);
    assert.equal(await page.textContent('#btn-mask-todos'), 'Export all 2 de-identified…');

    // declined: nothing is written
    const pedidos = servicios(page);
    await h.dialogo({ carpeta: salida });
    await h.dialogo({ preguntar: false });
    await borrarAviso(page);
    await page.click('#btn-mask-todos');
    await page.waitForFunction((n) => n, pedidos.length);
    await calma(page);
    assert.deepEqual(pedidos.map((p) => p.servicio), ['carpeta', 'existe', 'preguntar']);
    assert.deepEqual(pedidos[0], { servicio: 'carpeta', titulo: 'Choose a folder for the de-identified files' });
    assert.deepEqual(pedidos[1].rutas, [existente, path.join(salida, 'patients - deidentified (2).xlsx')]);
    assert.deepEqual(pedidos[2], {
      servicio: 'preguntar', titulo: 'Replace existing files?',
      mensaje: 'This file is already in the folder: patients - deidentified.xlsx.\n\nReplace it with the de-identified file?',
      tipo: 'warning', aceptar: 'Replace', cancelar: 'Cancel',
    });
    assert.equal(await page.isHidden('#aviso'), true);
    assert.deepEqual(fs.readdirSync(salida), ['patients - deidentified.xlsx']);
    assert.equal(fs.readFileSync(existente, 'utf8'), 'keep me');

    // agreed: both sources written, each under its own name, with its report
    await h.dialogo({ carpeta: salida + '/' });
    await h.dialogo({ preguntar: true });
    await page.click('#btn-mask-todos');
    await esperarAviso(page, 'De-identified 2 files, each with its report: patients.csv (2 rows), patients.csv (2 rows, as patients - deidentified (2).xlsx). Codes match across files.');
    assert.deepEqual(fs.readdirSync(salida).sort(), [
      'patients - deidentified (2) - de-identification report.txt',
      'patients - deidentified (2).xlsx',
      'patients - deidentified - de-identification report.txt',
      'patients - deidentified.xlsx',
    ]);
    assert.deepEqual(Object.values(leerLibro(existente))[0][0], ['MRN', 'Visit Date', 'Notes']);
  });
});

test('Export all: a failing source does not stop the others, and one saved file is counted in the singular', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'orders.csv', PEDIDOS), escribir(dir, 'patients.csv', PACIENTES));
    await aMask(page);
    for (const campo of ['Item', 'Qty']) {
      await filaDe(page, campo).locator('select').selectOption('remove');
      await calma(page);
    }
    assert.equal(await page.textContent('.mask-resumen'), '0 of 2 fields look like PHI · 2 will be removed or changed');
    assert.deepEqual(await page.locator('.mask-tabla td.ejemplo').allTextContents(), ['Pen → removed', '2 → removed']);
    const salida = carpetaTemporal('hk-mask-salida-');
    await h.dialogo({ carpeta: salida });
    await page.click('#btn-mask-todos');
    await esperarAviso(page, 'De-identified 1 file, with its report: patients.csv (2 rows). Codes match across files. Not saved (1 file): orders.csv: Choose at least one field to export.', true);
    assert.deepEqual(fs.readdirSync(salida).sort(),
      ['patients - deidentified - de-identification report.txt', 'patients - deidentified.xlsx']);
    assert.match((await page.evaluate(() => estado.errores)).at(-1), /Not saved \(1 file\): orders\.csv: Choose at least one field to export\.$/);

    // one source alone
    await page.hover('#archivos .archivo[data-id="t1"]');
    await page.click('#archivos .archivo[data-id="t1"] .quitar');
    await page.waitForFunction(() => document.querySelectorAll('#mask-archivos .mask-archivo').length === 1);
    await calma(page);
    assert.equal(await page.textContent('#btn-mask-todos'), 'Export de-identified…');
    const otra = carpetaTemporal('hk-mask-salida-');
    await h.dialogo({ carpeta: otra });
    await page.click('#btn-mask-todos');
    await esperarAviso(page, 'De-identified 1 file, with its report: patients.csv (2 rows). Codes match across files.');
  });
});

test('a load overtaken by a newer one never pairs one source\'s fields with another\'s rows', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'orders.csv', PEDIDOS), escribir(dir, 'patients.csv', PACIENTES));
    await aMask(page);
    const lenta = await retener(page, 'vista', (a) => a.id === 't1');
    await page.click('[data-mask-origen="t1"]');
    await lenta.llego;
    await page.click('[data-mask-origen="t2"]');
    await filaDe(page, 'SSN').waitFor();
    // The newer source is drawn while the older one's first row is still held.
    await calma(page, { enVuelo: 1 });
    lenta.liberar();
    await calma(page);
    assert.equal(await page.evaluate(() => estado.mask.origen), 't2');
    assert.deepEqual(await page.locator('.mask-tabla td:first-child').allTextContents(), ['MRN', 'SSN', 'Visit Date', 'Notes']);
    assert.equal(await filaDe(page, 'SSN').locator('td.ejemplo').textContent(), '123-45-6789 → removed');
    assert.deepEqual(await page.$$eval('#mask-archivos .mask-archivo', (els) => els.map((e) => e.getAttribute('aria-selected'))), ['false', 'true']);
    await page.unroute('**/puente/vista');

    // a scan under way is shared: one phi call for a source, however many ask
    const phi = [];
    page.on('request', (r) => { if (r.url().endsWith('/puente/phi')) phi.push(JSON.parse(r.postData()).origen); });
    const escaneo = await retener(page, 'phi');
    await h.dialogo({ abrir: [escribir(dir, 'more.csv', 'Email,City\na@b.org,Lima\n')] });
    await page.click('#btn-abrir');
    await escaneo.llego;
    // Everything else the opening asks for is answered while the scan is held.
    await calma(page, { enVuelo: 1 });
    escaneo.liberar();
    await calma(page);
    await page.click('[data-mask-origen="t3"]');
    await filaDe(page, 'Email').waitFor();
    await calma(page);
    assert.deepEqual(phi, ['t3']);
    assert.deepEqual(await page.locator('.mask-tabla td:first-child').allTextContents(), ['Email', 'City']);
  });
});

test('an action chosen while another source loads stays with the source it was chosen on', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'orders.csv', PEDIDOS), escribir(dir, 'patients.csv', PACIENTES));
    await aMask(page);
    const lenta = await retener(page, 'vista', (a) => a.id === 't2');
    await page.click('[data-mask-origen="t2"]');
    await lenta.llego;
    await filaDe(page, 'Qty').locator('select').selectOption('remove');
    // The choice is handled while the newer source's first row is still held.
    await calma(page, { enVuelo: 1 });
    lenta.liberar();
    await filaDe(page, 'SSN').waitFor();
    await calma(page);
    const r = await page.evaluate(() => ({
      t1: estado.mask.config.t1.map((c) => c.accion),
      t2: estado.mask.config.t2.map((c) => c.accion),
    }));
    assert.deepEqual(r, { t1: ['keep', 'remove'], t2: ['code', 'remove', 'year', 'keep'] });
  });
});

test('the join result is a source of its own, scanned again after a new join', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h,
      escribir(dir, 'people.csv', 'MRN,Name\n1001,Ann Lee\n1002,Bob Ray\n'),
      escribir(dir, 'visits.csv', 'MRN,Visit Date\n1001,2024-01-05\n1002,2024-02-06\n'));
    await page.click('#btn-unir');
    await page.waitForFunction(() => estado.informe);
    await calma(page);
    await aMask(page);
    assert.equal(await page.textContent('#btn-mask-todos'), 'Export all 3 de-identified…');
    const pestanas = await page.locator('#mask-archivos .mask-archivo').allTextContents();
    assert.equal(pestanas.length, 3);
    assert.match(pestanas[2], /^Join result\d+ PHI$/);
    await page.click('[data-mask-origen="resultado"]');
    await page.waitForFunction(() => estado.mask.origen === 'resultado' && document.querySelector('.mask-tabla'));
    await calma(page);
    await filaDe(page, 'Name').locator('select').selectOption('keep');
    await calma(page);
    const pedidos = servicios(page);
    await h.dialogo({ guardar: null });
    await page.click('#btn-mask-exportar');
    await page.waitForFunction((p) => p.length, pedidos);
    await calma(page);
    assert.equal(pedidos[0].nombre, 'join-result - deidentified.xlsx');
    // a new join drops the choices made on the old result
    await page.click('.herramienta[data-modulo="join"]');
    await page.click('#btn-unir');
    await page.waitForFunction(() => !estado.mask.config.resultado);
    await calma(page);
    await aMask(page);
    await page.click('[data-mask-origen="resultado"]');
    await page.waitForFunction(() => estado.mask.config.resultado && document.querySelector('.mask-tabla'));
    await calma(page);
    assert.notEqual(await filaDe(page, 'Name').locator('select').inputValue(), 'keep');
  });
});

test('names and values from the data are written as text, never as markup', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, '<i>x.csv', '<img src=x onerror=alert(1)>,SSN\n<b>v</b>,123-45-6789\n'));
    await aMask(page);
    assert.equal(await page.locator('#mask-vista img, .mask-tabla td.ejemplo b, #mask-archivos i').count(), 0);
    assert.deepEqual(await page.locator('.mask-tabla td:first-child').allTextContents(), ['<img src=x onerror=alert(1)>', 'SSN']);
    assert.equal(await page.textContent('.mask-tabla tbody tr:first-child td.ejemplo'), '<b>v</b>');
    assert.match(await page.textContent('#mask-archivos'), /^<i>x\.csv/);
  });
});

test('every action of the field table can be read whole: no label is cut off', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'visits.csv', 'ZIP,Birth Date,Age,Patient Name,Notes\n02139,1950-03-04,95,Ana Ruiz,ok\n'));
    await aMask(page);
    await filaDe(page, 'ZIP').waitFor();
    const cortadas = await page.$$eval('.mask-tabla select.elegir', (selects) => selects.flatMap((s) => {
      // A copy free to take the width of its widest option, beside the original.
      const copia = s.cloneNode(true);
      copia.style.width = 'auto';
      copia.style.minWidth = '0';
      s.parentElement.append(copia);
      const necesita = copia.getBoundingClientRect().width;
      copia.remove();
      return s.getBoundingClientRect().width + 0.5 < necesita ? [s.options[s.selectedIndex].text] : [];
    }));
    assert.ok(await page.locator('.mask-tabla option', { hasText: 'ZIP: first 3 digits' }).count() > 0);
    assert.deepEqual(cortadas, []);
  });
});
