// The test host held to an address space far below the machine's memory: commands that
// arrive all at once each answer, a refusal for want of memory is our own sentence, and the
// host goes on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { iniciarHost } from './arnes.mjs';

const SIN_MEMORIA = "There isn't enough memory for this: close other files or programs and try again.";

// 50 at once: as many as the host serves at the same time (more are refused as busy).
test('under a 4 GiB address-space limit, 50 opens at once all answer and a small file opens after', async () => {
  const filas = ['id,nombre,valor', ...Array.from({ length: 1000 }, (_, i) => `${i},n${i},${i * 3}`)].join('\n') + '\n';
  const h = await iniciarHost({ archivos: { 'mil.csv': filas, 'dos.csv': 'a,b\n1,2\n' }, espacio: 4 * 2 ** 30 });
  try {
    const respuestas = await Promise.all(
      Array.from({ length: 50 }, () => h.post('puente/abrir', { ruta: h.ruta('mil.csv') })));
    for (const r of respuestas) {
      if (r.estado === 200) assert.equal(r.valor.filas, 1000);
      else assert.deepEqual(r, { estado: 422, valor: { error: SIN_MEMORIA } });
    }
    const abierto = await h.post('puente/abrir', { ruta: h.ruta('dos.csv') });
    assert.equal(abierto.estado, 200, JSON.stringify(abierto.valor));
    const vista = await h.post('puente/vista', { id: abierto.valor.id });
    assert.equal(vista.estado, 200, JSON.stringify(vista.valor));
    assert.deepEqual(vista.valor.filas, [['1', '2']]);
    assert.equal(h.hijo.exitCode, null);
    assert.equal(h.hijo.signalCode, null);
  } finally {
    const fin = await h.detener();
    assert.deepEqual([fin.codigo, fin.senal], [0, null], fin.stderr);
  }
});
