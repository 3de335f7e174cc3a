// The Export view of the join result: the field list, its edits, and the files it writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { carpetaTemporal, escribir, conPagina, calma } from './apoyo_pagina.mjs';
import { abrirArchivos, esperarAviso, borrarAviso, clavesIguales } from './apoyo_union.mjs';

async function unirYExportar(h, dir) {
  await abrirArchivos(h, ...clavesIguales(dir, escribir));
  await h.page.click('#btn-unir');
  await h.page.waitForFunction(() => estado.informe && estado.export);
  await calma(h.page);
  await h.page.click('#btn-exportar');
  await h.page.locator('.exportar').waitFor();
}

const nombres = (page) => page.$$eval('.exp-fila .exp-nombre', (els) => els.map((e) => e.value));
const incluidos = (page) => page.$$eval('.exp-fila input[type="checkbox"]', (els) => els.map((e) => e.checked));

test('before a join the Export tab shows its empty state', async () => {
  await conPagina({}, async ({ page }) => {
    assert.equal(await page.isDisabled('#btn-exportar'), true);
    await page.click('.pestana[data-vista="exportar"]');
    assert.equal(await page.textContent('#vista-exportar .vacio-estado'),
      'Nothing to export yetJoin your files first. Then choose here which fields go in the final file.');
    assert.equal(await page.textContent('#vista-exportar .vacio-estado strong'), 'Nothing to export yet');
  });
});

test('a CSV export writes the renamed, ordered and ticked fields', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await unirYExportar(h, dir);
    assert.equal(await page.getAttribute('#mod-join .pestana[aria-selected="true"]', 'data-vista'), 'exportar');
    assert.equal(await page.textContent('.exp-cabeza h3'), 'Choose the fields for your file');
    assert.equal(await page.textContent('.exp-cabeza .lado-etiqueta'), '4 of 4 fields · rename them or change their order');
    assert.deepEqual(await page.locator('.exp-rapidas button').allTextContents(),
      ['Select all', 'Select none', 'Hide repeated join fields']);
    assert.deepEqual(await nombres(page), ['Patient ID', 'Name', 'patient_id', 'Date']);
    assert.deepEqual(await page.locator('.exp-fuente').allTextContents(),
      ['from pacientes.csv', 'from pacientes.csv', 'from visitas.csv', 'from visitas.csv']);
    assert.deepEqual(await page.locator('.exp-muestra').allTextContents(), ['P1', 'Ann', 'P1', '2024-01-01']);
    assert.equal(await page.getAttribute('.exp-fila >> nth=0 >> [data-mover="0:-1"]', 'disabled'), '');
    assert.equal(await page.getAttribute('.exp-fila >> nth=3 >> [data-mover="3:1"]', 'disabled'), '');
    assert.equal(await page.getAttribute('[data-formato="xlsx"]', 'aria-pressed'), 'true');
    assert.equal(await page.textContent('.exp-pie .resumen'), '3 rows × 4 fields');

    await page.fill('[data-nombre="1"]', '  Full name ');
    await page.click('[data-exp="sin-claves"]');
    assert.deepEqual(await incluidos(page), [true, true, false, true]);
    assert.equal(await page.getAttribute('.exp-fila >> nth=2', 'class'), 'exp-fila apagada');
    await page.click('[data-mover="3:-1"]');
    await page.click('[data-mover="2:-1"]');
    assert.deepEqual(await nombres(page), ['Patient ID', 'Date', '  Full name ', 'patient_id']);
    assert.equal(await page.textContent('.exp-fila >> nth=2 >> .exp-fuente'), 'from pacientes.csv · Name');
    assert.equal(await page.getAttribute('.exp-fila >> nth=2 >> .exp-fuente', 'title'), 'pacientes.csv · Name');
    await page.click('[data-formato="csv"]');
    assert.equal(await page.getAttribute('[data-formato="csv"]', 'aria-pressed'), 'true');
    assert.equal(await page.textContent('.exp-pie .resumen'), '3 rows × 3 fields');
    assert.equal(await page.textContent('.exp-cabeza .lado-etiqueta'), '3 of 4 fields · rename them or change their order');

    const pedidos = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/servicio')) pedidos.push(JSON.parse(r.postData()));
    });
    const ruta = path.join(dir, 'salida.csv');
    await h.dialogo({ guardar: ruta });
    await page.click('#exp-guardar');
    await esperarAviso(page, 'Saved 3 rows × 3 fields.');
    assert.deepEqual(pedidos, [{
      servicio: 'guardar', titulo: 'Save the result', nombre: 'result.csv', filtros: [{ nombre: 'CSV', extensiones: ['csv'] }],
    }]);
    assert.deepEqual(fs.readFileSync(ruta), Buffer.from(
      '\ufeffPatient ID,Date,Full name\nP1,2024-01-01,Ann\nP2,2024-01-02,Bob\nP3,2024-01-03,Cy\n'));

    // the separator and the byte-order mark come from the preferences
    const prefs = await h.llamar('preferencias');
    await h.llamar('guardar_preferencias', { p: { ...prefs, csv: { ...prefs.csv, separador: ';', bom: false } } });
    await borrarAviso(page);
    await h.dialogo({ guardar: ruta });
    await page.click('#exp-guardar');
    await esperarAviso(page, 'Saved 3 rows × 3 fields.');
    assert.equal(fs.readFileSync(ruta, 'utf8'), 'Patient ID;Date;Full name\nP1;2024-01-01;Ann\nP2;2024-01-02;Bob\nP3;2024-01-03;Cy\n');
  });
});

test('the Excel choice proposes result.xlsx and writes a workbook', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await unirYExportar(h, dir);
    const pedidos = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/servicio')) pedidos.push(JSON.parse(r.postData()));
    });
    const ruta = path.join(dir, 'salida.xlsx');
    await h.dialogo({ guardar: ruta });
    await page.click('#exp-guardar');
    await esperarAviso(page, 'Saved 3 rows × 4 fields.');
    assert.deepEqual(pedidos[0].filtros, [{ nombre: 'Excel', extensiones: ['xlsx'] }]);
    assert.equal(pedidos[0].nombre, 'result.xlsx');
    assert.deepEqual([...fs.readFileSync(ruta).subarray(0, 4)], [0x50, 0x4b, 0x03, 0x04]);
  });
});

test('refusals of the native side reach the notice unchanged; a cancel says nothing', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await unirYExportar(h, dir);
    const casos = [
      [async () => page.fill('[data-nombre="1"]', '   '), 'salida.csv', 'The field “Name” needs a name.'],
      [async () => page.fill('[data-nombre="1"]', ' PATIENT id '), 'salida.csv', 'Two fields are named “PATIENT id”. Give each one a different name.'],
      [async () => page.fill('[data-nombre="1"]', 'Name'), 'salida.pdf', 'Choose a file name ending in .csv or .xlsx.'],
    ];
    for (const [preparar, archivo, texto] of casos) {
      await preparar();
      await borrarAviso(page);
      await h.dialogo({ guardar: path.join(dir, archivo) });
      await page.click('#exp-guardar');
      await esperarAviso(page, texto, true);
      await calma(page);
    }
    assert.equal(fs.existsSync(path.join(dir, 'salida.csv')), false);
    assert.equal(fs.existsSync(path.join(dir, 'salida.pdf')), false);

    await borrarAviso(page);
    await h.dialogo({ guardar: null });
    await page.click('#exp-guardar');
    await calma(page);
    assert.equal(await page.isHidden('#aviso'), true);

    await page.click('[data-exp="ninguno"]');
    assert.deepEqual(await incluidos(page), [false, false, false, false]);
    assert.equal(await page.isDisabled('#exp-guardar'), true);
    assert.equal(await page.textContent('.exp-pie .resumen'), '3 rows × 0 fields');
    await page.click('[data-exp="todos"]');
    assert.deepEqual(await incluidos(page), [true, true, true, true]);
    await page.uncheck('[data-incluir="0"]');
    assert.deepEqual(await incluidos(page), [false, true, true, true]);
  });
});

test('a new join keeps names, choices and order; new fields follow; blanks in samples show', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await unirYExportar(h, dir);
    await page.fill('[data-nombre="1"]', 'Who');
    await page.uncheck('[data-incluir="2"]');
    await page.click('[data-mover="3:-1"]');
    await page.click('[data-formato="csv"]');
    await abrirArchivos(h, escribir(dir, 'notas.csv', 'PatientID,Note\nP1,  007 \n'));
    assert.equal(await page.locator('#pasos .paso').count(), 2);
    await page.click('#btn-unir');
    await page.waitForFunction(() => estado.informe.columnas.length === 6);
    await calma(page);
    await page.click('.pestana[data-vista="exportar"]');
    assert.deepEqual(await nombres(page), ['Patient ID', 'Who', 'Date', 'patient_id', 'PatientID', 'Note']);
    assert.deepEqual(await incluidos(page), [true, true, true, false, true, true]);
    assert.equal(await page.getAttribute('[data-formato="csv"]', 'aria-pressed'), 'true');
    const chip = page.locator('.exp-fila >> nth=5 >> .exp-muestra');
    assert.equal(await chip.innerHTML(), '<span class="esp">··</span>007<span class="esp">·</span>');
    assert.equal(await chip.getAttribute('title'), '  007 ');
    // "Hide repeated join fields" leaves out the key of every added file, and ticks nothing back on
    await page.click('[data-exp="sin-claves"]');
    assert.deepEqual(await incluidos(page), [true, true, true, false, false, true]);
  });
});

test('the typed extension decides the format; a result without rows still saves its header', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'a.csv', 'ID,v\n1,x\n'), escribir(dir, 'b.csv', 'id,w\n2,y\n'));
    await page.click('.tipo[data-tipo="inner"]');
    await page.click('#btn-unir');
    await page.locator('.aviso-union').waitFor();
    await calma(page);
    await page.click('[data-accion="unir-igual"]');
    await page.waitForFunction(() => estado.informe && estado.export);
    await calma(page);
    await page.click('#btn-exportar');
    assert.equal(await page.locator('.exp-muestra').count(), 0);
    assert.equal(await page.textContent('.exp-pie .resumen'), '0 rows × 4 fields');
    // result columns renamed by the join show their source column from the start
    assert.deepEqual(await page.locator('.exp-fuente').allTextContents(),
      ['from a.csv · ID', 'from a.csv', 'from b.csv · id', 'from b.csv']);
    await page.click('[data-formato="csv"]');
    const casos = [['vacio.txt', (b) => assert.equal(b.toString(), '\ufeffID (a),v,id (b),w\n')],
      ['vacio.xlsx', (b) => assert.deepEqual([...b.subarray(0, 2)], [0x50, 0x4b])]];
    for (const [nombre, comprobar] of casos) {
      await borrarAviso(page);
      await h.dialogo({ guardar: path.join(dir, nombre) });
      await page.click('#exp-guardar');
      await esperarAviso(page, 'Saved 0 rows × 4 fields.');
      comprobar(fs.readFileSync(path.join(dir, nombre)));
    }
  });
});
