// The page's security policy, shown in a real browser: no request leaves for another origin,
// nothing replaces the page, and the commands keep working.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { sesion } from './arnes.mjs';

// A server on another origin that counts the requests it gets.
async function servidorAjeno() {
  const pedidos = [];
  const s = http.createServer((req, res) => {
    pedidos.push(req.method + ' ' + req.url);
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.end('<p>ajeno</p>');
  });
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  return { pedidos, url: `http://127.0.0.1:${s.address().port}/`, cerrar: () => new Promise((r) => s.close(r)) };
}

const CSP = /Content Security Policy/;

// Notes every refusal of the policy on the page, by the directive that refused it.
async function anotarRefusos(pagina) {
  await pagina.evaluate(() => {
    window.refusos = [];
    document.addEventListener('securitypolicyviolation', (e) => { window.refusos.push(e.effectiveDirective); });
  });
}

// Waits until the policy has refused each of `directivas` (one entry a refusal).
async function esperarRefusos(pagina, directivas) {
  await pagina.waitForFunction((esperadas) => {
    const vistas = [...window.refusos];
    return esperadas.every((d) => {
      const i = vistas.indexOf(d);
      if (i < 0) return false;
      vistas.splice(i, 1);
      return true;
    });
  }, directivas);
}

test('the document carries the security policy with the script hash and its own origin for commands', async () => {
  const s = await sesion({ abrir: false });
  try {
    const r = await s.pagina.goto(s.host.base);
    const p = r.headers()['content-security-policy'];
    assert.match(p, /^default-src 'self'; script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src http:\/\/127\.0\.0\.1:\d+; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'$/);
    assert.ok(p.includes('connect-src ' + s.host.origen + ';'));
  } finally {
    await s.cerrar();
  }
});

test('a fetch to another origin is blocked while commands still work', async () => {
  const ajeno = await servidorAjeno();
  const s = await sesion({ erroresEsperados: [CSP] });
  try {
    const r = await s.pagina.evaluate(async (url) => {
      try {
        await fetch(url);
        return 'reached';
      } catch (e) {
        return 'blocked';
      }
    }, ajeno.url);
    assert.equal(r, 'blocked');
    assert.deepEqual(await s.pagina.evaluate(() => llamar('archivos_iniciales')), []);
    assert.deepEqual(ajeno.pedidos, []);
    assert.ok(s.vigia.vistos.some((t) => CSP.test(t)));
  } finally {
    await s.cerrar();
    await ajeno.cerrar();
  }
});

test('frames, forms, inline scripts and images of another origin are refused', async () => {
  const ajeno = await servidorAjeno();
  const s = await sesion({ erroresEsperados: [CSP] });
  try {
    await anotarRefusos(s.pagina);
    await s.pagina.evaluate((url) => {
      const marco = document.createElement('iframe');
      marco.src = url + 'marco';
      document.body.append(marco);
      const img = document.createElement('img');
      img.src = url + 'imagen.png';
      document.body.append(img);
      const guion = document.createElement('script');
      guion.textContent = 'window.__enLinea = true;';
      document.body.append(guion);
    }, ajeno.url);
    // A form sent to another origin would replace the page: the policy stops it.
    const direccion = s.pagina.url();
    await s.pagina.evaluate((url) => {
      const f = document.createElement('form');
      f.method = 'POST';
      f.action = url + 'formulario';
      document.body.append(f);
      f.submit();
    }, ajeno.url);
    await esperarRefusos(s.pagina, ['frame-src', 'img-src', 'script-src-elem', 'form-action']);
    assert.equal(s.pagina.url(), direccion);
    assert.equal(await s.pagina.evaluate(() => window.__enLinea === true), false);
    assert.deepEqual(ajeno.pedidos, []);
  } finally {
    await s.cerrar();
    await ajeno.cerrar();
  }
});

test('an EventSource or a beacon to another origin reaches nothing', async () => {
  const ajeno = await servidorAjeno();
  const s = await sesion({ erroresEsperados: [CSP] });
  try {
    await anotarRefusos(s.pagina);
    await s.pagina.evaluate((url) => {
      try { new EventSource(url + 'eventos'); } catch { /* refused */ }
      try { navigator.sendBeacon(url + 'baliza', 'x'); } catch { /* refused */ }
      new WebSocket(url.replace('http', 'ws') + 'ws').onerror = () => {};
    }, ajeno.url);
    await esperarRefusos(s.pagina, ['connect-src', 'connect-src', 'connect-src']);
    assert.deepEqual(ajeno.pedidos, []);
  } finally {
    await s.cerrar();
    await ajeno.cerrar();
  }
});
