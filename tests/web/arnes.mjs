// Browser test harness: starts build/halvenkit-web with a fresh per-user folder and fixture
// files in a temporary folder, opens its page in Debian's chromium through playwright-core,
// and fails the test on any page error, console error or unexpected dialog.
import { spawn } from 'node:child_process';
import http from 'node:http';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const RAIZ = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const PROGRAMA_WEB = process.env.HALVENKIT_WEB || path.join(RAIZ, 'build', 'halvenkit-web');
export const CHROMIUM = process.env.HALVENKIT_CHROMIUM || '/usr/bin/chromium';

// Starts the test host. `archivos` maps file names to contents, written into a temporary
// folder; `argumentos` are the start files (names of that folder are made absolute);
// `espacio` limits its address space to that many bytes (as `ulimit -v` does).
export async function iniciarHost({ archivos = {}, argumentos = [], entorno = {}, espacio } = {}) {
  const carpeta = mkdtempSync(path.join(tmpdir(), 'hk-web-'));
  const config = path.join(carpeta, 'config');
  const datos = path.join(carpeta, 'datos');
  mkdirSync(config);
  mkdirSync(datos);
  for (const [nombre, contenido] of Object.entries(archivos)) writeFileSync(path.join(datos, nombre), contenido);
  const args = argumentos.map((a) => (a in archivos ? path.join(datos, a) : a));
  const orden = espacio ? ['/usr/bin/prlimit', [`--as=${espacio}`, PROGRAMA_WEB, ...args]] : [PROGRAMA_WEB, args];
  const hijo = spawn(...orden, {
    env: { ...process.env, XDG_CONFIG_HOME: config, ...entorno },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  hijo.stderr.on('data', (d) => { stderr += d; });
  // 'close' comes once the program has ended and its standard error has been read to the end.
  const terminado = new Promise((resolve) => hijo.on('close', (codigo, senal) => resolve({ codigo, senal, stderr })));
  const base = await new Promise((resolve, reject) => {
    const lineas = createInterface({ input: hijo.stdout });
    lineas.once('line', (l) => resolve(l));
    hijo.once('close', (c) => reject(new Error(`halvenkit-web ended (${c}) before its address: ${stderr}`)));
  });
  // The address is printed before the host serves, and a stop asked for before it serves is
  // lost: one answered request shows it serves.
  await new Promise((resolve, reject) => {
    http.get(base + 'app.js', { agent: false }, (r) => {
      r.resume();
      r.on('end', resolve);
    }).on('error', reject);
  });
  const host = {
    base,
    origen: new URL(base).origin,
    carpeta: datos,
    config,
    hijo,
    terminado,
    ruta: (nombre) => path.join(datos, nombre),
    // POSTs JSON to a path under the base URL: {estado, valor}.
    async post(ruta, cuerpo) {
      const r = await fetch(base + ruta, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(cuerpo),
      });
      const texto = await r.text();
      return { estado: r.status, valor: texto ? JSON.parse(texto) : null };
    },
    // Queues the answer of the next native dialog of one kind.
    async encolarDialogo(tipo, respuesta) {
      const r = await host.post('prueba/dialogo', { [tipo]: respuesta });
      if (r.estado !== 200) throw new Error(`could not queue a dialog: ${JSON.stringify(r.valor)}`);
    },
    // Sends a drag-and-drop event to the page, as the window does.
    async soltar(tipo, rutas = []) {
      const r = await host.post('prueba/soltar', { tipo, rutas });
      if (r.estado !== 200) throw new Error(`could not send the drop: ${JSON.stringify(r.valor)}`);
    },
    async detener() {
      if (hijo.exitCode === null && hijo.signalCode === null) hijo.stdin.end();
      const fin = await terminado;
      rmSync(carpeta, { recursive: true, force: true });
      return fin;
    },
  };
  return host;
}

// Opens chromium on a fresh profile folder.
export async function abrirNavegador() {
  const perfil = mkdtempSync(path.join(tmpdir(), 'hk-chromium-'));
  const contexto = await chromium.launchPersistentContext(perfil, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 820 },
  });
  return {
    contexto,
    async cerrar() {
      await contexto.close();
      rmSync(perfil, { recursive: true, force: true });
    },
  };
}

// The page's silent update check some time after start-up (3 s unless the host is told
// otherwise) fails in the test host unless a test gives it an update service: that failure is
// the page's own business (it shows nothing).
export function comprobacionDeActualizacion(r) {
  if (!r.url().endsWith('/servicio')) return false;
  try {
    return JSON.parse(r.request().postData() || 'null')?.servicio === 'buscar_actualizacion';
  } catch {
    return false;
  }
}

// Watches a page: every page error, console error and dialog nobody expected is a fault.
// `erroresEsperados` are patterns of console errors a test provokes on purpose.
export function vigilar(pagina, { erroresEsperados = [] } = {}) {
  const fallos = [];
  const dialogos = [];  // queued answers: {tipo, aceptar, texto}
  const vistos = [];
  pagina.on('pageerror', (e) => fallos.push(`page error: ${e.message}`));
  pagina.on('response', (r) => {
    if (r.status() >= 400 && !erroresEsperados.some((p) => p.test(r.url())) && !comprobacionDeActualizacion(r)) {
      fallos.push(`HTTP ${r.status()}: ${r.url()}`);
    }
  });
  pagina.on('console', (m) => {
    if (m.type() !== 'error') return;
    const t = m.text();
    if (erroresEsperados.some((p) => p.test(t))) { vistos.push(t); return; }
    // A failed load is reported with its address by the response listener.
    if (/^Failed to load resource: the server responded with a status of/.test(t)) return;
    fallos.push(`console error: ${t}`);
  });
  pagina.on('dialog', async (d) => {
    const siguiente = dialogos.shift();
    if (!siguiente) {
      fallos.push(`unexpected ${d.type()} dialog: ${d.message()}`);
      await d.dismiss();
      return;
    }
    vistos.push(`${d.type()}: ${d.message()}`);
    if (siguiente.aceptar) await d.accept(siguiente.texto); else await d.dismiss();
  });
  return {
    fallos,
    vistos,
    // Queues the answer to the page's next alert, confirm or prompt.
    esperarDialogo(aceptar = true, texto = undefined) { dialogos.push({ aceptar, texto }); },
    comprobar() {
      if (fallos.length) throw new Error(fallos.join('\n'));
      if (dialogos.length) throw new Error(`${dialogos.length} expected page dialog(s) never came`);
    },
  };
}

// The page marks its state on its root element: data-arranque="listo" once its start-up has
// done everything, data-en-vuelo the number of commands and services waiting for an answer.
// Waits until the start-up is done and exactly `enVuelo` calls are in flight (none by
// default) with the busy mark off unless a call is held, and that state has held across
// two animation frames, so the page has been painted in it at least once. `marca` tells one
// wait from another: the count of frames seen lives on the page.
export async function calma(pagina, { enVuelo = 0 } = {}) {
  await pagina.waitForFunction(({ n, marca }) => {
    const raiz = document.documentElement;
    const quieta = raiz.dataset.arranque === 'listo' && raiz.dataset.enVuelo === String(n) &&
      (n > 0 || !document.body.classList.contains('ocupado'));
    const visto = raiz.hkCalma;
    const veces = quieta ? (visto && visto.marca === marca ? visto.veces : 0) + 1 : 0;
    raiz.hkCalma = { marca, veces };
    return veces >= 3;
  }, { n: enVuelo, marca: Math.random() }, { polling: 'raf' });
}

// A place where the test holds something back until it lets it go: `retener(valor)` answers a
// promise that resolves once `liberar()` has been called, and resolves `llego` with the first
// value held.
export function retencion() {
  let avisar;
  let soltar;
  const llego = new Promise((r) => { avisar = r; });
  const liberado = new Promise((r) => { soltar = r; });
  return {
    llego,
    liberar: () => soltar(),
    retener: (valor) => {
      avisar(valor);
      return liberado;
    },
  };
}

// A whole session: host, browser and a watched page at the host's base URL.
export async function sesion(opciones = {}) {
  const host = await iniciarHost(opciones);
  let navegador = null;
  let pagina;
  let vigia;
  try {
    navegador = await abrirNavegador();
    pagina = navegador.contexto.pages()[0] || await navegador.contexto.newPage();
    vigia = vigilar(pagina, opciones);
    if (opciones.abrir !== false) await pagina.goto(host.base);
  } catch (e) {
    // A start that fails leaves no browser and no host behind to keep the test's process alive.
    if (navegador) await navegador.cerrar();
    await host.detener();
    throw e;
  }
  return {
    host,
    navegador,
    pagina,
    vigia,
    async cerrar() {
      try {
        vigia.comprobar();
      } finally {
        await navegador.cerrar();
        await host.detener();
      }
    },
  };
}
