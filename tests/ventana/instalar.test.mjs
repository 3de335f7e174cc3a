// `cmake --install` into a fresh prefix: the program finds its database library there, and
// the desktop entry and the icons are where a desktop looks for them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const RAIZ = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const BUILD = process.env.HALVENKIT_BUILD || path.join(RAIZ, 'build');

test('cmake --install puts the program, its library, the desktop entry and the icons under the prefix', () => {
  const prefijo = mkdtempSync(path.join(tmpdir(), 'hk-prefijo-'));
  try {
    const r = spawnSync('cmake', ['--install', BUILD, '--prefix', prefijo], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    const programa = path.join(prefijo, 'bin', 'halvenkit');
    assert.ok(existsSync(programa));
    // The library resolves inside the prefix, not in the build tree.
    const ldd = spawnSync('ldd', [programa], { encoding: 'utf8' }).stdout;
    const linea = ldd.split('\n').find((l) => l.includes('libduckdb.so'));
    assert.ok(linea && linea.includes(prefijo + '/bin/../'), ldd);
    const escritorio = path.join(prefijo, 'share', 'applications', 'halvenkit-data.desktop');
    const entrada = readFileSync(escritorio, 'utf8');
    assert.match(entrada, /^Exec=halvenkit %F$/m);
    assert.match(entrada, /^Icon=halvenkit-data$/m);
    // Offered for the files it reads, not for every text file.
    const tipos = /^MimeType=(.*)$/m.exec(entrada)[1].split(';').filter((t) => t !== '').sort();
    assert.deepEqual(tipos, [
      'application/vnd.ms-excel', 'application/vnd.ms-excel.sheet.binary.macroEnabled.12',
      'application/vnd.ms-excel.sheet.macroEnabled.12', 'application/vnd.oasis.opendocument.spreadsheet',
      'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'application/x-dbf',
      'text/csv', 'text/tab-separated-values',
    ]);
    const v = spawnSync('desktop-file-validate', [escritorio], { encoding: 'utf8' });
    assert.equal(v.status, 0, v.stdout + v.stderr);
    for (const n of [16, 24, 32, 48, 64, 128, 256, 512]) {
      const png = readFileSync(path.join(prefijo, 'share', 'icons', 'hicolor', `${n}x${n}`, 'apps', 'halvenkit-data.png'));
      assert.equal(png.readUInt32BE(16), n);
      assert.equal(png.readUInt32BE(20), n);
    }
  } finally {
    rmSync(prefijo, { recursive: true, force: true });
  }
});

// About's credits name exactly the libraries the installed program is linked with (the
// header-only JSON library aside), so none is missing and none is named that it doesn't use.
test('About names the libraries the installed program is built with', () => {
  const pagina = readFileSync(path.join(RAIZ, 'ui', 'index.html'), 'utf8');
  const creditos = /built with (.*?)\. Thank you to their authors\./.exec(pagina)[1];
  const nombrados = creditos.replace(/ and /g, ', ').split(', ').map((c) => c.replace(/ \(.*\)$/, ''));
  const necesita = spawnSync('readelf', ['-d', path.join(BUILD, 'halvenkit')], { encoding: 'utf8' }).stdout
    .split('\n').map((l) => /\(NEEDED\).*\[(lib[^.\]]+)/.exec(l)).filter(Boolean).map((m) => m[1]);
  const deCredito = {
    DuckDB: ['libduckdb'], GTK: ['libgtk-3', 'libgdk-3', 'libgdk_pixbuf-2', 'libglib-2', 'libgio-2', 'libgobject-2'],
    WebKitGTK: ['libwebkit2gtk-4', 'libjavascriptcoregtk-4', 'libsoup-3'], libzip: ['libzip'], 'ISA-L': ['libisal'],
    zlib: ['libz'], Expat: ['libexpat'], ICU: ['libicuuc', 'libicui18n'], libxlsxwriter: ['libxlsxwriter'],
    'nlohmann/json': [], Brotli: ['libbrotlidec'], libcurl: ['libcurl'], OpenSSL: ['libssl', 'libcrypto'],
    libsodium: ['libsodium'],
  };
  const deSistema = ['libstdc++', 'libm', 'libgcc_s', 'libc'];
  for (const n of nombrados) assert.ok(n in deCredito, `unknown credit ${n}`);
  for (const [n, libs] of Object.entries(deCredito)) {
    if (libs.length > 0) assert.equal(libs.some((l) => necesita.includes(l)), nombrados.includes(n), n);
  }
  for (const lib of necesita) {
    if (deSistema.includes(lib)) continue;
    assert.ok(Object.values(deCredito).some((libs) => libs.includes(lib)), `${lib} is not credited`);
  }
});

