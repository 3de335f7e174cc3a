// The Preview tab: the drawn table, its count, empty and null values, late answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { carpetaTemporal, escribir, conPagina, calma } from './apoyo_pagina.mjs';
import { retener } from './apoyo_herramientas.mjs';

test('a long table shows the preview rows and the count of all of them', async () => {
  const dir = carpetaTemporal();
  let texto = 'n,double\n';
  for (let i = 1; i <= 2500; i++) texto += i + ',' + (2 * i) + '\n';
  const grande = escribir(dir, 'long.csv', texto);
  await conPagina({ archivos: [grande] }, async ({ page }) => {
    await page.waitForFunction(() => estado.viendo === 't1' && document.querySelector('#cuenta').textContent !== '');
    await calma(page);
    assert.equal(await page.textContent('#cuenta'), 'long.csv: 2,500 rows · showing 1,000');
    assert.equal(await page.locator('#vista-tabla tbody tr').count(), 1000);
    assert.deepEqual(await page.$$eval('#vista-tabla thead th', (ths) => ths.map((t) => [t.textContent, t.className])),
      [['#', 'n'], ['n', ''], ['double', '']]);
    assert.deepEqual(await page.$$eval('#vista-tabla tbody tr:last-child td', (tds) => tds.map((t) => t.textContent)),
      ['1000', '1000', '2000']);
    assert.equal(await page.getAttribute('#vista-tabla tbody tr:first-child td:nth-child(3)', 'title'), '2');
  });
});

test('null values show a dash, empty texts an empty cell, empty tables only their header', async () => {
  const dir = carpetaTemporal();
  const huecos = escribir(dir, 'gaps.csv', 'a,b,c\nx,,z\n');
  const vacia = escribir(dir, 'header.csv', 'k,v\n');
  await conPagina({ archivos: [huecos, vacia] }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    assert.equal(await page.textContent('#cuenta'), 'header.csv: 0 rows');
    assert.equal(await page.locator('#vista-tabla tbody tr').count(), 0);
    assert.deepEqual(await page.$$eval('#vista-tabla thead th', (ths) => ths.map((t) => t.textContent)), ['#', 'k', 'v']);
    await page.click('#archivos .archivo[data-id="t1"] .archivo-nombre');
    await page.waitForFunction(() => document.querySelector('#cuenta').textContent === 'gaps.csv: 1 rows');
    assert.deepEqual(await page.$$eval('#vista-tabla tbody td', (tds) => tds.map((t) => [t.textContent, t.className])),
      [['1', 'n'], ['x', ''], ['—', 'nulo'], ['z', '']]);
    // the engine reads an empty field as null; an empty text from elsewhere shows an empty cell
    await page.route('**/puente/vista', (ruta) => ruta.fulfill({
      status: 200, contentType: 'application/json', body: JSON.stringify({ columnas: ['e'], filas: [['']], total: 1 }),
    }));
    await page.click('#archivos .archivo[data-id="t2"] .archivo-nombre');
    await page.waitForFunction(() => document.querySelector('#cuenta').textContent === 'header.csv: 1 rows');
    assert.deepEqual(await page.$$eval('#vista-tabla tbody td', (tds) => tds.map((t) => [t.textContent, t.className])),
      [['1', 'n'], ['', '']]);
    await page.unroute('**/puente/vista');
  });
});

test('a preview overtaken by a newer one is never drawn', async () => {
  const dir = carpetaTemporal();
  const lenta = escribir(dir, 'slow.csv', 'slow\nS\n');
  const rapida = escribir(dir, 'fast.csv', 'fast\nF\n');
  await conPagina({ archivos: [lenta, rapida] }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    const lenta = await retener(page, 'vista', (a) => a.id === 't1');
    await page.click('#archivos .archivo[data-id="t1"] .archivo-nombre');
    const primera = await lenta.llego;
    await page.click('#archivos .archivo[data-id="t2"] .archivo-nombre');
    await page.waitForFunction(() => document.querySelector('#vista-tabla th:nth-child(2)')?.textContent === 'fast');
    await calma(page, { enVuelo: 1 });
    const terminada = page.waitForEvent('requestfinished', (r) => r === primera);
    lenta.liberar();
    await terminada;
    await calma(page);
    assert.equal(await page.textContent('#vista-tabla th:nth-child(2)'), 'fast');
    assert.equal(await page.textContent('#cuenta'), 'fast.csv: 1 rows');
    assert.equal(await page.evaluate(() => estado.viendo), 't2');
    assert.equal(await page.getAttribute('#archivos .archivo[data-id="t2"]', 'aria-current'), 'true');
    await page.unroute('**/puente/vista');
  });
});

test('the Preview tab shows the join result after a file was previewed', async () => {
  const dir = carpetaTemporal();
  const a = escribir(dir, 'left.csv', 'id,x\n1,a\n2,b\n');
  const b = escribir(dir, 'right.csv', 'id,y\n1,c\n');
  await conPagina({ archivos: [a, b] }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    const limpieza = { espacios: true, mayusculas: false, ceros: false, decimales: false, fechas: false, numeros: false };
    await page.evaluate(async (l) => {
      estado.informe = await llamar('unir', { plan: { base: 't1', pasos: [{ contra: 't1', tabla: 't2', tipo: 'left', claves: [{ izq: 'id', der: 'id' }], limpieza: l }], permitir_grande: false } });
    }, limpieza);
    await page.click('.pestana[data-vista="diagnostico"]');
    await page.click('.pestana[data-vista="tabla"]');
    await page.waitForFunction(() => document.querySelector('#cuenta').textContent.startsWith('Result'));
    await calma(page);
    assert.equal(await page.textContent('#cuenta'), 'Result: 2 rows');
    assert.equal(await page.evaluate(() => estado.viendo), 'resultado');
    assert.equal(await page.locator('#archivos .archivo[aria-current="true"]').count(), 0);
    assert.equal(await page.getAttribute('.pestana[data-vista="tabla"]', 'aria-selected'), 'true');
    const muestra = await page.evaluate(() => estado.muestra);
    assert.equal(muestra.length, await page.locator('#vista-tabla thead th').count() - 1);
  });
});
