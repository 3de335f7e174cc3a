// The notice stays in sight above an open dialog: whether the dialog opened before the notice
// came or after.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sesion } from './arnes.mjs';

// An update manifest nobody answers: a check on request fails with the red notice.
const SIN_SERVICIO = { HALVENKIT_ACTUALIZACIONES: 'https://127.0.0.1:9/quillmesh/latest.json' };
const FALLO_COMPROBACION = 'Couldn’t check for updates. Check your internet connection and try again.';

// Whether the point in the middle of the notice belongs to the notice: nothing covers it.
function avisoEncima(pagina) {
  return pagina.evaluate(() => {
    const el = document.querySelector('#aviso');
    const r = el.getBoundingClientRect();
    const arriba = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return r.width > 0 && r.height > 0 && el.contains(arriba);
  });
}

async function conPagina(fn) {
  const s = await sesion({ abrir: false, entorno: SIN_SERVICIO });
  try {
    const r = await s.host.post('puente/guardar_preferencias', { p: { actualizar_auto: false } });
    assert.equal(r.estado, 200);
    await s.pagina.goto(s.host.base);
    await s.pagina.waitForFunction(() => document.documentElement.dataset.arranque === 'listo');
    await fn(s.pagina);
  } finally {
    await s.cerrar();
  }
}

const casos = [
  {
    nombre: 'Settings open, then "Check for updates" fails',
    dialogo: '#dlg-preferencias',
    async hacer(pagina) {
      await pagina.click('#btn-preferencias');
      await pagina.waitForFunction(() => document.querySelector('#dlg-preferencias').open);
      await pagina.click('#pref-buscar');
    },
    texto: FALLO_COMPROBACION,
    clase: 'aviso error',
  },
  {
    nombre: 'a notice on screen, then About opens',
    dialogo: '#dlg-acerca',
    async hacer(pagina) {
      await pagina.evaluate(() => aviso('Settings saved. New joins will use them.'));
      await pagina.waitForFunction(() => !document.querySelector('#aviso').hidden);
      await pagina.click('#btn-acerca');
    },
    texto: 'Settings saved. New joins will use them.',
    clase: 'aviso',
  },
];

for (const caso of casos) {
  test(`the notice is above the dialog: ${caso.nombre}`, async () => {
    await conPagina(async (pagina) => {
      await caso.hacer(pagina);
      await pagina.waitForFunction(([dialogo, texto]) => document.querySelector(dialogo).open
        && !document.querySelector('#aviso').hidden && document.querySelector('#aviso').textContent === texto,
      [caso.dialogo, caso.texto]);
      assert.equal(await pagina.getAttribute('#aviso', 'class'), caso.clase);
      assert.equal(await pagina.getAttribute('#aviso', 'role'), 'status');
      assert.equal(await pagina.getAttribute('#aviso', 'aria-live'), 'polite');
      assert.equal(await pagina.isVisible('#aviso'), true);
      assert.equal(await avisoEncima(pagina), true);
    });
  });
}
