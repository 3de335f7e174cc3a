// The Support dialog: its checks, a ticket sent to a loopback support service over verified
// HTTPS and its confirmation, recent errors taken out of the ticket while file names are off,
// and an answer without a case number.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sesion } from './arnes.mjs';
import { servidorHttps } from './apoyo_https.mjs';

async function conSoporte(fn) {
  const srv = await servidorHttps();
  const s = await sesion({ entorno: { HALVENKIT_SOPORTE: srv.base, HALVENKIT_CA: srv.ca } });
  try {
    await s.pagina.waitForFunction(() => typeof abrirSoporte === 'function');
    await fn(s, srv);
  } finally {
    try {
      await s.cerrar();
    } finally {
      await srv.cerrar();
    }
  }
}

async function abrir(pagina) {
  await pagina.click('#btn-soporte');
  await pagina.waitForFunction(() => $('#dlg-soporte').open && $('#sop-info').textContent !== '');
}

async function rellenar(pagina, campos) {
  for (const [id, valor] of Object.entries(campos)) await pagina.fill('#' + id, valor);
}

async function esperarAviso(pagina, texto) {
  await pagina.waitForFunction((t) => !$('#aviso').hidden && $('#aviso').textContent === t, texto);
  return pagina.evaluate(() => $('#aviso').className);
}

const tickets = (srv) => srv.pedidos.filter((p) => p.ruta === '/soporte').map((p) => JSON.parse(p.cuerpo));

test('the form checks: nine characters refused, ten accepted; a@b.c refused, a@b.co accepted; the ticket and its confirmation', async () => {
  await conSoporte(async ({ pagina }, srv) => {
    srv.responder('/soporte', 201, { numero: 'HK-1042', confirmacion: 'ana@clinica.co' });
    await abrir(pagina);
    // No error yet: the topic starts at the question, the focus in the name.
    assert.equal(await pagina.inputValue('#sop-categoria'), 'question');
    assert.equal(await pagina.evaluate(() => document.activeElement.id), 'sop-nombre');
    assert.equal(await pagina.isChecked('#sop-nombres'), false);

    await rellenar(pagina, { 'sop-asunto': 'Export fails', 'sop-descripcion': '  123456789  ', 'sop-nombre': 'Ana',
      'sop-correo': 'a@b.co' });
    await pagina.click('#sop-enviar');
    assert.equal(await esperarAviso(pagina, 'Please write a subject and describe what happened.'), 'aviso error');

    await rellenar(pagina, { 'sop-descripcion': '1234567890', 'sop-correo': 'a@b.c' });
    await pagina.click('#sop-enviar');
    assert.equal(await esperarAviso(pagina, 'Please enter your name and a valid email so we can reply.'), 'aviso error');
    assert.equal(tickets(srv).length, 0);

    await rellenar(pagina, { 'sop-correo': ' a@b.co ', 'sop-telefono': '555 0100' });
    await pagina.selectOption('#sop-categoria', 'feature');
    await pagina.click('#sop-enviar');
    await pagina.waitForSelector('#sop-casos .sop-listo');
    assert.equal(await pagina.textContent('#sop-casos .numero'), 'HK-1042');
    assert.equal(await pagina.textContent('#sop-casos .sop-listo'),
      'Your case was createdHK-1042We’ll reply to a@b.co. A confirmation was sent to ana@clinica.co.');
    for (const sel of ['.sop-rejilla', '.sop-tecnica', '.sop-privado', '#sop-enviar'])
      assert.equal(await pagina.isVisible('#form-soporte ' + sel), false, sel);

    const [t] = tickets(srv);
    assert.deepEqual(Object.keys(t), ['asunto', 'categoria', 'contacto', 'descripcion', 'sistema']);
    assert.equal(t.categoria, 'feature');
    assert.equal(t.asunto, 'Export fails');
    assert.equal(t.descripcion, '1234567890');
    assert.deepEqual(t.contacto, { correo: 'a@b.co', nombre: 'Ana', telefono: '555 0100' });
    assert.equal(t.sistema.version, '0.3.10');
    // The refused checks travel among the recent errors.
    assert.equal(t.sistema.recent_errors.length, 2);
    assert.match(t.sistema.recent_errors[1], /^\d\d:\d\d:\d\d Please enter your name and a valid email so we can reply\.$/);

    // The contact and the case are remembered; the next opening lists the case.
    await pagina.click('#form-soporte button[value="cerrar"]');
    await abrir(pagina);
    assert.equal(await pagina.inputValue('#sop-nombre'), 'Ana');
    assert.equal(await pagina.inputValue('#sop-asunto'), '');
    assert.equal(await pagina.inputValue('#sop-categoria'), 'problem');
    assert.equal(await pagina.evaluate(() => document.activeElement.id), 'sop-asunto');
    assert.equal(await pagina.textContent('#sop-casos'), 'Your recent cases: HK-1042 Export fails');
    assert.equal(await pagina.isVisible('#sop-enviar'), true);
    const prefs = await pagina.evaluate(() => llamar('preferencias'));
    assert.equal(prefs.casos[0].numero, 'HK-1042');
    assert.match(prefs.casos[0].fecha, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });
});

test('with file names off, paths and quoted values of the recent errors are taken out, shown and sent', async () => {
  await conSoporte(async ({ pagina }, srv) => {
    srv.responder('/soporte', 200, { numero: '7' });
    await pagina.evaluate(() => {
      aviso('Can’t find the file “/home/ana/pacientes 2024.csv”.', true);
      aviso("Conversion Error: Could not convert string 'Maria Lopez' to INT32", true);
      aviso('Binder Error: Referenced column "SSN" not found', true);
      aviso("Can't save the file: /home/ana/salida.csv: Permission denied (os error 13)", true);
    });
    await abrir(pagina);
    const oculto = JSON.parse(await pagina.textContent('#sop-info'));
    assert.deepEqual(Object.keys(oculto).at(-1), 'recent_errors');
    assert.deepEqual(oculto.recent_errors.map((e) => e.slice(9)), [
      'Can’t find the file “…”.',
      "Conversion Error: Could not convert string '…' to INT32",
      'Binder Error: Referenced column "…" not found',
      "Can't save the file: … Permission denied (os error 13)",
    ]);
    await pagina.click('.sop-tecnica summary');
    await pagina.check('#sop-nombres');
    await pagina.waitForFunction(() => $('#sop-info').textContent.includes('Maria Lopez'));
    assert.match(await pagina.textContent('#sop-info'), /pacientes 2024\.csv/);
    await pagina.uncheck('#sop-nombres');
    await pagina.waitForFunction(() => !$('#sop-info').textContent.includes('Maria Lopez'));

    await rellenar(pagina, { 'sop-asunto': 'Errors', 'sop-descripcion': 'Something failed twice', 'sop-nombre': 'Ana',
      'sop-correo': 'ana@clinica.org' });
    await pagina.click('#sop-enviar');
    await pagina.waitForSelector('#sop-casos .sop-listo');
    const enviado = JSON.stringify(tickets(srv)[0].sistema);
    for (const dato of ['pacientes', 'Maria', 'SSN', 'salida.csv', '/home/ana']) assert.ok(!enviado.includes(dato), dato);
    assert.equal(tickets(srv)[0].sistema.recent_errors.length, 4);
  });
});

test('an answer without a case number is still a created case, shown as —', async () => {
  await conSoporte(async ({ pagina }, srv) => {
    for (const respuesta of ['', '{"ok":true}']) {
      srv.responder('/soporte', 200, respuesta);
      await abrir(pagina);
      await rellenar(pagina, { 'sop-asunto': 'No number', 'sop-descripcion': 'The answer had no number',
        'sop-nombre': 'Ana', 'sop-correo': 'ana@clinica.org' });
      await pagina.click('#sop-enviar');
      await pagina.waitForSelector('#sop-casos .sop-listo');
      assert.equal(await pagina.textContent('#sop-casos .numero'), '—');
      assert.equal(await pagina.textContent('#sop-casos .sop-listo'),
        'Your case was created—We’ll reply to ana@clinica.org.');
      assert.equal(await pagina.isVisible('#aviso.error'), false);
      await pagina.click('#form-soporte button[value="cerrar"]');
    }
    await abrir(pagina);
    assert.equal(await pagina.textContent('#sop-casos'), 'Your recent cases: — No number · — No number');
  });
});
