// The test host itself: its address, its prefix, its endpoints and how it stops.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { iniciarHost, sesion } from './arnes.mjs';

// A raw request, so that the Host and Origin headers can be chosen.
function pedir(url, { metodo = 'GET', cabeceras = {}, cuerpo } = {}) {
  return new Promise((resolve, reject) => {
    const u = new URL(url);
    const r = http.request({ host: u.hostname, port: u.port, path: u.pathname, method: metodo, headers: cabeceras }, (res) => {
      let datos = '';
      res.on('data', (d) => { datos += d; });
      res.on('end', () => resolve({ estado: res.statusCode, cabeceras: res.headers, cuerpo: datos }));
    });
    r.on('error', reject);
    if (cuerpo !== undefined) r.write(cuerpo);
    r.end();
  });
}

test('prints one base URL on 127.0.0.1 with a random prefix of at least 128 bits', async () => {
  const a = await iniciarHost();
  const b = await iniciarHost();
  try {
    for (const h of [a, b]) assert.match(h.base, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/$/);
    assert.notEqual(new URL(a.base).pathname, new URL(b.base).pathname);
    const r = await pedir(a.base);
    assert.equal(r.estado, 200);
    assert.match(r.cabeceras['content-type'], /^text\/html/);
  } finally {
    await a.detener();
    await b.detener();
  }
});

test('answers 404 outside its prefix and for files it does not have', async () => {
  const h = await iniciarHost();
  try {
    const { origen, base } = h;
    const otro = origen + '/' + '0'.repeat(32) + '/';
    for (const url of [origen + '/', origen + '/index.html', otro, otro + 'index.html', base.slice(0, -1),
      base + 'no-existe.html', base + '../index.html', base + 'puente/eventos/x']) {
      assert.equal((await pedir(url)).estado, 404, url);
    }
    assert.equal((await pedir(otro + 'puente/archivos_iniciales', { metodo: 'POST', cuerpo: '{}' })).estado, 404);
    assert.equal((await pedir(base + 'app.js')).estado, 200);
  } finally {
    await h.detener();
  }
});

test('refuses requests for another host name or from another origin', async () => {
  const h = await iniciarHost();
  try {
    const url = h.base + 'puente/archivos_iniciales';
    const bien = await pedir(url, { metodo: 'POST', cuerpo: '{}', cabeceras: { Origin: h.origen } });
    assert.equal(bien.estado, 200);
    assert.equal(bien.cuerpo, '[]');
    const ajeno = await pedir(url, { metodo: 'POST', cuerpo: '{}', cabeceras: { Origin: 'http://example.com' } });
    assert.equal(ajeno.estado, 404);
    const nombre = await pedir(url, { metodo: 'POST', cuerpo: '{}', cabeceras: { Host: 'ataque.example:' + new URL(h.base).port } });
    assert.equal(nombre.estado, 404);
  } finally {
    await h.detener();
  }
});

test('commands answer 200 with the value or 422 with the error text', async () => {
  const h = await iniciarHost({ archivos: { 'ventas.csv': 'id,total\n1,10\n2,20\n' }, argumentos: ['ventas.csv', '-x', ''] });
  try {
    assert.deepEqual(await h.post('puente/archivos_iniciales', {}), { estado: 200, valor: [h.ruta('ventas.csv'), ''] });
    const t = await h.post('puente/abrir', { ruta: h.ruta('ventas.csv'), hoja: null });
    assert.equal(t.estado, 200);
    assert.equal(t.valor.id, 't1');
    assert.equal(t.valor.filas, 2);
    assert.deepEqual(await h.post('puente/cerrar', { id: 't7' }), { estado: 422, valor: { error: 'No open file with id t7.' } });
    assert.deepEqual(await h.post('puente/Abrir', {}), { estado: 422, valor: { error: 'unknown command "Abrir"' } });
    assert.deepEqual(await h.post('servicio', { servicio: 'version' }), { estado: 200, valor: '0.3.10' });
  } finally {
    await h.detener();
  }
});

test('scripted dialogs answer in order, and a dialog with nothing queued fails', async () => {
  const h = await iniciarHost();
  try {
    const pedido = { servicio: 'abrir', filtros: [{ nombre: 'Data', extensiones: ['csv'] }], multiple: true };
    assert.deepEqual(await h.post('servicio', pedido), { estado: 422, valor: { error: 'no scripted answer for dialog abrir' } });
    await h.encolarDialogo('abrir', ['/a.csv', '/b.csv']);
    await h.encolarDialogo('abrir', []);
    await h.encolarDialogo('guardar', null);
    await h.encolarDialogo('carpeta', '/tmp');
    await h.encolarDialogo('preguntar', false);
    assert.deepEqual((await h.post('servicio', pedido)).valor, ['/a.csv', '/b.csv']);
    assert.deepEqual((await h.post('servicio', pedido)).valor, []);
    assert.equal((await h.post('servicio', { servicio: 'guardar', nombre: 'x.csv', filtros: [] })).valor, null);
    assert.equal((await h.post('servicio', { servicio: 'carpeta' })).valor, '/tmp');
    const q = { servicio: 'preguntar', mensaje: 'Sure?', aceptar: 'Yes', cancelar: 'No' };
    assert.equal((await h.post('servicio', q)).valor, false);
    assert.deepEqual(await h.post('servicio', q), { estado: 422, valor: { error: 'no scripted answer for dialog preguntar' } });
    assert.equal((await h.post('prueba/dialogo', { abrir: 'x' })).estado, 422);
    assert.equal((await h.post('prueba/dialogo', { borrar: true })).estado, 422);
    // A path holding a NUL character is no answer of a dialog nor a dropped file.
    const nul = "a path can't hold a NUL character";
    for (const [kind, answer] of [['abrir', ['/a.csv', '/n\u0000.csv']], ['guardar', '/n\u0000.csv'], ['carpeta', '/t\u0000']]) {
      assert.deepEqual(await h.post('prueba/dialogo', { [kind]: answer }),
        { estado: 422, valor: { error: `wrong answer for dialog ${kind}: ${nul}` } });
    }
    assert.deepEqual(await h.post('prueba/soltar', { tipo: 'drop', rutas: ['/n\u0000.csv'] }),
      { estado: 422, valor: { error: `invalid rutas: ${nul}` } });
  } finally {
    await h.detener();
  }
});

test('stops at the end of its standard input and on SIGTERM', async () => {
  const a = await iniciarHost();
  a.hijo.stdin.end();
  assert.deepEqual(await a.terminado.then((f) => f.codigo), 0);
  await a.detener();
  const b = await iniciarHost();
  b.hijo.kill('SIGTERM');
  assert.equal((await b.terminado).codigo, 0);
  await b.detener();
});

test('the delay before the page\'s automatic update check is the one the host was given, 3000 by default', async () => {
  for (const [valor, retraso] of [[undefined, 3000], ['0', 0], ['250', 250]]) {
    const h = await iniciarHost({ entorno: valor === undefined ? {} : { HALVENKIT_RETRASO_ACTUALIZACION: valor } });
    try {
      assert.deepEqual(await h.post('servicio', { servicio: 'retraso_actualizacion' }), { estado: 200, valor: retraso }, valor);
    } finally {
      await h.detener();
    }
  }
  for (const valor of ['soon', '-1', '2.5', ' 7']) {
    await assert.rejects(iniciarHost({ entorno: { HALVENKIT_RETRASO_ACTUALIZACION: valor } }),
      /ended \(101\) before its address: HALVENKIT_RETRASO_ACTUALIZACION is not a whole number of milliseconds/);
  }
});

test('a start-up without a per-user folder ends with status 101', async () => {
  const h = iniciarHost({ entorno: { XDG_CONFIG_HOME: '', HOME: '' } });
  await assert.rejects(h, /halvenkit-web ended \(101\) before its address: could not open Halvenkit Data/);
});

test('the page loads without errors and receives drops as the window sends them', async () => {
  const s = await sesion();
  try {
    await s.pagina.evaluate(() => {
      window.__soltados = [];
      const original = window.hkEvento;
      window.hkEvento = (nombre, datos) => { window.__soltados.push([nombre, datos]); return original(nombre, datos); };
    });
    await s.host.soltar('enter', []);
    await s.host.soltar('leave', []);
    await s.pagina.waitForFunction(() => window.__soltados.length === 2);
    assert.deepEqual(await s.pagina.evaluate(() => window.__soltados), [
      ['arrastre', { tipo: 'enter', rutas: [] }],
      ['arrastre', { tipo: 'leave', rutas: [] }],
    ]);
  } finally {
    await s.cerrar();
  }
});

test('a command that answers from a task (the support ticket) still answers its request', async () => {
  const h = await iniciarHost({ entorno: { HALVENKIT_SOPORTE: 'https://127.0.0.1:9' } });
  try {
    const r = await h.post('puente/enviar_ticket', { ticket: { asunto: 'x' } });
    assert.equal(r.estado, 422);
    assert.match(r.valor.error, /^Couldn’t reach Corvessa Support/);
  } finally {
    await h.detener();
  }
});
