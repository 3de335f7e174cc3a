// What slow and greedy clients may hold of the test host: clients that send their headers a
// byte at a time, idle event streams and an event stream that is never read must not keep
// the host from answering, nor make it keep every event.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { iniciarHost } from './arnes.mjs';

// A command, answered within `ms` or failed.
async function comando(h, nombre, ms) {
  const r = await fetch(h.base + 'puente/' + nombre, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}', signal: AbortSignal.timeout(ms),
  });
  await r.text();
  return r.status;
}

// Opens the event stream: {estado, cerrar(), datos()} once the answer's head has come.
async function abrirEventos(h) {
  const u = new URL(h.base + 'puente/eventos');
  const req = http.get({ host: u.hostname, port: u.port, path: u.pathname, agent: false });
  req.on('error', () => {});
  const [res] = await once(req, 'response');
  res.on('error', () => {});
  res.resume();
  return { estado: res.statusCode, res, cerrar: () => req.destroy() };
}

function memoria(pid) {
  const linea = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return Number(linea.match(/\d+/)[0]) * 1024;
}

// Resolves when `promesa` does, fails after `ms`.
function aTiempo(promesa, ms, que) {
  let t;
  const tarde = new Promise((_, rechazar) => { t = setTimeout(() => rechazar(new Error(`${que}: not within ${ms} ms`)), ms); });
  return Promise.race([promesa, tarde]).finally(() => clearTimeout(t));
}

test('clients that send their headers a byte at a time hold back no request and are let go after 5 s', async () => {
  const h = await iniciarHost();
  const lentos = [];
  const relojes = [];
  try {
    const { port, pathname } = new URL(h.base);
    const cabecera = `GET ${pathname} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Relleno: ${'a'.repeat(200)}\r\n\r\n`;
    const cerrados = [];
    for (let i = 0; i < 48; i++) {
      const s = net.connect(Number(port), '127.0.0.1');
      s.on('error', () => {});
      await once(s, 'connect');
      lentos.push(s);
      cerrados.push(once(s, 'close'));
      let enviados = 0;
      s.write(cabecera[enviados++]);
      relojes.push(setInterval(() => { if (!s.destroyed && enviados < cabecera.length) s.write(cabecera[enviados++]); }, 500));
    }
    // All 48 are still sending (their heads take two minutes): a request is answered anyway.
    assert.equal(await comando(h, 'preferencias', 3000), 200);
    // The host ends each one whose head has not come 5 s after it began.
    await aTiempo(Promise.all(cerrados), 20000, 'the slow clients were let go');
    assert.equal(await comando(h, 'preferencias', 3000), 200);
  } finally {
    relojes.forEach(clearInterval);
    lentos.forEach((s) => s.destroy());
    await h.detener();
  }
});

test('at most 8 event streams are served; idle ones hold back no command, and a closed one frees its place', async () => {
  const h = await iniciarHost();
  const flujos = [];
  try {
    for (let i = 0; i < 8; i++) {
      const f = await abrirEventos(h);
      flujos.push(f);
      assert.equal(f.estado, 200);
    }
    for (let i = 0; i < 24; i++) {
      const f = await abrirEventos(h);
      flujos.push(f);
      assert.equal(f.estado, 503);
    }
    assert.equal(await comando(h, 'preferencias', 3000), 200);
    // 300 clients that ask for the stream and go away at once hold nothing back either.
    const { port, pathname } = new URL(h.base);
    const idos = [];
    for (let i = 0; i < 300; i++) {
      const s = net.connect(Number(port), '127.0.0.1');
      s.on('error', () => {});
      idos.push(once(s, 'close'));
      s.end(`GET ${pathname}puente/eventos HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`, () => s.destroy());
    }
    await Promise.all(idos);
    assert.equal(await comando(h, 'preferencias', 3000), 200);
    // A page that goes away is noticed: its place is free again soon.
    flujos[0].cerrar();
    const fin = Date.now() + 10000;
    let f;
    do {
      f = await abrirEventos(h);
      flujos.push(f);
    } while (f.estado === 503 && Date.now() < fin && await new Promise((r) => setTimeout(r, 100, true)));
    assert.equal(f.estado, 200);
  } finally {
    flujos.forEach((f) => f.cerrar());
    await h.detener();
  }
});

test('an event stream that is never read is ended, and the host does not keep its events', async () => {
  const h = await iniciarHost();
  const { port, pathname } = new URL(h.base);
  // A client that asks for the events and then reads nothing.
  const s = net.connect(Number(port), '127.0.0.1');
  s.on('error', () => {});
  await once(s, 'connect');
  s.pause();
  s.write(`GET ${pathname}puente/eventos HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
  // And a page that reads every event.
  const lector = await abrirEventos(h);
  try {
    assert.equal(lector.estado, 200);
    const antes = memoria(h.hijo.pid);
    const ruta = '/' + 'a'.repeat(8 << 20);
    let pico = antes, tras10 = 0;
    for (let i = 1; i <= 30; i++) {
      await h.soltar('drop', [ruta]);
      pico = Math.max(pico, memoria(h.hijo.pid));
      if (i === 10) tras10 = pico;
    }
    // The events of 30 drops are 240 MiB. The host keeps a bounded number of them (and the
    // working copies of a drop's request): its memory levels off instead of growing by every
    // drop.
    assert.ok(pico - antes < 400 * 2 ** 20, `the host grew from ${antes} to ${pico} bytes`);
    assert.ok(pico - tras10 < 100 * 2 ** 20, `the host grew from ${tras10} after 10 drops to ${pico} after 30`);
    // The unread stream was ended: reading it now comes to its end.
    const fin = once(s, 'end');
    s.resume();
    await aTiempo(fin, 20000, 'the unread stream ended');
    assert.equal(await comando(h, 'preferencias', 3000), 200);
  } finally {
    s.destroy();
    lector.cerrar();
    await h.detener();
  }
});
