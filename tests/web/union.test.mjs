// The join plan of the page: key guess, automatic plan, step cards and their edits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { carpetaTemporal, escribir, conPagina } from './apoyo_pagina.mjs';
import { abrirArchivos } from './apoyo_union.mjs';

test('the key guess prefers identifier-like common columns', async () => {
  await conPagina({}, async (h) => {
    const dir = carpetaTemporal();
    const casos = [
      [['Customer ID', 'Total'], ['x', 'customer_id'], { izq: 'Customer ID', der: 'customer_id', puntos: 2 }],
      [['Name', 'Code'], ['name', 'CODE'], { izq: 'Code', der: 'CODE', puntos: 2 }],
      [['Name', 'City'], ['NAME', 'Town'], { izq: 'Name', der: 'NAME', puntos: 1 }],
      [['a', 'b'], ['c', 'd'], { izq: 'a', der: 'c', puntos: 0 }],
      [['id'], ['ID', 'Id'], { izq: 'id', der: 'ID', puntos: 2 }],
      [['Team ID', 'TEAMID'], ['team_id'], { izq: 'Team ID', der: 'team_id', puntos: 2 }],
      [['Invoice No', 'Date'], ['date', 'invoiceno'], { izq: 'Invoice No', der: 'invoiceno', puntos: 2 }],
      [['Date', 'MRN'], ['mrn', 'date'], { izq: 'MRN', der: 'mrn', puntos: 2 }],
      [['Total', 'Account'], ['account', 'total'], { izq: 'Account', der: 'account', puntos: 2 }],
      [['Patient'], ['patient_no'], { izq: 'Patient', der: 'patient_no', puntos: 0 }],
    ];
    for (const [izq, der, esperado] of casos) {
      const r = await h.page.evaluate(([a, b]) => adivinarClave(a, b), [izq, der]);
      assert.deepEqual(r, esperado, `${izq} / ${der}`);
    }
  });
});

test('one open file asks for another; none disables both buttons', async () => {
  await conPagina({}, async (h) => {
    const dir = carpetaTemporal();
    const p = h.page;
    assert.equal(await p.isDisabled('#btn-unir'), true);
    assert.equal(await p.isDisabled('#btn-analizar'), true);
    assert.equal(await p.isHidden('#btn-otra'), true);
    await abrirArchivos(h, escribir(dir, 'uno.csv', 'id,x\n1,a\n'));
    assert.equal(await p.textContent('#pasos'), 'Open at least two files to join them. Every file you open is added to the join.');
    assert.equal(await p.isDisabled('#btn-unir'), true);
    assert.equal(await p.isDisabled('#btn-analizar'), false);
    assert.equal(await p.isHidden('#btn-otra'), true);
    // with no step the analysis profiles the open file and checks nothing
    await p.click('#btn-analizar');
    await p.locator('.analisis').waitFor();
    assert.deepEqual(await p.locator('.analisis > h3').allTextContents(), ['Field types']);
    assert.deepEqual(await p.locator('.matriz tbody td:first-child').allTextContents(), ['id', 'x']);
    assert.equal(await p.isHidden('#punto-analisis'), true);
  });
});

test('opening files builds a plan; cards edit kinds, keys, cleanups and steps', async () => {
  await conPagina({}, async (h) => {
    const dir = carpetaTemporal();
    const p = h.page;
    const a = escribir(dir, 'pacientes.csv', 'Name,Patient ID,City\nAnn,1,X\n');
    const b = escribir(dir, 'visitas.csv', 'patient_id,Date\n1,2024\n');
    const c = escribir(dir, 'otros.csv', 'name,Town\nAnn,Y\n');
    await abrirArchivos(h, a, b, c);

    assert.equal(await p.locator('#pasos .paso').count(), 1);
    assert.equal(await p.textContent('.cadena'),
      '1pacientes.csv→2visitas.csvotros.csv isn’t in the join (no matching ID field found) Add otros.csv');
    assert.equal(await p.textContent('.paso-titulo'), 'Join pacientes.csv with visitas.csv · matched on Patient ID');
    assert.equal(await p.inputValue('[data-paso="0"][data-lado="der"]'), 'patient_id');
    assert.equal(await p.textContent('#btn-unir'), 'Join 2 files');
    assert.equal(await p.textContent('#btn-otra'), '+ Add another file to the join');
    assert.deepEqual(await p.locator('.paso .tipo').allTextContents(), ['Matches', 'Left', 'Right', 'Full']);
    assert.equal(await p.getAttribute('.tipo[data-tipo="left"]', 'aria-pressed'), 'true');
    assert.equal(await p.getAttribute('.tipo[data-tipo="inner"]', 'title'), 'Only the rows that have a match in both files.');
    assert.deepEqual(await p.locator('.paso .ficha').allTextContents(),
      ['Trim spaces', 'Ignore case', 'Remove leading zeros', 'Remove “.0”', 'Normalize dates', 'Normalize numbers']);
    assert.equal(await p.isChecked('[data-limpieza="espacios"]'), true);
    assert.equal(await p.isChecked('[data-limpieza="mayusculas"]'), false);

    await p.click('.tipo[data-tipo="full"]');
    await p.check('[data-paso="0"][data-limpieza="ceros"]');
    await p.click('[data-otra-clave="0"]');
    assert.equal(await p.textContent('.paso-por'), ' · matched on Patient ID + Name');
    assert.equal(await p.locator('[data-quitar-clave]').count(), 2);
    await p.selectOption('[data-paso="0"][data-clave="1"][data-lado="izq"]', 'City');
    await p.click('[data-quitar-clave="0:0"]');
    assert.equal(await p.locator('[data-quitar-clave]').count(), 0);
    const paso = await p.evaluate(() => estado.pasos[0]);
    assert.equal(paso.tipo, 'full');
    assert.deepEqual(paso.claves, [{ izq: 'City', der: 'patient_id' }]);
    assert.equal(paso.limpieza.ceros, true);

    await p.click('[data-anadir]');
    assert.equal(await p.locator('#pasos .paso').count(), 2);
    assert.equal(await p.textContent('#btn-unir'), 'Join 3 files');
    assert.equal(await p.textContent('#btn-otra'), '+ Open another file to add it');
    assert.equal(await p.locator('.cadena-fuera').count(), 0);
    assert.equal(await p.locator('#pasos .paso-titulo').nth(1).textContent(), 'Add otros.csv · matched on Name');
    assert.equal(await p.inputValue('[data-paso="1"][data-campo="contra"]'), await p.evaluate(() => estado.base));

    await p.click('[data-quitar-paso="1"]');
    assert.equal(await p.locator('#pasos .paso').count(), 1);

    // Another start file re-points the first step and guesses its key again.
    const [t2, t3] = await p.evaluate(() => [estado.archivos[1].id, estado.archivos[2].id]);
    assert.deepEqual(await p.locator('[data-paso="0"][data-campo="contra"] option').allTextContents(), ['pacientes.csv', 'otros.csv']);
    await p.selectOption('[data-paso="0"][data-campo="contra"]', t3);
    assert.deepEqual(await p.evaluate(() => [estado.base, estado.pasos[0].contra, estado.pasos[0].tabla]), [t3, t3, t2]);
    assert.equal(await p.textContent('.paso-titulo'), 'Join otros.csv with visitas.csv · matched on name');
    assert.equal(await p.textContent('.cadena-fuera'), 'pacientes.csv isn’t in the join (no matching ID field found) Add pacientes.csv');
  });
});

test('seven related files stop at five steps', async () => {
  await conPagina({}, async (h) => {
    const dir = carpetaTemporal();
    const p = h.page;
    const rutas = [];
    for (let i = 1; i <= 7; i++) rutas.push(escribir(dir, `f${i}.csv`, `ID,v${i}\n1,x\n`));
    await abrirArchivos(h, ...rutas);
    assert.equal(await p.locator('#pasos .paso').count(), 5);
    assert.equal(await p.textContent('.cadena-fuera'), 'f7.csv isn’t in the join — the limit is 6 files');
    assert.equal(await p.isDisabled('#btn-otra'), true);
    assert.equal(await p.getAttribute('#btn-otra', 'title'), 'The limit is 6 files.');
    assert.equal(await p.locator('#pasos [data-otra-clave]').count(), 5);
    assert.equal(await p.textContent('#btn-unir'), 'Join 6 files');
  });
});

test('markup in file and column names stays text', async () => {
  await conPagina({}, async (h) => {
    const dir = carpetaTemporal();
    const p = h.page;
    const a = escribir(dir, '<b>x.csv', '"<img src=x onerror=alert(1)>",id\n1,2\n');
    const b = escribir(dir, 'y.csv', '"<img src=x onerror=alert(1)>",id\n1,2\n');
    await abrirArchivos(h, a, b);
    assert.equal(await p.locator('#pasos img, #pasos b b').count(), 0);
    assert.equal(await p.locator('#pasos option', { hasText: '<img src=x onerror=alert(1)>' }).count(), 2);
    assert.match(await p.textContent('.paso-titulo'), /^Join <b>x\.csv with y\.csv/);
  });
});

test('later files join the chain file they share an identifier with; edits prune what no longer chains', async () => {
  await conPagina({}, async (h) => {
    const p = h.page;
    const dir = carpetaTemporal();
    await abrirArchivos(h,
      escribir(dir, 'a.csv', 'ID,Name\n1,x\n'),
      escribir(dir, 'b.csv', 'id,Amount\n1,2\n'),
      escribir(dir, 'c.csv', 'Amount,Code\n2,K\n'),
      escribir(dir, 'd.csv', 'code,Town\nK,Y\n'),
      escribir(dir, 'e.csv', 'Town,Other\nY,Z\n'));
    // c shares nothing identifier-like with the chain and stays out; d then has no partner either
    let plan = await p.evaluate(() => estado.pasos.map((s) => [nombreDe(s.contra), nombreDe(s.tabla), s.claves[0].izq]));
    assert.deepEqual(plan, [['a.csv', 'b.csv', 'ID']]);
    await p.click('[data-anadir]');
    await p.click('[data-anadir]');
    plan = await p.evaluate(() => estado.pasos.map((s) => [nombreDe(s.contra), nombreDe(s.tabla), s.claves[0].izq]));
    // c joins b on their plain shared column; d joins c, the only chain file that shares "code"
    assert.deepEqual(plan, [['a.csv', 'b.csv', 'ID'], ['b.csv', 'c.csv', 'Amount'], ['c.csv', 'd.csv', 'Code']]);
    assert.deepEqual(await p.locator('[data-paso="2"][data-campo="contra"] option').allTextContents(), ['a.csv', 'b.csv', 'c.csv']);
    assert.deepEqual(await p.locator('[data-paso="1"][data-campo="tabla"] option').allTextContents(), ['c.csv', 'e.csv']);
    // step 2 now adds e: step 3, which started from c, is dropped
    const e = await p.evaluate(() => estado.archivos[4].id);
    await p.selectOption('[data-paso="1"][data-campo="tabla"]', e);
    plan = await p.evaluate(() => estado.pasos.map((s) => [nombreDe(s.contra), nombreDe(s.tabla), s.claves[0].izq, s.claves[0].puntos]));
    assert.deepEqual(plan, [['a.csv', 'b.csv', 'ID', undefined], ['b.csv', 'e.csv', 'id', 0]]);
    assert.equal(await p.textContent('.cadena-fuera'), 'c.csv, d.csv aren’t in the join (no matching ID field found) Add c.csv');
  });
});
