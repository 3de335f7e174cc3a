// Small steps shared by the tests of the join road, on top of the page's test set-up.
import assert from 'node:assert/strict';
import { calma } from './apoyo_pagina.mjs';

// Opens files through the open dialog and waits until the page is idle again.
export async function abrirArchivos(h, ...rutas) {
  const antes = await h.page.locator('#archivos li.archivo').count();
  await h.dialogo({ abrir: rutas });
  await h.page.click('#btn-abrir');
  await h.page.locator('#archivos li.archivo').nth(antes + rutas.length - 1).waitFor();
  await calma(h.page);
}

// Waits for the notice to show exactly this text, in its error form when asked.
export async function esperarAviso(page, texto, error = false) {
  try {
    await page.waitForFunction(([t, e]) => {
      const el = document.querySelector('#aviso');
      return !el.hidden && el.textContent === t && el.classList.contains('error') === e;
    }, [texto, error], { timeout: 10000 });
  } catch {
    const visto = await page.evaluate(() => {
      const el = document.querySelector('#aviso');
      return { hidden: el.hidden, texto: el.textContent, clase: el.className };
    });
    assert.fail(`notice ${JSON.stringify(visto)} instead of ${JSON.stringify(texto)}`);
  }
}

// Hides the notice, so that the next one can be waited for even when its text repeats.
export async function borrarAviso(page) {
  await page.evaluate(() => { document.querySelector('#aviso').hidden = true; });
}

// Two small CSV files whose key columns hold the same values.
export function clavesIguales(carpeta, escribir) {
  return [
    escribir(carpeta, 'pacientes.csv', 'Patient ID,Name\nP1,Ann\nP2,Bob\nP3,Cy\n'),
    escribir(carpeta, 'visitas.csv', 'patient_id,Date\nP1,2024-01-01\nP2,2024-01-02\nP3,2024-01-03\n'),
  ];
}
