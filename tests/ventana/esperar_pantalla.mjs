// Waits, inside the X display of a window test, until the screen shows the page drawn and
// still, then writes that screen's XWD dump to SALIDA. The screen is dumped again and again
// (`xwd -root`) until two dumps in a row are equal and show the page drawn with at least
// ARCHIVOS files listed (1 unless told; see captura.mjs). It gives up after SEGUNDOS (60) or as
// soon as process PID has ended, and writes the last dump then: the test judges it and fails
// with that picture.
//   node esperar_pantalla.mjs SALIDA [--pid PID] [--archivos ARCHIVOS] [--segundos SEGUNDOS]
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { leerXwd, paginaDibujada } from './captura.mjs';

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: { pid: { type: 'string' }, archivos: { type: 'string' }, segundos: { type: 'string' } },
});
const [salida] = positionals;
const fin = Date.now() + Number(values.segundos ?? 60) * 1000;
const archivos = Number(values.archivos ?? 1);

function vivo(pid) {
  if (pid === undefined) return true;
  try {
    process.kill(Number(pid), 0);
    return true;
  } catch {
    return false;
  }
}

function volcar() {
  const r = spawnSync('xwd', ['-root', '-silent'], { maxBuffer: 64 << 20 });
  if (r.status !== 0) throw new Error(`xwd: ${r.stderr}`);
  return r.stdout;
}

let previo = null;
let dump = volcar();
for (;;) {
  const imagen = leerXwd(dump);
  const lista = paginaDibujada(imagen, archivos);
  if (lista && previo && previo.rgb.equals(imagen.rgb)) break;
  if (Date.now() > fin || !vivo(values.pid)) break;
  previo = lista ? imagen : null;
  // The poll's pace: two equal dumps this far apart mean the page is still.
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 200);
  dump = volcar();
}
writeFileSync(salida, dump);
