// The Preview table as a reader, a selection and the eye meet it: a table in the
// accessibility tree, rows of tab-separated cells when copied, columns that line up at the
// widths a plain table gives, the header and row numbers held in place, all rows reachable.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { carpetaTemporal, escribir, conPagina, calma } from './apoyo_pagina.mjs';

const filasDibujadas = (page, n) => page.waitForFunction((k) => document.querySelectorAll('#vista-tabla tbody tr').length === k, n);

test('the preview is a table of rows, column headers and cells to a screen reader', async () => {
  const dir = carpetaTemporal();
  const f = escribir(dir, 'people.csv', 'name,city\nAna,Lima\nBo,\n');
  await conPagina({ archivos: [f] }, async ({ page }) => {
    await filasDibujadas(page, 2);
    await calma(page);
    assert.equal(await page.locator('#vista-tabla table').ariaSnapshot(), [
      '- table:',
      '  - rowgroup:',
      '    - row "# name city":',
      '      - columnheader "#"',
      '      - columnheader "name"',
      '      - columnheader "city"',
      '  - rowgroup:',
      '    - row "1 Ana Lima":',
      '      - cell "1"',
      '      - cell "Ana"',
      '      - cell "Lima"',
      '    - row "2 Bo —":',
      '      - cell "2"',
      '      - cell "Bo"',
      '      - cell "—"',
    ].join('\n'));
  });
});

test('a selection of preview rows copies as rows of tab-separated cells', async () => {
  const dir = carpetaTemporal();
  const f = escribir(dir, 'codes.csv', 'code,label,note\nA1,first,x\nB2,second,\nC3,third,z\nD4,fourth,w\n');
  await conPagina({ archivos: [f] }, async ({ page, base }) => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
    await filasDibujadas(page, 4);
    await calma(page);
    const copiar = (desde, hasta) => page.evaluate(async ([a, b]) => {
      const filas = document.querySelectorAll('#vista-tabla tbody tr');
      const r = document.createRange();
      if (a.celda === undefined) r.setStartBefore(filas[a.fila]);
      else r.setStart(filas[a.fila].cells[a.celda].firstChild, a.desde);
      if (b.celda === undefined) r.setEndAfter(filas[b.fila]);
      else r.setEnd(filas[b.fila].cells[b.celda].firstChild, b.hasta);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
      await navigator.clipboard.writeText('');
      document.execCommand('copy');
      return navigator.clipboard.readText();
    }, [desde, hasta]);
    // whole rows, with the row number and the null cell as shown
    assert.equal(await copiar({ fila: 1 }, { fila: 2 }), '2\tB2\tsecond\t—\n3\tC3\tthird\tz\n');
    // from inside one cell to inside a cell of a later row: the selected part of each row
    assert.equal(await copiar({ fila: 0, celda: 2, desde: 2 }, { fila: 1, celda: 2, hasta: 3 }), 'rst\tx\n2\tB2\tsec');
  });
});

test('body cells line up under their headers, at the widths a plain table gives them', async () => {
  const dir = carpetaTemporal();
  let texto = 'id,short,long text,spaced,wide,"A header longer than its values"\n';
  for (let i = 1; i <= 40; i++) {
    texto += `${i},s${i % 7},"${'word '.repeat(i * 3)}end","  a   b  ",ñandú漢字${'é'.repeat(i % 9)},${i % 3 ? 'q' : ''}\n`;
  }
  const f = escribir(dir, 'mixed.csv', texto);
  for (const tema of ['light', 'dark']) {
    await conPagina({ archivos: [f], tema }, async ({ page }) => {
      await filasDibujadas(page, 40);
      await calma(page);
      const r = await page.evaluate(() => {
        const tabla = document.querySelector('#vista-tabla table');
        const bordes = (tr) => [...tr.cells].map((c) => { const b = c.getBoundingClientRect(); return [b.left, b.right]; });
        const cabeza = bordes(tabla.tHead.rows[0]);
        const filas = [...tabla.tBodies[0].rows].slice(0, 12).map(bordes);
        // the same cells as a plain table of the same styles
        const caja = document.createElement('div');
        caja.className = 'vista';
        caja.style.cssText = 'position: absolute; left: 0; top: 0; width: 4000px; height: 200px';
        const plana = tabla.cloneNode(true);
        plana.removeAttribute('class');
        plana.removeAttribute('style');
        caja.append(plana);
        document.body.append(caja);
        const planos = [...plana.tHead.rows[0].cells].map((c) => c.getBoundingClientRect().width);
        caja.remove();
        return { cabeza, filas, anchos: cabeza.map(([a, b]) => b - a), planos };
      });
      for (const fila of r.filas) assert.deepEqual(fila, r.cabeza);
      assert.equal(r.anchos.length, 7);
      r.anchos.forEach((w, i) => assert.ok(w >= r.planos[i] && w < r.planos[i] + 1, `column ${i}: ${w} against ${r.planos[i]}`));
      assert.equal(r.anchos[3], 320);
    });
  }
});

test('the header row and the row numbers stay put while the preview scrolls', async () => {
  const dir = carpetaTemporal();
  const columnas = Array.from({ length: 30 }, (_, i) => 'column_' + i);
  let texto = columnas.join(',') + '\n';
  for (let i = 0; i < 200; i++) texto += columnas.map((c) => c + '_value_' + i).join(',') + '\n';
  const f = escribir(dir, 'wide.csv', texto);
  await conPagina({ archivos: [f] }, async ({ page }) => {
    await filasDibujadas(page, 200);
    await calma(page);
    await page.evaluate(() => {
      const c = document.querySelector('#vista-tabla');
      c.scrollLeft = 600;
      c.scrollTop = 1500;
    });
    await page.waitForFunction(() => {
      const c = document.querySelector('#vista-tabla');
      return c.scrollLeft === 600 && c.scrollTop === 1500;
    });
    const r = await page.evaluate(() => {
      const c = document.querySelector('#vista-tabla');
      const caja = c.getBoundingClientRect();
      const fila = [...c.querySelectorAll('tbody tr')].find((tr) => tr.getBoundingClientRect().top > caja.top + 40);
      const en = (x, y) => document.elementFromPoint(x, y);
      const numero = fila.cells[0].getBoundingClientRect();
      return {
        caja: [caja.left, caja.top],
        esquina: c.querySelector('thead th.n').getBoundingClientRect().toJSON(),
        numero: [numero.left, numero.width],
        cabecera: c.querySelector('thead th:nth-child(5)').getBoundingClientRect().top,
        // what is drawn at the left edge and at the top edge is the row number and the header
        alBorde: en(caja.left + 5, numero.top + 5) === fila.cells[0],
        arriba: en(caja.left + 300, caja.top + 5).tagName,
      };
    });
    assert.deepEqual([r.esquina.left, r.esquina.top], r.caja);
    assert.equal(r.numero[0], r.caja[0]);
    assert.equal(r.cabecera, r.caja[1]);
    assert.equal(r.alBorde, true);
    assert.equal(r.arriba, 'TH');
  });
});

test('with 5,000 preview rows the last row is reached by scrolling and drawn', async () => {
  const dir = carpetaTemporal();
  let texto = 'n,name,value\n';
  for (let i = 1; i <= 6000; i++) texto += `${i},name ${i},${i * 7}\n`;
  const f = escribir(dir, 'many.csv', texto);
  await conPagina({ archivos: [f] }, async ({ page, llamar }) => {
    await filasDibujadas(page, 1000);
    await calma(page);
    await llamar('guardar_preferencias', { p: { ...(await llamar('preferencias')), filas_vista: 5000 } });
    await page.click('#archivos .archivo[data-id="t1"] .archivo-nombre');
    await filasDibujadas(page, 5000);
    await calma(page);
    // scrolled to the end (the end moves while rows on the way are drawn), the last row shows
    await page.waitForFunction(() => {
      const c = document.querySelector('#vista-tabla');
      c.scrollTop = c.scrollHeight;
      const ultima = c.querySelector('tbody tr:last-child');
      const caja = c.getBoundingClientRect();
      const b = ultima.getBoundingClientRect();
      return c.scrollTop + c.clientHeight >= c.scrollHeight - 1 && b.top >= caja.top && b.bottom <= caja.bottom
        && ultima.cells[1].checkVisibility({ contentVisibilityAuto: true });
    }, null, { polling: 'raf' });
    const r = await page.evaluate(() => {
      const c = document.querySelector('#vista-tabla');
      const ultima = c.querySelector('tbody tr:last-child');
      const b = ultima.cells[1].getBoundingClientRect();
      const cabeza = c.querySelector('thead th:nth-child(2)').getBoundingClientRect();
      return {
        textos: [...ultima.cells].map((td) => td.textContent),
        drawn: document.elementFromPoint(b.left + 3, b.top + b.height / 2) === ultima.cells[1],
        alineada: [b.left, b.right].join() === [cabeza.left, cabeza.right].join(),
        alto: b.height,
      };
    });
    assert.deepEqual(r.textos, ['5000', '5000', 'name 5000', '35000']);
    assert.equal(r.drawn, true);
    assert.equal(r.alineada, true);
    assert.ok(r.alto > 20, String(r.alto));
  });
});
