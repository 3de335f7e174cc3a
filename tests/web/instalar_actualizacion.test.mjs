// A whole update through the page: published with the signing command, found by the check,
// downloaded with the progress bar and installed into the install tree of the running host
// (a copy of the test host laid out as an installed program).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync,
  writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { servidorHttps } from './apoyo_https.mjs';

const RAIZ = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const FIRMAR = process.env.HALVENKIT_FIRMAR || path.join(RAIZ, 'build', 'halvenkit-firmar');
const PLATAFORMA = 'linux-' + ({ x64: 'x86_64', arm64: 'aarch64' }[process.arch] || process.arch);

// The install tree: bin/ with the host and the program to replace, lib/halvenkit-data/.
const prefijo = mkdtempSync(path.join(tmpdir(), 'hk-instalado-'));
mkdirSync(path.join(prefijo, 'bin'));
mkdirSync(path.join(prefijo, 'lib', 'halvenkit-data'), { recursive: true });
const WEB = process.env.HALVENKIT_WEB || path.join(RAIZ, 'build', 'halvenkit-web');
copyFileSync(WEB, path.join(prefijo, 'bin', 'halvenkit-web'));
chmodSync(path.join(prefijo, 'bin', 'halvenkit-web'), 0o755);
writeFileSync(path.join(prefijo, 'bin', 'halvenkit'), 'program 0.3.10\n');
chmodSync(path.join(prefijo, 'bin', 'halvenkit'), 0o755);
writeFileSync(path.join(prefijo, 'lib', 'halvenkit-data', 'libduckdb.so'), 'library 1.4.4\n');
process.env.HALVENKIT_WEB = path.join(prefijo, 'bin', 'halvenkit-web');
const { sesion } = await import('./arnes.mjs');

function firmar(args) {
  const r = spawnSync(FIRMAR, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`halvenkit-firmar ${args[0]}: ${r.stderr}`);
  return r.stdout;
}

test('an update published with the signing command installs into the running program\'s tree', async () => {
  const srv = await servidorHttps();
  const trabajo = mkdtempSync(path.join(tmpdir(), 'hk-publicar-'));
  let s;
  try {
    const clave = path.join(trabajo, 'secreta.key');
    const publica = firmar(['clave', clave]).trim();
    const etapa = path.join(trabajo, 'etapa');
    mkdirSync(path.join(etapa, 'bin'), { recursive: true });
    mkdirSync(path.join(etapa, 'lib', 'halvenkit-data'), { recursive: true });
    writeFileSync(path.join(etapa, 'bin', 'halvenkit'), 'program 0.3.11\n');
    chmodSync(path.join(etapa, 'bin', 'halvenkit'), 0o755);
    // Big enough for several progress events.
    writeFileSync(path.join(etapa, 'lib', 'halvenkit-data', 'libduckdb.so'), randomBytes(3 << 20));
    const zip = path.join(trabajo, 'halvenkit-data-0.3.11.zip');
    firmar(['paquete', etapa, zip]);
    writeFileSync(path.join(trabajo, 'notas.md'), '# Faster\n- Joins');
    const manifiesto = firmar(['manifiesto', clave, zip, '0.3.11', srv.base + '/halvenkit-data-0.3.11.zip',
      path.join(trabajo, 'notas.md')]);
    srv.responder('/quillmesh/latest.json', 200, manifiesto);
    srv.responder('/halvenkit-data-0.3.11.zip', 200, readFileSync(zip), 'application/zip');

    s = await sesion({
      abrir: false,
      entorno: { HALVENKIT_ACTUALIZACIONES: srv.base + '/quillmesh/latest.json', HALVENKIT_CA: srv.ca,
        HALVENKIT_CLAVE: publica },
    });
    assert.equal((await s.host.post('puente/guardar_preferencias', { p: { actualizar_auto: false } })).estado, 200);
    const { pagina } = s;
    await pagina.goto(s.host.base);
    await pagina.waitForFunction(() => typeof buscarActualizaciones === 'function');
    await pagina.evaluate(() => {
      window.anchos = [];
      alEvento('actualizacion', () => { window.anchos.push($('#act-progreso i').style.width); });
    });
    await pagina.evaluate(() => buscarActualizaciones());
    await pagina.waitForFunction(() => $('#dlg-actualizar').open);
    assert.equal(await pagina.textContent('#act-titulo'), 'Halvenkit Data 0.3.11 is available');
    const reinicio = pagina.waitForResponse((r) => r.url().endsWith('/servicio') &&
      (r.request().postData() || '').includes('"reiniciar"'), { timeout: 60000 });
    await pagina.click('#act-instalar');
    await pagina.waitForFunction(() => $('#act-progreso i').style.width === '100%');
    // The notes were saved before the download, for the first start of the new version.
    assert.deepEqual((await pagina.evaluate(() => llamar('preferencias'))).novedades,
      { version: '0.3.11', notas: '# Faster\n- Joins' });
    // The page asks for the restart once the installation has answered: then the tree is whole
    // (the test host only notes the restart and stays).
    assert.equal((await reinicio).status(), 200);
    assert.equal(readFileSync(path.join(prefijo, 'bin', 'halvenkit'), 'utf8'), 'program 0.3.11\n');
    assert.equal(statSync(path.join(prefijo, 'bin', 'halvenkit')).mode & 0o777, 0o755);
    assert.equal(statSync(path.join(prefijo, 'lib', 'halvenkit-data', 'libduckdb.so')).size, 3 << 20);
    assert.deepEqual(readdirSync(path.join(prefijo, 'bin')).sort(), ['halvenkit', 'halvenkit-web']);
    assert.deepEqual(readdirSync(path.join(prefijo, 'lib', 'halvenkit-data')), ['libduckdb.so']);
    const anchos = await pagina.evaluate(() => window.anchos);
    assert.ok(anchos.length >= 3, JSON.stringify(anchos));
    assert.equal(anchos.at(-1), '100%');
    assert.ok(anchos.some((a) => a !== '100%' && a !== '' && a !== '0%'), JSON.stringify(anchos));
    assert.equal(await pagina.isVisible('#aviso.error'), false);
    await s.cerrar();
    const { stderr } = await s.host.terminado;
    s = null;
    assert.match(stderr, /restart asked for/);
  } finally {
    try {
      if (s) await s.cerrar();
    } finally {
      await srv.cerrar();
      rmSync(trabajo, { recursive: true, force: true });
      rmSync(prefijo, { recursive: true, force: true });
    }
  }
});

test('an update cut short while replacing files is undone when the program starts again', async () => {
  const otro = mkdtempSync(path.join(tmpdir(), 'hk-cortado-'));
  const config = mkdtempSync(path.join(tmpdir(), 'hk-config-'));
  try {
    const bin = path.join(otro, 'bin');
    const lib = path.join(otro, 'lib', 'halvenkit-data');
    mkdirSync(bin);
    mkdirSync(lib, { recursive: true });
    copyFileSync(WEB, path.join(bin, 'halvenkit-web'));
    chmodSync(path.join(bin, 'halvenkit-web'), 0o755);
    // The program was replaced (the old one kept under its second name), the library not yet.
    const marca = '0123456789ab';
    writeFileSync(path.join(bin, 'halvenkit'), 'program 0.3.11\n');
    writeFileSync(path.join(bin, `.halvenkit.viejo-${marca}`), 'program 0.3.10\n');
    writeFileSync(path.join(lib, 'libduckdb.so'), 'library 1.4.4\n');
    writeFileSync(path.join(lib, `.libduckdb.so.nuevo-${marca}`), 'library 1.4.5\n');
    writeFileSync(path.join(lib, '.instalacion'), [
      'halvenkit-data installation 1',
      'estado reemplazando',
      `archivo 1 bin/halvenkit bin/.halvenkit.nuevo-${marca} bin/.halvenkit.viejo-${marca}`,
      `archivo 1 lib/halvenkit-data/libduckdb.so lib/halvenkit-data/.libduckdb.so.nuevo-${marca} ` +
        `lib/halvenkit-data/.libduckdb.so.viejo-${marca}`,
      'fin', ''].join('\n'));
    // The host starts (and, its standard input closed, stops again).
    const hijo = spawn(path.join(bin, 'halvenkit-web'), [], {
      stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, XDG_CONFIG_HOME: config },
    });
    let salida = '', errores = '';
    hijo.stdout.on('data', (d) => { salida += d; });
    hijo.stderr.on('data', (d) => { errores += d; });
    hijo.stdin.end();
    const estado = await new Promise((resolver) => hijo.on('close', resolver));
    assert.equal(estado, 0, errores);
    assert.match(salida, /^http:\/\/127\.0\.0\.1:/);
    assert.equal(readFileSync(path.join(bin, 'halvenkit'), 'utf8'), 'program 0.3.10\n');
    assert.equal(readFileSync(path.join(lib, 'libduckdb.so'), 'utf8'), 'library 1.4.4\n');
    assert.deepEqual(readdirSync(bin).sort(), ['halvenkit', 'halvenkit-web']);
    assert.deepEqual(readdirSync(lib), ['libduckdb.so']);
  } finally {
    rmSync(otro, { recursive: true, force: true });
    rmSync(config, { recursive: true, force: true });
  }
});
