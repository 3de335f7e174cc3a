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
