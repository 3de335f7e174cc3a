// Updates on the page: the check on request, the offer and its notes, a tampered package, the
// silent check without a service, the what's-new face once after an update, and an offer
// found while that face is open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { RAIZ, sesion, calma, comprobacionDeActualizacion } from './arnes.mjs';
import { servidorHttps } from './apoyo_https.mjs';

const FIRMAR = process.env.HALVENKIT_FIRMAR || path.join(RAIZ, 'build', 'halvenkit-firmar');
// The failed update calls answer 422; the page reports them itself.
const ESPERADOS = [/\/servicio$/];
const PLATAFORMA = 'linux-' + ({ x64: 'x86_64', arm64: 'aarch64' }[process.arch] || process.arch);

function firmar(args) {
  const r = spawnSync(FIRMAR, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`halvenkit-firmar ${args[0]}: ${r.stderr}`);
  return r.stdout;
}

// A signing key and a signed package of a tiny install tree, made with the signing command.
function publicacion(version, url, notas) {
  const carpeta = mkdtempSync(path.join(tmpdir(), 'hk-publicar-'));
  const clave = path.join(carpeta, 'secreta.key');
  const publica = firmar(['clave', clave]).trim();
  mkdirSync(path.join(carpeta, 'arbol', 'bin'), { recursive: true });
  writeFileSync(path.join(carpeta, 'arbol', 'bin', 'halvenkit'), `program ${version}\n`);
  chmodSync(path.join(carpeta, 'arbol', 'bin', 'halvenkit'), 0o755);
  const zip = path.join(carpeta, 'paquete.zip');
  firmar(['paquete', path.join(carpeta, 'arbol'), zip]);
  writeFileSync(path.join(carpeta, 'notas.md'), notas);
  const manifiesto = JSON.parse(firmar(['manifiesto', clave, zip, version, url, path.join(carpeta, 'notas.md'),
    '--fecha', '2026-12-20 10:00:00 +00:00']));
  const paquete = readFileSync(zip);
  rmSync(carpeta, { recursive: true, force: true });
  return { publica, manifiesto, paquete };
}

// A session whose preferences are saved before the page loads; `s.comprobacion` resolves once
// the page's first update check has been answered.
async function conActualizaciones({ prefs = { actualizar_auto: false }, entorno = {}, preparar } = {}, fn) {
  const srv = await servidorHttps();
  if (preparar) preparar(srv);
  const s = await sesion({
    abrir: false,
    erroresEsperados: ESPERADOS,
    entorno: { HALVENKIT_ACTUALIZACIONES: srv.base + '/quillmesh/latest.json', HALVENKIT_CA: srv.ca, ...entorno },
  });
  try {
    const r = await s.host.post('puente/guardar_preferencias', { p: prefs });
    assert.equal(r.estado, 200);
    s.comprobacion = new Promise((listo) => {
      s.pagina.on('response', (respuesta) => { if (comprobacionDeActualizacion(respuesta)) listo(); });
    });
    await s.pagina.goto(s.host.base);
    await s.pagina.waitForFunction(() => typeof buscarActualizaciones === 'function');
    await fn(s, srv);
  } finally {
    try {
      await s.cerrar();
    } finally {
      await srv.cerrar();
    }
  }
}

function manifiesto(version, notas = '', fecha = '') {
  return { version, fecha, notas, paquetes: { [PLATAFORMA]: { url: 'https://127.0.0.1:9/p.zip', tamano: 10, firma: 'x' } } };
}

test('a check on request when up to date names the running version', async () => {
  await conActualizaciones({ preparar: (srv) => srv.responder('/quillmesh/latest.json', 200, manifiesto('0.3.10')) },
    async ({ pagina }) => {
      assert.equal(await pagina.evaluate(() => buscarActualizaciones({ silencioso: false })), undefined);
      await pagina.waitForFunction(() => !$('#aviso').hidden);
      assert.equal(await pagina.textContent('#aviso'), 'You have the latest version (0.3.10).');
      // The same from the Settings dialog's button.
      await pagina.evaluate(() => { $('#aviso').hidden = true; });
      await pagina.click('#btn-preferencias');
      await pagina.waitForFunction(() => $('#dlg-preferencias').open);
      await pagina.click('#pref-buscar');
      await pagina.waitForFunction(() => !$('#aviso').hidden);
      assert.equal(await pagina.textContent('#aviso'), 'You have the latest version (0.3.10).');
      assert.equal(await pagina.getAttribute('#aviso', 'class'), 'aviso');
      assert.equal(await pagina.evaluate(() => $('#dlg-actualizar').open), false);
    });
});

test('an offer shows its notes with their markup as text, its date, and the install button', async () => {
  const notas = '# New <b>bold</b>\n- <script>window.malo = 1</script>\n  * a & b\n\n-x\nplain <i>line</i>\n###';
  await conActualizaciones({
    preparar: (srv) => srv.responder('/quillmesh/latest.json', 200, manifiesto('0.3.11', notas, '2026-12-20 10:00:00 +00:00')),
  }, async ({ pagina }) => {
    const oferta = await pagina.evaluate(() => buscarActualizaciones());
    assert.equal(oferta.version, '0.3.11');
    await pagina.waitForFunction(() => $('#dlg-actualizar').open);
    assert.equal(await pagina.textContent('#act-titulo'), 'Halvenkit Data 0.3.11 is available');
    assert.equal(await pagina.textContent('#act-sub'), 'You have version 0.3.10 · released December 20, 2026');
    assert.equal(await pagina.innerHTML('#act-notas'),
      '<h4>New &lt;b&gt;bold&lt;/b&gt;</h4><ul><li>&lt;script&gt;window.malo = 1&lt;/script&gt;</li>' +
      '<li>a &amp; b</li></ul><p>-x</p><p>plain &lt;i&gt;line&lt;/i&gt;</p><h4></h4>');
    assert.equal(await pagina.evaluate(() => $('#act-notas').querySelectorAll('b, i, script').length), 0);
    assert.equal(await pagina.evaluate(() => window.malo), undefined);
    assert.equal(await pagina.isVisible('#act-instalar'), true);
    assert.equal(await pagina.isVisible('#act-progreso'), false);
    assert.equal(await pagina.textContent('#act-luego'), 'Later');
    await pagina.click('#act-luego');
    assert.equal(await pagina.evaluate(() => $('#dlg-actualizar').open), false);
  });
});

test('a tampered package is refused with the red notice; the buttons come back and the notes stay saved', async () => {
  // The address is not signed: the manifest is pointed at the test server below.
  const pub = publicacion('0.3.11', 'https://127.0.0.1:9/p.zip', '- Faster');
  await conActualizaciones({
    entorno: { HALVENKIT_CLAVE: pub.publica },
    preparar: (srv) => {
      const alterado = Buffer.from(pub.paquete);
      alterado[Math.floor(alterado.length / 2)] ^= 0x20;
      const m = structuredClone(pub.manifiesto);
      m.paquetes[PLATAFORMA].url = srv.base + '/p.zip';
      srv.responder('/quillmesh/latest.json', 200, m);
      srv.responder('/p.zip', 200, alterado, 'application/zip');
    },
  }, async ({ pagina }) => {
    await pagina.evaluate(() => buscarActualizaciones());
    await pagina.waitForFunction(() => $('#dlg-actualizar').open);
    await pagina.click('#act-instalar');
    await pagina.waitForFunction(() => !$('#aviso').hidden && $('#aviso').classList.contains('error'));
    assert.equal(await pagina.textContent('#aviso'),
      'The update couldn’t be installed: The update package\'s signature is not valid.');
    assert.equal(await pagina.isEnabled('#act-instalar'), true);
    assert.equal(await pagina.isEnabled('#act-luego'), true);
    assert.equal(await pagina.isVisible('#act-progreso'), true);
    // The download was complete before the check: the bar is full.
    assert.equal(await pagina.evaluate(() => $('#act-progreso i').style.width), '100%');
    const prefs = await pagina.evaluate(() => llamar('preferencias'));
    assert.deepEqual(prefs.novedades, { version: '0.3.11', notas: '- Faster' });
    assert.equal(await pagina.evaluate(() => $('#dlg-actualizar').open), true);
  });
});

test('a silent check with no service shows nothing, at start-up and by hand', async () => {
  await conActualizaciones({
    prefs: { actualizar_auto: true },
    entorno: { HALVENKIT_ACTUALIZACIONES: 'https://127.0.0.1:9/quillmesh/latest.json', HALVENKIT_RETRASO_ACTUALIZACION: '0' },
  }, async ({ pagina, comprobacion }) => {
    // The start-up's own silent check, told to run at once.
    await comprobacion;
    await calma(pagina);
    assert.equal(await pagina.evaluate(() => buscarActualizaciones({ silencioso: true })), undefined);
    assert.equal(await pagina.isVisible('#aviso'), false);
    assert.equal(await pagina.evaluate(() => estado.errores), undefined);
    assert.equal(await pagina.evaluate(() => $('#dlg-actualizar').open), false);
    // Not silent, the same failure is reported.
    await pagina.evaluate(() => buscarActualizaciones());
    await pagina.waitForFunction(() => !$('#aviso').hidden);
    assert.equal(await pagina.textContent('#aviso'),
      'Couldn’t check for updates. Check your internet connection and try again.');
  });
});

test('what is new shows once after an update, then is cleared; older notes are dropped, newer kept', async () => {
  const casos = [
    { guardada: '0.3.10', mostrada: true, queda: null },
    { guardada: '0.3.9', mostrada: false, queda: null },
    { guardada: '0.3.11', mostrada: false, queda: { version: '0.3.11', notas: 'n' } },
  ];
  for (const c of casos) {
    const novedades = { version: c.guardada, notas: c.guardada === '0.3.10' ? '# Hello\n- one' : 'n' };
    await conActualizaciones({ prefs: { actualizar_auto: false, novedades } }, async ({ pagina }) => {
      await calma(pagina);
      assert.equal(await pagina.evaluate(() => $('#dlg-actualizar').open), c.mostrada, c.guardada);
      if (c.mostrada) {
        assert.equal(await pagina.textContent('#act-titulo'), 'What’s new in Halvenkit Data 0.3.10');
        assert.equal(await pagina.textContent('#act-sub'), 'Halvenkit Data was updated.');
        assert.equal(await pagina.innerHTML('#act-notas'), '<h4>Hello</h4><ul><li>one</li></ul>');
        assert.equal(await pagina.isVisible('#act-instalar'), false);
        assert.equal(await pagina.textContent('#act-luego'), 'Close');
        await pagina.click('#act-luego');
      }
      await pagina.waitForFunction((q) => JSON.stringify(estado.prefs.novedades) === JSON.stringify(q), c.queda);
      assert.deepEqual((await pagina.evaluate(() => llamar('preferencias'))).novedades, c.queda, c.guardada);
      // The next start shows nothing.
      await pagina.reload();
      await calma(pagina);
      assert.equal(await pagina.evaluate(() => $('#dlg-actualizar').open), false, c.guardada);
    });
  }
});

test('an offer found while what is new is open waits until it closes; the dialog is never opened twice', async () => {
  await conActualizaciones({
    prefs: { actualizar_auto: false, novedades: { version: '0.3.10', notas: 'old notes' } },
    preparar: (srv) => srv.responder('/quillmesh/latest.json', 200, manifiesto('0.3.11', 'new notes')),
  }, async ({ pagina }) => {
    await pagina.waitForFunction(() => $('#dlg-actualizar').open);
    const oferta = await pagina.evaluate(() => buscarActualizaciones({ silencioso: true }));
    assert.equal(oferta.version, '0.3.11');
    await pagina.evaluate(() => buscarActualizaciones({ silencioso: true }));
    assert.equal(await pagina.textContent('#act-titulo'), 'What’s new in Halvenkit Data 0.3.10');
    assert.equal(await pagina.textContent('#act-notas'), 'old notes');
    await pagina.click('#act-luego');
    await pagina.waitForFunction(() => $('#dlg-actualizar').open);
    assert.equal(await pagina.textContent('#act-titulo'), 'Halvenkit Data 0.3.11 is available');
    assert.equal(await pagina.textContent('#act-notas'), 'new notes');
    assert.equal(await pagina.isVisible('#act-instalar'), true);
    assert.equal(await pagina.textContent('#act-luego'), 'Later');
    await pagina.click('#act-luego');
    await calma(pagina);
    assert.equal(await pagina.evaluate(() => $('#dlg-actualizar').open), false);
  });
});

test('notes and dates: empty notes read "Improvements and fixes.", two bullet runs make two lists, odd dates are left out', async () => {
  await conActualizaciones({}, async ({ pagina }) => {
    const r = await pagina.evaluate(() => ({
      vacias: [notasHtml(), notasHtml(''), notasHtml('  \n\t\n ')],
      listas: notasHtml('- a\n\n* b\n  - c\ntext'),
      fechas: [publicada('2026-12-20T10:00:00'), publicada('2026-12-20 10:00:00 +00:00:00'), publicada('soon'),
        publicada(''), publicada(undefined)],
    }));
    assert.deepEqual(r.vacias, ['', '', '']);
    assert.equal(r.listas, '<ul><li>a</li></ul><ul><li>b</li><li>c</li></ul><p>text</p>');
    assert.deepEqual(r.fechas, [' · released December 20, 2026', ' · released December 20, 2026', '', '', '']);
    await pagina.evaluate(() => mostrarOferta({ version: '0.4.0', version_actual: '0.3.10', fecha: 'soon', notas: ' \n' }));
    assert.equal(await pagina.textContent('#act-sub'), 'You have version 0.3.10');
    assert.equal(await pagina.innerHTML('#act-notas'), '<p>Improvements and fixes.</p>');
  });
});
