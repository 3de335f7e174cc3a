// The join run: analysis first, blocked joins and their fixes, the large-join question,
// the Analysis and Diagnosis views.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { carpetaTemporal, escribir, conPagina, calma } from './apoyo_pagina.mjs';
import { abrirArchivos, esperarAviso, borrarAviso, clavesIguales } from './apoyo_union.mjs';
import { retener, primera } from './apoyo_herramientas.mjs';

const pestana = (page) => page.getAttribute('#mod-join .pestana[aria-selected="true"]', 'data-vista');

async function avisoHecho(page, filas) {
  await page.waitForFunction(() => !document.querySelector('#aviso').hidden
    && document.querySelector('#aviso').textContent.startsWith('Done:'));
  const texto = await page.textContent('#aviso');
  assert.match(texto, new RegExp(`^Done: ${filas} rows in (\\d{1,3} ms|\\d+\\.\\d s)\\.$`));
}

// Keys that differ only in case, and one key that repeats on the right.
function clavesMayusculas(dir) {
  return [
    escribir(dir, 'a.csv', 'Patient ID,Name,Visit\nA1,Ann,2024-01-01\nA2,Bob,2024-01-02\nb3,Cy,2024-01-03\n'),
    escribir(dir, 'b.csv', 'patient_id,Dx,Visit\na1,flu,x\nA2,cold,y\nB3,cut,z\nB3,cut2,z\n'),
  ];
}

test('the time of a join is written in ms below a second, else in seconds', async () => {
  await conPagina({}, async ({ page }) => {
    const r = await page.evaluate(() => [0, 999, 1000, 1500, 12345, 1234567].map(duracion));
    assert.deepEqual(r, ['0 ms', '999 ms', '1.0 s', '1.5 s', '12.3 s', '1,234.6 s']);
  });
});

test('a join whose keys all match runs at once and shows its preview', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...clavesIguales(dir, escribir));
    assert.equal(await page.isDisabled('#btn-exportar'), true);
    await page.click('#btn-unir');
    await avisoHecho(page, 3);
    await calma(page);
    assert.equal(await pestana(page), 'tabla');
    assert.equal(await page.textContent('#cuenta'), 'Result: 3 rows');
    assert.equal(await page.isHidden('#punto-diag'), true);
    assert.equal(await page.isHidden('#punto-analisis'), true);
    assert.equal(await page.isDisabled('#btn-exportar'), false);
    assert.equal(await page.evaluate(() => estado.viendo), 'resultado');
    // the analysis was drawn behind, without its banner
    assert.equal(await page.textContent('#vista-analisis .estado'), '✓ Ready to join');
    assert.equal(await page.locator('#vista-analisis .aviso-union').count(), 0);

    await page.click('.pestana[data-vista="diagnostico"]');
    assert.equal(await page.textContent('.diag .diag-titulo'), 'pacientes.csv ↔ visitas.csvon Patient ID');
    assert.deepEqual(await page.locator('.lado-diag .cifra').allTextContents(),
      ['3 of 3 rows found a match', '3 of 3 rows found a match']);
    assert.deepEqual(await page.locator('.diag .nota').allTextContents(), ['Every row in both files found a match.']);
    assert.equal(await page.locator('.diag .ejemplos').count(), 0);
  });
});

test('keys that differ in case stop the join; “Apply fixes & Join” joins them', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'a.csv', 'Patient ID,Name\nA1,Ann\nA2,Bob\nb3,Cy\n'),
      escribir(dir, 'b.csv', 'patient_id,Dx\na1,flu\nA2,cold\nB3,cut\n'));
    await page.click('#btn-unir');
    await page.locator('.aviso-union').waitFor();
    await calma(page);
    assert.equal(await pestana(page), 'analisis');
    assert.equal(await page.isVisible('#punto-analisis'), true);
    assert.equal(await page.evaluate(() => estado.informe), null);
    assert.equal(await page.getAttribute('.aviso-union', 'class'), 'aviso-union');
    assert.equal(await page.textContent('.aviso-union-texto'),
      'Your join fields don’t match yet. Halvenkit Data found what’s different and how to fix it.');
    assert.deepEqual(await page.locator('.aviso-union button').allTextContents(), ['Apply fixes & Join', 'Join anyway']);
    assert.deepEqual(await page.locator('.analisis > h3').allTextContents(), ['Join fields', 'Field types']);
    assert.equal(await page.textContent('.analisis .diag-titulo'), 'a.csv ↔ b.csvNeeds a fix');
    assert.equal(await page.getAttribute('.analisis .estado', 'class'), 'estado arreglable');
    assert.deepEqual(await page.locator('.campo-perfil .campo-datos').allTextContents(),
      ['3 filled · 0 empty · ~3 different values', '3 filled · 0 empty · ~3 different values']);
    assert.deepEqual(await page.locator('.campo-perfil .campo-nombre').allTextContents(), ['Patient ID', 'patient_id']);
    assert.deepEqual(await page.locator('.campo-perfil .tipo-ficha').allTextContents(), ['Text', 'Text']);
    assert.deepEqual(await page.locator('.avisos li').allTextContents(),
      ['“Patient ID” and “patient_id”: upper and lower case don’t match → Ignore case']);
    assert.equal(await page.textContent('.estimado'),
      'With your current settings1 of 3 rows match→With the suggested fixes3 of 3 rows matchApply fixes');

    await page.click('[data-accion="arreglar-unir"]');
    await avisoHecho(page, 3);
    await calma(page);
    assert.equal(await page.isChecked('[data-paso="0"][data-limpieza="mayusculas"]'), true);
    assert.equal(await pestana(page), 'tabla');
    assert.equal(await page.isHidden('#punto-analisis'), true);
    assert.equal(await page.locator('.aviso-union').count(), 0);
    assert.equal(await page.textContent('#vista-analisis .estado'), '✓ Ready to join');
    assert.equal(await page.evaluate(() => estado.bloqueo), false);
    await page.click('.pestana[data-vista="diagnostico"]');
    assert.deepEqual(await page.locator('.diag .nota').allTextContents(), ['Every row in both files found a match.']);
  });
});

test('“Apply fixes” of one step analyses again; the button leaves when nothing is gained', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...clavesMayusculas(dir));
    await page.click('#btn-analizar');
    await page.locator('.analisis').waitFor();
    await calma(page);
    assert.equal(await pestana(page), 'analisis');
    assert.equal(await page.locator('.aviso-union').count(), 0);
    await page.click('[data-accion="aplicar"]');
    await esperarAviso(page, 'Fixes applied. You can join now.');
    await calma(page);
    assert.equal(await page.textContent('.analisis .estado'), '✓ Ready to join');
    assert.equal(await page.locator('[data-accion="aplicar"]').count(), 0);
    assert.equal(await page.textContent('.estimado'), 'With your current settings3 of 3 rows match');
    assert.equal(await page.isHidden('#punto-analisis'), true);
    assert.equal(await page.evaluate(() => estado.pasos[0].limpieza.mayusculas), true);
  });
});

test('“Join anyway” shows the diagnosis; its “Fix” switches the cleanup on and joins again', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...clavesMayusculas(dir));
    await page.click('#btn-unir');
    await page.locator('.aviso-union').waitFor();
    await calma(page);
    await page.click('[data-accion="unir-igual"]');
    await avisoHecho(page, 3);
    await calma(page);
    assert.equal(await pestana(page), 'diagnostico');
    assert.equal(await page.isVisible('#punto-diag'), true);
    assert.equal(await page.textContent('.diag .diag-titulo'), 'a.csv ↔ b.csvon Patient ID');
    assert.deepEqual(await page.locator('.lado-diag .lado-nombre').allTextContents(), ['a.csv', 'b.csv']);
    assert.deepEqual(await page.locator('.lado-diag .cifra').allTextContents(),
      ['1 of 3 rows found a match', '1 of 4 rows found a match']);
    assert.deepEqual(await page.locator('.lado-diag .leyenda').allTextContents(), ['2 without a match', '3 without a match']);
    assert.deepEqual(await page.locator('.diag .nota').allTextContents(), [
      '2 more row(s) would match: upper and lower case don\'t match.Fix',
      '1 key(s) appear more than once in b.csv (for example, a patient with several visits). Each one gets its own row, so the result can have more rows than a.csv.',
    ]);
    assert.equal(await page.getAttribute('.barra .u', 'style'), 'width:33.333%');
    assert.deepEqual(await page.locator('.ejemplos > div > div:first-child').allTextContents(),
      ['No match in a.csv, for example:', 'No match in b.csv, for example:']);
    assert.deepEqual(await page.locator('.ejemplos .chip').allTextContents(), ['A1', 'b3', 'B3', 'a1']);

    await borrarAviso(page);
    await page.click('.diag [data-arreglar="0:mayusculas"]');
    await avisoHecho(page, 4);
    await calma(page);
    assert.equal(await page.isChecked('[data-paso="0"][data-limpieza="mayusculas"]'), true);
    assert.equal(await pestana(page), 'tabla');
    assert.equal(await page.isHidden('#punto-diag'), true);
    assert.deepEqual(await page.locator('.lado-diag .cifra').allTextContents(),
      ['3 of 3 rows found a match', '4 of 4 rows found a match']);
    assert.deepEqual(await page.locator('.diag .nota').allTextContents(), [
      '1 key(s) appear more than once in b.csv (for example, a patient with several visits). Each one gets its own row, so the result can have more rows than a.csv.',
    ]);
  });
});

test('fields that can never match show the red banner; “Join anyway” still joins', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'n.csv', 'id,v\n1,a\n2,b\n3,c\n'), escribir(dir, 'm.csv', 'id,w\nx,a\ny,b\nz,c\n'));
    await page.click('#btn-unir');
    await page.locator('.aviso-union').waitFor();
    await calma(page);
    assert.equal(await page.getAttribute('.aviso-union', 'class'), 'aviso-union incompatible');
    assert.equal(await page.textContent('.aviso-union-texto'),
      'These fields can’t be joined as they are. No row would match, even after cleaning. Check that you picked the right fields.');
    assert.deepEqual(await page.locator('.aviso-union button').allTextContents(), ['Join anyway']);
    assert.equal(await page.textContent('.analisis .estado'), 'Not compatible');
    // the field-type matrix: the key row is marked and its types clash
    assert.deepEqual(await page.locator('.matriz thead th').allTextContents(), ['Field', 'n.csv3 rows', 'm.csv3 rows']);
    assert.deepEqual(await page.locator('.matriz tbody tr').evaluateAll((trs) => trs.map((tr) => [tr.className, tr.textContent])),
      [['choca', '⚷ id ⚠Whole numberWhole numberTextText'], ['', 'vTextText—'], ['', 'w—TextText']]);
    await page.click('[data-accion="unir-igual"]');
    await avisoHecho(page, 3);
    await calma(page);
    assert.equal(await pestana(page), 'tabla');
    assert.equal(await page.isHidden('#punto-diag'), true);
    await page.click('.pestana[data-vista="diagnostico"]');
    assert.deepEqual(await page.locator('.diag .nota').allTextContents(),
      ['The unmatched rows are not explained by spaces, case, zeros or decimals: those keys really seem to be missing from the other file.']);
  });
});

test('a very large join asks first; “Cancel” keeps the last result, “Join anyway” runs it', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    const filas = (n) => Array.from({ length: n }, (_, i) => `k,${i}`).join('\n');
    await abrirArchivos(h, escribir(dir, 'x.csv', `ID,a\n${filas(1001)}\n`), escribir(dir, 'y.csv', `ID,b\n${filas(1001)}\n`));
    const preguntas = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/servicio') && JSON.parse(r.postData()).servicio === 'preguntar') preguntas.push(JSON.parse(r.postData()));
    });
    await h.dialogo({ preguntar: false });
    await page.click('#btn-unir');
    await calma(page);
    assert.equal(preguntas.length, 1);
    assert.deepEqual(preguntas[0], {
      servicio: 'preguntar',
      titulo: 'Very large join',
      mensaje: 'This join would create about 1,000,000 rows (the same key repeats many times in both files). Check the key fields — you may need a more specific key.\n\nA result this big can use a lot of memory and take a while.',
      tipo: 'warning',
      aceptar: 'Join anyway',
      cancelar: 'Cancel',
    });
    assert.equal(await page.evaluate(() => estado.informe), null);
    assert.equal(await page.isDisabled('#btn-exportar'), true);

    await h.dialogo({ preguntar: true });
    await page.click('#btn-unir');
    await avisoHecho(page, '1,002,001');
    await calma(page);
    assert.equal(preguntas.length, 2);
    assert.equal(await page.textContent('#cuenta'), 'Result: 1,002,001 rows · showing 1,000');
  });
});

test('a failed analysis shows the engine’s text and keeps the views', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...clavesIguales(dir, escribir));
    await page.click('#btn-analizar');
    await page.locator('.analisis').waitFor();
    await calma(page);
    const antes = await page.innerHTML('#vista-analisis');
    const id = await page.evaluate(() => estado.pasos[0].tabla);
    await h.llamar('cerrar', { id });
    await page.click('#btn-analizar');
    await esperarAviso(page, `No open file with id ${id}.`, true);
    await calma(page);
    assert.equal(await page.innerHTML('#vista-analisis'), antes);
    await page.click('#btn-unir');
    await calma(page);
    assert.equal(await page.evaluate(() => estado.informe), null);
  });
});

test('markup in names and values stays text in the analysis and the diagnosis', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    const cab = '"<img src=x onerror=alert(1)>"';
    await abrirArchivos(h, escribir(dir, '<i>a.csv', `${cab},v\n<b>1</b>,x\n2,y\n`),
      escribir(dir, 'b.csv', `${cab},w\n<B>1</B>,x\n3,z\n`));
    await page.click('#btn-unir');
    await page.locator('.aviso-union').waitFor();
    await calma(page);
    await page.click('[data-accion="unir-igual"]');
    await avisoHecho(page, 2);
    await calma(page);
    const marcas = await page.$$eval('#vista-analisis img, #vista-analisis i, #vista-diagnostico img, #vista-diagnostico i, .chip b, .chip B', (els) => els.length);
    assert.equal(marcas, 0);
    assert.equal(await page.textContent('.diag .diag-titulo'), '<i>a.csv ↔ b.csvon <img src=x onerror=alert(1)>');
    assert.deepEqual((await page.locator('.ejemplos .chip').allTextContents()).sort(), ['2', '3', '<B>1</B>', '<b>1</b>']);
    assert.equal(await page.locator('.analisis .campo-nombre').first().textContent(), '<img src=x onerror=alert(1)>');
  });
});

test('an analysis overtaken by a newer one is not drawn', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...clavesMayusculas(dir));
    const lenta = await retener(page, 'analizar', primera());
    await page.click('#btn-analizar');
    await lenta.llego;
    await page.check('[data-paso="0"][data-limpieza="mayusculas"]');
    await page.click('#btn-analizar');
    await page.locator('.analisis').waitFor();
    // The newer analysis is drawn while the older one's answer is still held.
    await calma(page, { enVuelo: 1 });
    lenta.liberar();
    await calma(page);
    assert.equal(await page.textContent('.analisis .estado'), '✓ Ready to join');
    assert.equal(await page.evaluate(() => estado.analisis.chequeos[0].estado), 'ok');
    assert.equal(await page.isHidden('#punto-analisis'), true);
  });
});

test('a join overtaken by a newer one is not drawn', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, ...clavesMayusculas(dir));
    await page.click('#btn-unir');
    await page.locator('.aviso-union').waitFor();
    await calma(page);
    const lenta = await retener(page, 'unir', primera());
    await page.click('[data-accion="unir-igual"]');
    await lenta.llego;
    await page.check('[data-paso="0"][data-limpieza="mayusculas"]');
    await page.click('#btn-unir');
    await avisoHecho(page, 4);
    // The newer join is drawn while the older one's answer is still held.
    await calma(page, { enVuelo: 1 });
    lenta.liberar();
    await calma(page);
    assert.equal(await page.evaluate(() => estado.informe.pasos[0].sugerencias.length), 0);
    assert.equal(await page.getAttribute('#mod-join .pestana[aria-selected="true"]', 'data-vista'), 'tabla');
    await page.click('.pestana[data-vista="diagnostico"]');
    assert.deepEqual(await page.locator('.lado-diag .cifra').allTextContents(),
      ['3 of 3 rows found a match', '4 of 4 rows found a match']);
  });
});

test('one incompatible step among fixable ones shows the red banner; “Join anyway” sends the plan unchanged', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'a.csv', 'ID,v\nA1,x\nA2,y\n'), escribir(dir, 'b.csv', 'id,w\na1,x\na2,y\n'),
      escribir(dir, 'c.csv', 'Id,z\n9,x\n8,y\n'));
    assert.equal(await page.locator('#pasos .paso').count(), 2);
    const pedidos = [];
    page.on('request', (r) => { if (r.url().endsWith('/puente/unir')) pedidos.push(JSON.parse(r.postData())); });
    await page.click('#btn-unir');
    await page.locator('.aviso-union').waitFor();
    await calma(page);
    assert.deepEqual(await page.locator('.analisis .estado').allTextContents(), ['Needs a fix', 'Not compatible']);
    assert.equal(await page.getAttribute('.aviso-union', 'class'), 'aviso-union incompatible');
    assert.deepEqual(await page.locator('.aviso-union button').allTextContents(), ['Join anyway']);
    const plan = await page.evaluate(() => JSON.parse(JSON.stringify({ base: estado.base, pasos: estado.pasos })));
    await page.click('[data-accion="unir-igual"]');
    await avisoHecho(page, 2);
    await calma(page);
    assert.deepEqual(pedidos, [{ plan: { ...plan, permitir_grande: false } }]);
    assert.equal(plan.pasos[0].limpieza.mayusculas, false);
    // with the join started, the analysis no longer shows the stopped-join banner
    assert.equal(await page.locator('.aviso-union').count(), 0);
  });
});
