// The Settings dialog: filling, reading and saving the preferences, trying a theme, the
// factory settings, the preview rows, the CSV separator, and the palette the theme selects.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { carpetaTemporal, escribir, conPagina, calma } from './apoyo_pagina.mjs';
import { abrirArchivos, esperarAviso, borrarAviso } from './apoyo_union.mjs';

const fondo = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const tema = (page) => page.evaluate(() => document.documentElement.getAttribute('data-tema'));
const CLARO = 'rgb(246, 247, 249)';
const OSCURO = 'rgb(20, 24, 29)';

// Does `accion`, which closes the Settings dialog, and waits until its close event has been
// handled: the dialog is shut before that event comes, and the page's own handler (registered
// first) puts the stored theme back on it.
async function cerrarCon(page, accion) {
  await page.evaluate(() => {
    window.cierrePendiente = new Promise((r) =>
      document.querySelector('#dlg-preferencias').addEventListener('close', () => r(), { once: true }));
  });
  await accion();
  await page.evaluate(() => window.cierrePendiente);
}

async function abrirAjustes(page) {
  await page.click('#btn-preferencias');
  await page.waitForFunction(() => document.querySelector('#dlg-preferencias').open);
}

async function guardarAjustes(page) {
  await borrarAviso(page);
  await page.click('#pref-guardar');
  await esperarAviso(page, 'Settings saved. New joins will use them.');
  assert.equal(await page.evaluate(() => document.querySelector('#dlg-preferencias').open), false);
}

// Stores preferences the way another session would, and reloads the page to read them.
async function prefsGuardadas(h, cambios) {
  const p = await h.llamar('preferencias');
  await h.llamar('guardar_preferencias', { p: { ...p, ...cambios } });
  await h.page.reload();
  await h.page.waitForFunction(() => typeof estado === 'object' && estado.modulo === 'join');
  await calma(h.page);
}

test('a theme is applied at once, kept on Save and reverted on Cancel', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    await calma(page);
    assert.equal(await tema(page), null);
    assert.equal(await fondo(page), CLARO);
    await abrirAjustes(page);
    assert.equal(await page.textContent('#pref-version'), '0.3.10');
    assert.equal(await page.inputValue('#pref-tema'), 'system');

    await page.selectOption('#pref-tema', 'dark');
    assert.equal(await tema(page), 'dark');
    assert.equal(await fondo(page), OSCURO);
    assert.equal(await page.isVisible('#btn-logo .solo-oscuro'), true);
    await cerrarCon(page, () => page.click('#dlg-preferencias button[value="cerrar"]'));
    assert.equal(await tema(page), null);
    assert.equal(await fondo(page), CLARO);
    assert.equal((await h.llamar('preferencias')).tema, 'system');

    await abrirAjustes(page);
    assert.equal(await page.inputValue('#pref-tema'), 'system');
    await page.selectOption('#pref-tema', 'dark');
    await guardarAjustes(page);
    assert.equal(await tema(page), 'dark');
    assert.equal(await fondo(page), OSCURO);
    assert.equal((await h.llamar('preferencias')).tema, 'dark');
    assert.equal(await page.evaluate(() => estado.prefs.tema), 'dark');

    // the Escape key closes without saving, and the stored theme comes back
    await abrirAjustes(page);
    await page.selectOption('#pref-tema', 'light');
    assert.equal(await fondo(page), CLARO);
    await cerrarCon(page, () => page.keyboard.press('Escape'));
    assert.equal(await tema(page), 'dark');

    await abrirAjustes(page);
    await page.selectOption('#pref-tema', 'system');
    await guardarAjustes(page);
    assert.equal(await tema(page), null);
    assert.equal(await fondo(page), CLARO);
  });
});

test('under the system\'s dark preference the page is dark until Light is chosen', async () => {
  await conPagina({ tema: 'dark' }, async (h) => {
    const { page } = h;
    await calma(page);
    assert.equal(await tema(page), null);
    assert.equal(await fondo(page), OSCURO);
    assert.equal(await page.isVisible('#btn-logo .solo-oscuro'), true);
    assert.equal(await page.isVisible('#btn-logo .solo-claro'), false);
    await abrirAjustes(page);
    await page.selectOption('#pref-tema', 'light');
    assert.equal(await tema(page), 'light');
    assert.equal(await fondo(page), CLARO);
    assert.equal(await page.isVisible('#btn-logo .solo-claro'), true);
    await guardarAjustes(page);
    assert.equal(await fondo(page), CLARO);
  });
});

test('a stored dark theme is applied at start, and Restore defaults then Cancel changes nothing stored', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    await prefsGuardadas(h, {
      tipo_union: 'inner', tema: 'dark', filas_vista: 100,
      limpieza: { espacios: false, mayusculas: true, ceros: true, decimales: false, fechas: false, numeros: true },
      csv: { separador: ';', encabezado: false, bom: false, proteger_formulas: true },
      actualizar_auto: false,
    });
    const antes = await h.llamar('preferencias');
    assert.equal(await tema(page), 'dark');
    await abrirAjustes(page);
    const controles = () => page.evaluate(() => ({
      tipo: $('#pref-tipo').value,
      limpieza: LIMPIEZAS.map((l) => $(`#pref-${l.id}`).checked),
      filas: $('#pref-filas').value,
      separador: $('#pref-separador').value,
      encabezado: $('#pref-encabezado').checked,
      bom: $('#pref-bom').checked,
      tema: $('#pref-tema').value,
      actualizar: $('#pref-actualizar').checked,
    }));
    assert.deepEqual(await controles(), {
      tipo: 'inner', limpieza: [false, true, true, false, false, true], filas: '100', separador: ';',
      encabezado: false, bom: false, tema: 'dark', actualizar: false,
    });
    await page.click('#pref-fabrica');
    assert.deepEqual(await controles(), {
      tipo: 'left', limpieza: [true, false, false, false, false, false], filas: '1000', separador: ',',
      encabezado: true, bom: true, tema: 'system', actualizar: true,
    });
    assert.equal(await tema(page), null);
    await cerrarCon(page, () => page.click('#dlg-preferencias button[value="cerrar"]'));
    assert.equal(await tema(page), 'dark');
    assert.deepEqual(await h.llamar('preferencias'), antes);
    // values changed and not saved are gone at the next opening
    await abrirAjustes(page);
    assert.equal(await page.inputValue('#pref-tipo'), 'inner');
    await page.keyboard.press('Escape');
  });
});

test('the Tab separator round-trips as a real tab, and a save turns the formula guard back on', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    await prefsGuardadas(h, { csv: { separador: ',', encabezado: true, bom: false, proteger_formulas: false } });
    const cuerpos = [];
    page.on('request', (r) => { if (r.url().endsWith('/puente/guardar_preferencias')) cuerpos.push(JSON.parse(r.postData())); });
    await abrirAjustes(page);
    await page.selectOption('#pref-separador', { label: 'Tab' });
    await guardarAjustes(page);
    assert.deepEqual(Object.keys(cuerpos[0].p), ['tipo_union', 'limpieza', 'filas_vista', 'csv', 'tema', 'actualizar_auto', 'novedades', 'contacto', 'casos']);
    assert.deepEqual(cuerpos[0].p.csv, { separador: '\t', encabezado: true, bom: false });
    const guardadas = await h.llamar('preferencias');
    assert.equal(guardadas.csv.separador, '\t');
    assert.equal(guardadas.csv.proteger_formulas, true);
    assert.equal(await page.evaluate(() => estado.prefs.csv.separador), '\t');

    // shown again as Tab
    await abrirAjustes(page);
    assert.equal(await page.inputValue('#pref-separador'), '\t');
    assert.equal(await page.textContent('#pref-separador option:checked'), 'Tab');
    await page.keyboard.press('Escape');

    // the next CSV export separates with tabs, whatever the extension
    const dir = carpetaTemporal();
    await abrirArchivos(h, escribir(dir, 'items.csv', 'Item,Qty\nPen,=2+3\n'));
    await page.click('.herramienta[data-modulo="mask"]');
    await page.locator('.mask-tabla').waitFor();
    await calma(page);
    const ruta = path.join(dir, 'items out.csv');
    await h.dialogo({ guardar: ruta });
    await page.click('#btn-mask-exportar');
    await esperarAviso(page, 'Saved 1 de-identified rows, plus a de-identification report next to the file.');
    assert.equal(fs.readFileSync(ruta, 'utf8'), 'Item\tQty\nPen\t\'=2+3\n');
  });
});

test('a new number of preview rows reloads the table on screen', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    const dir = carpetaTemporal();
    let texto = 'n\n';
    for (let i = 1; i <= 150; i++) texto += `${i}\n`;
    await abrirArchivos(h, escribir(dir, 'many.csv', texto));
    assert.equal(await page.textContent('#cuenta'), 'many.csv: 150 rows');
    await abrirAjustes(page);
    await page.selectOption('#pref-filas', '100');
    await guardarAjustes(page);
    await page.waitForFunction(() => document.querySelector('#cuenta').textContent === 'many.csv: 150 rows · showing 100');
    assert.equal(await page.locator('#vista-tabla tbody tr').count(), 100);
    assert.equal((await h.llamar('preferencias')).filas_vista, 100);
  });
});

test('a failing save keeps the dialog open with the user\'s values, and Save retries', async () => {
  await conPagina({}, async (h) => {
    const { page } = h;
    await calma(page);
    await abrirAjustes(page);
    await page.selectOption('#pref-tema', 'dark');
    await page.route('**/puente/guardar_preferencias', (ruta) => ruta.fulfill({
      status: 422, contentType: 'application/json', body: JSON.stringify({ error: 'Can\'t save your preferences: No space left on device' }),
    }));
    await page.click('#pref-guardar');
    await esperarAviso(page, 'Can\'t save your preferences: No space left on device', true);
    assert.equal(await page.evaluate(() => document.querySelector('#dlg-preferencias').open), true);
    assert.equal(await page.inputValue('#pref-tema'), 'dark');
    assert.equal(await tema(page), 'dark');
    assert.equal(await page.evaluate(() => estado.prefs.tema), 'system');
    await page.unroute('**/puente/guardar_preferencias');
    await guardarAjustes(page);
    assert.equal((await h.llamar('preferencias')).tema, 'dark');
    assert.equal(await tema(page), 'dark');
  });
});
