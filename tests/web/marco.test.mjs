// The page's frame: helpers, start-up, notices, busy mark, tools, result tabs, About.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { carpetaTemporal, escribir, conPagina, calma, nombresLista, abrirPagina } from './apoyo_pagina.mjs';

test('the helpers format numbers, escape markup and read extensions', async () => {
  await conPagina({}, async ({ page }) => {
    const r = await page.evaluate(() => ({
      num: [0, 999, 1000, 1234567, 1234.5678, '2500', 0.1 + 0.2, -1234.5, 12.3456].map(num),
      esc: [`<a href="x">'&'</a>`, null, undefined, 0, 'plain'].map(esc),
      ext: ['a.CSV', '/x/y.tar.GZ', 'SINPUNTO', '.bashrc', '/home/a.b/file.XlSx'].map(ext),
      archivo: archivo('t99') === undefined,
      nombreDe: nombreDe('t99'),
      clave: ['  007 ', '   ', 'a b', '<x> ', '\t x'].map(claveVisible),
      constantes: [EXTENSIONES, TIPOS.map((t) => [t.id, t.nombre, t.izq, t.der]), LIMPIEZAS.map((l) => [l.id, l.nombre]), NOMBRE_MODULO],
    }));
    assert.deepEqual(r.constantes, [
      ['csv', 'tsv', 'txt', 'xlsx', 'xlsm', 'xls', 'xlsb', 'ods', 'dbf'],
      [['inner', 'Matches', false, false], ['left', 'Left', true, false], ['right', 'Right', false, true], ['full', 'Full', true, true]],
      [['espacios', 'Trim spaces'], ['mayusculas', 'Ignore case'], ['ceros', 'Remove leading zeros'],
        ['decimales', 'Remove “.0”'], ['fechas', 'Normalize dates'], ['numeros', 'Normalize numbers']],
      { join: 'Join', compare: 'Compare', mask: 'Mask' },
    ]);
    assert.deepEqual(r.num, ['0', '999', '1,000', '1,234,567', '1,234.568', '2,500', '0.3', '-1,234.5', '12.346']);
    assert.deepEqual(r.esc, ['&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;', '', '', '0', 'plain']);
    assert.deepEqual(r.ext, ['csv', 'gz', 'sinpunto', 'bashrc', 'xlsx']);
    assert.equal(r.archivo, true);
    assert.equal(r.nombreDe, 't99');
    assert.deepEqual(r.clave, [
      '<span class="esp">··</span>007<span class="esp">·</span>',
      '<span class="esp">···</span>',
      'a b',
      '&lt;x&gt;<span class="esp">·</span>',
      '\t x',
    ]);
  });
});

test('start-up opens the start files in order and previews the last one', async () => {
  const dir = carpetaTemporal();
  const a = escribir(dir, 'a.csv', 'id,name\n1,Ana\n2,Bo\n3,Cy\n');
  const b = escribir(dir, 'b.csv', 'id,city\n1,Lima\n2,Quito\n');
  await conPagina({ archivos: [a, '--option', b] }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 2);
    await calma(page);
    assert.deepEqual(await nombresLista(page), ['a.csv', 'b.csv']);
    assert.equal(await page.evaluate(() => estado.modulo), 'join');
    assert.equal(await page.locator('#icono-modulo svg').count(), 1);
    assert.equal(await page.textContent('#cuenta'), 'b.csv: 2 rows');
    assert.deepEqual(await page.$$eval('#archivos .archivo', (els) => els.map((e) => e.getAttribute('aria-current'))),
      ['false', 'true']);
    assert.deepEqual(await page.$$eval('#archivos .archivo-datos', (els) => els.map((e) => e.textContent)),
      ['3 rows · 2 col.', '2 rows · 2 col.']);
    assert.equal(await page.getAttribute('.pestana[data-vista="tabla"]', 'aria-selected'), 'true');
    assert.equal(await page.locator('#vista-tabla').isVisible(), true);
  });
});

test('with no start files the Preview greets the user', async () => {
  await conPagina({}, async ({ page }) => {
    await calma(page);
    assert.equal(await page.textContent('#vista-tabla .vacio-estado strong'), 'Open two files to get started');
    assert.equal(await page.textContent('#vista-tabla .vacio-estado'),
      'Open two files to get startedDrag them into the window or click “Open…”. Halvenkit Data reads them right here, without uploading them anywhere.');
    assert.equal(await page.textContent('#cuenta'), '');
    assert.equal(await page.isHidden('#aviso'), true);
  });
});

test('notices replace each other and the recent errors keep the last ten', async () => {
  await conPagina({ reloj: true }, async ({ page }) => {
    await page.evaluate(() => { for (let i = 1; i <= 11; i++) aviso('failure ' + i, true); });
    const errores = await page.evaluate(() => estado.errores);
    assert.equal(errores.length, 10);
    errores.forEach((l, i) => assert.match(l, new RegExp('^\\d\\d:\\d\\d:\\d\\d failure ' + (i + 2) + '$')));
    assert.equal(await page.getAttribute('#aviso', 'class'), 'aviso error');
    await page.clock.runFor(1000);
    await page.evaluate(() => aviso('Saved.'));
    assert.equal(await page.getAttribute('#aviso', 'class'), 'aviso');
    assert.equal(await page.textContent('#aviso'), 'Saved.');
    assert.equal((await page.evaluate(() => estado.errores)).length, 10);
    await page.clock.runFor(3400);
    assert.equal(await page.isVisible('#aviso'), true);
    await page.clock.runFor(200);
    assert.equal(await page.isHidden('#aviso'), true);
    await page.evaluate(() => aviso('<b>not markup</b>', true));
    assert.equal(await page.textContent('#aviso'), '<b>not markup</b>');
    assert.equal(await page.locator('#aviso b').count(), 0);
    await page.clock.runFor(6900);
    assert.equal(await page.isVisible('#aviso'), true);
    await page.clock.runFor(200);
    assert.equal(await page.isHidden('#aviso'), true);
  });
});

test('a failing wrapped command shows its text once and clears the busy mark', async () => {
  await conPagina({}, async ({ page }) => {
    await calma(page);
    const r = await page.evaluate(async () => {
      const antes = document.body.classList.contains('ocupado');
      const p = ocupado(() => llamar('cerrar', { id: 'zz' }));
      const durante = document.body.classList.contains('ocupado');
      const valor = await p;
      return { antes, durante, despues: document.body.classList.contains('ocupado'), valor: valor === undefined };
    });
    assert.deepEqual(r, { antes: false, durante: true, despues: false, valor: true });
    assert.equal(await page.textContent('#aviso'), 'No open file with id zz.');
    assert.equal(await page.getAttribute('#aviso', 'class'), 'aviso error');
    assert.equal((await page.evaluate(() => estado.errores)).length, 1);
    const bien = await page.evaluate(() => ocupado(async () => 42));
    assert.equal(bien, 42);
  });
});

test('switching tools shows one pane and keeps the Join tab', async () => {
  await conPagina({}, async ({ page }) => {
    await calma(page);
    await page.click('.pestana[data-vista="diagnostico"]');
    await page.click('.herramienta[data-modulo="compare"]');
    const estadoHerramientas = () => page.evaluate(() => ({
      actual: [...document.querySelectorAll('.herramienta')].map((b) => b.getAttribute('aria-current')),
      ocultos: ['#mod-join', '#mod-compare', '#mod-mask'].map((s) => document.querySelector(s).hidden),
      titulo: document.querySelector('#titulo-modulo').textContent,
      cuerpo: document.body.dataset.modulo,
      modulo: estado.modulo,
      icono: document.querySelector('#icono-modulo').innerHTML,
    }));
    let e = await estadoHerramientas();
    assert.deepEqual(e.actual, ['false', 'true', 'false']);
    assert.deepEqual(e.ocultos, [true, false, true]);
    assert.equal(e.titulo, 'Compare');
    assert.equal(e.cuerpo, 'compare');
    assert.equal(e.modulo, 'compare');
    assert.equal(e.icono, await page.evaluate(() => document.querySelector('.herramienta[data-modulo="compare"] svg').outerHTML));
    // a Compare tab belongs to its own tool
    await page.click('.pestana[data-cmp="cmp_nuevas"]');
    await page.click('.herramienta[data-modulo="mask"]');
    e = await estadoHerramientas();
    assert.deepEqual(e.ocultos, [true, true, false]);
    assert.equal(e.titulo, 'Mask');
    await page.click('.herramienta[data-modulo="join"]');
    e = await estadoHerramientas();
    assert.deepEqual(e.actual, ['true', 'false', 'false']);
    assert.deepEqual(e.ocultos, [false, true, true]);
    assert.equal(e.titulo, 'Join');
    assert.equal(await page.getAttribute('.pestana[data-vista="diagnostico"]', 'aria-selected'), 'true');
    assert.equal(await page.isVisible('#vista-diagnostico'), true);
  });
});

test('the result tabs show their empty states before any join', async () => {
  await conPagina({}, async ({ page }) => {
    await calma(page);
    const seleccion = () => page.$$eval('#mod-join .pestana[data-vista]', (els) => els.map((e) => e.getAttribute('aria-selected')));
    await page.click('.pestana[data-vista="analisis"]');
    assert.deepEqual(await seleccion(), ['true', 'false', 'false', 'false']);
    assert.equal(await page.textContent('#vista-analisis .vacio-estado'),
      'No analysis yetClick “Analyze” to see the type of every field and check that your join fields match.');
    assert.equal(await page.isHidden('#vista-tabla'), true);
    await page.click('.pestana[data-vista="diagnostico"]');
    assert.deepEqual(await seleccion(), ['false', 'false', 'true', 'false']);
    assert.equal(await page.textContent('#vista-diagnostico .vacio-estado'),
      'No diagnosis yetJoin your files and you’ll see here how many rows found a match, and why the others didn’t.');
    assert.equal(await page.isHidden('#vista-analisis'), true);
    await page.click('.pestana[data-vista="exportar"]');
    assert.equal(await page.isVisible('#vista-exportar'), true);
    assert.equal(await page.isHidden('#vista-diagnostico'), true);
    await page.click('.pestana[data-vista="tabla"]');
    assert.deepEqual(await seleccion(), ['false', 'true', 'false', 'false']);
    assert.equal(await page.isVisible('#vista-tabla'), true);
    assert.equal(await page.isHidden('#vista-exportar'), true);
  });
});

test('About shows the version and closes with its button', async () => {
  await conPagina({}, async ({ page }) => {
    await calma(page);
    await page.click('#btn-acerca');
    await page.waitForFunction(() => document.querySelector('#dlg-acerca').open);
    assert.equal(await page.textContent('#acerca-version'), '0.3.10');
    assert.equal(await page.textContent('#dlg-acerca .acerca-sub'), 'Join · Compare · Mask · Version 0.3.10');
    await page.click('#dlg-acerca button[value="cerrar"]');
    assert.equal(await page.evaluate(() => document.querySelector('#dlg-acerca').open), false);
    await page.click('#btn-logo');
    await page.waitForFunction(() => document.querySelector('#dlg-acerca').open);
  });
});

test('the Analysis tab runs the analysis when a file is open and none exists', async () => {
  const dir = carpetaTemporal();
  const a = escribir(dir, 'a.csv', 'id,name\n1,Ana\n');
  await conPagina({ archivos: [a] }, async ({ page }) => {
    await page.waitForFunction(() => estado.archivos.length === 1);
    await calma(page);
    const pedidos = [];
    page.on('request', (r) => { if (r.url().endsWith('/puente/analizar')) pedidos.push(r.postDataJSON()); });
    await page.click('.pestana[data-vista="analisis"]');
    await page.waitForFunction(() => !!estado.analisis);
    await calma(page);
    assert.equal(pedidos.length, 1);
    assert.equal(await page.getAttribute('.pestana[data-vista="analisis"]', 'aria-selected'), 'true');
    assert.equal(await page.locator('#vista-analisis .vacio-estado').count(), 0);
  });
});

test('when the preferences cannot be read the page starts with the factory ones, silently', async () => {
  const h = await abrirPagina({ antes: (page) => page.route('**/puente/preferencias', (ruta) => ruta.fulfill({
    status: 422, contentType: 'application/json', body: JSON.stringify({ error: 'Internal error.' }),
  })) });
  try {
    await calma(h.page);
    assert.deepEqual(await h.page.evaluate(() => estado.prefs), {
      tipo_union: 'left',
      limpieza: { espacios: true, mayusculas: false, ceros: false, decimales: false, fechas: false, numeros: false },
      filas_vista: 1000,
      csv: { separador: ',', encabezado: true, bom: true },
      tema: 'system',
      actualizar_auto: true,
      novedades: null,
    });
    assert.equal(await h.page.isHidden('#aviso'), true);
    assert.equal(await h.page.evaluate(() => estado.errores), undefined);
    assert.deepEqual(h.errores, []);
  } finally {
    await h.cerrar();
  }
});

test('the palette follows the system unless the root names a theme; the accent follows the tool', async () => {
  await conPagina({ tema: 'dark' }, async ({ page }) => {
    await calma(page);
    const mirar = () => page.evaluate(() => {
      const raiz = getComputedStyle(document.documentElement);
      const cuerpo = getComputedStyle(document.body);
      const visible = (s) => getComputedStyle(document.querySelector('#btn-logo ' + s)).display !== 'none';
      return {
        fondo: raiz.getPropertyValue('--fondo').trim(),
        acento: cuerpo.getPropertyValue('--acento').trim(),
        oscuro: visible('.solo-oscuro'),
        claro: visible('.solo-claro'),
      };
    });
    assert.deepEqual(await mirar(), { fondo: '#14181d', acento: '#9cc3ff', oscuro: true, claro: false });
    await page.evaluate(() => { document.documentElement.dataset.tema = 'light'; });
    assert.deepEqual(await mirar(), { fondo: '#f6f7f9', acento: '#2f7fd8', oscuro: false, claro: true });
    await page.click('.herramienta[data-modulo="mask"]');
    assert.equal((await mirar()).acento, '#1f9a72');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.evaluate(() => { document.documentElement.dataset.tema = 'dark'; });
    assert.deepEqual(await mirar(), { fondo: '#14181d', acento: '#8fe0c2', oscuro: true, claro: false });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.evaluate(() => aviso('Saved.'));
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#aviso')).animationName), 'none');
  });
});
