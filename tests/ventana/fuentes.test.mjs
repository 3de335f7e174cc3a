// Every character the page writes has an installed font that holds it, so none shows as a box.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const UI = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui');

test('an installed font holds every character of the page beyond ASCII', () => {
  const caracteres = new Set();
  for (const nombre of readdirSync(UI).filter((n) => /\.(html|js|css)$/.test(n))) {
    for (const c of readFileSync(path.join(UI, nombre), 'utf8')) if (c.codePointAt(0) > 0x7f) caracteres.add(c);
  }
  assert.ok(caracteres.has('🔒'));
  const sinFuente = [...caracteres].filter((c) => {
    const r = spawnSync('fc-list', [`:charset=${c.codePointAt(0).toString(16)}`, 'family'], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    return r.stdout.trim() === '';
  });
  assert.deepEqual(sinFuente, []);
});
