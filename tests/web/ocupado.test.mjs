// The busy mark of the page lasts while any wrapped action runs, not only until the first
// of two overlapping ones ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sesion } from './arnes.mjs';

test('two overlapping actions: the page stays busy until the last one ends', async () => {
  const s = await sesion();
  try {
    const pagina = s.pagina;
    await pagina.waitForFunction(() => document.documentElement.dataset.arranque === 'listo');
    const marcas = await pagina.evaluate(async () => {
      const ocupada = () => document.body.classList.contains('ocupado');
      const soltar = [];
      const tarea = (valor) => ocupado(() => new Promise((r) => { soltar.push(() => r(valor)); }));
      const primera = tarea(1);
      const segunda = tarea(2);
      const vistas = [ocupada()];
      soltar[0]();
      vistas.push(await primera, ocupada());
      soltar[1]();
      vistas.push(await segunda, ocupada());
      return vistas;
    });
    assert.deepEqual(marcas, [true, 1, true, 2, false]);
  } finally {
    await s.cerrar();
  }
});
