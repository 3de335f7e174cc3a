// A loopback HTTPS server for browser tests, with a certificate authority made at test time
// (openssl), so that the test host can be pointed at it with HALVENKIT_CA.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';

function openssl(args, carpeta) {
  const r = spawnSync('openssl', args, { cwd: carpeta, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`openssl ${args[0]} failed: ${r.stderr}`);
}

// The authority's certificate lies at `ca`; `rutas` maps a path to a function (req, res, cuerpo).
export async function servidorHttps() {
  const carpeta = mkdtempSync(path.join(tmpdir(), 'hk-https-'));
  openssl(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
    '-subj', '/CN=Halvenkit test authority', '-keyout', 'ca.key', '-out', 'ca.pem',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], carpeta);
  openssl(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-subj', '/CN=127.0.0.1',
    '-keyout', 'servidor.key', '-out', 'servidor.csr'], carpeta);
  writeFileSync(path.join(carpeta, 'ext.cnf'),
    'subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n');
  openssl(['x509', '-req', '-in', 'servidor.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-days', '1', '-out', 'servidor.pem', '-extfile', 'ext.cnf'], carpeta);

  const rutas = new Map();
  const pedidos = [];
  const srv = https.createServer({
    key: readFileSync(path.join(carpeta, 'servidor.key')),
    cert: readFileSync(path.join(carpeta, 'servidor.pem')),
  }, (req, res) => {
    const trozos = [];
    req.on('data', (d) => trozos.push(d));
    req.on('end', () => {
      const cuerpo = Buffer.concat(trozos).toString('utf8');
      pedidos.push({ metodo: req.method, ruta: req.url, cuerpo });
      const f = rutas.get(req.url);
      if (!f) {
        res.writeHead(404).end();
        return;
      }
      f(req, res, cuerpo);
    });
  });
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  const base = `https://127.0.0.1:${srv.address().port}`;
  return {
    base,
    ca: path.join(carpeta, 'ca.pem'),
    carpeta,
    pedidos,
    // Answers `ruta` with a status and a body (an object is sent as JSON).
    responder(ruta, estado, cuerpo, tipo = 'application/json') {
      rutas.set(ruta, (req, res) => {
        const datos = Buffer.isBuffer(cuerpo) || typeof cuerpo === 'string' ? cuerpo : JSON.stringify(cuerpo);
        res.writeHead(estado, { 'Content-Type': tipo, 'Content-Length': Buffer.byteLength(datos) });
        res.end(datos);
      });
    },
    async cerrar() {
      srv.closeAllConnections?.();
      await new Promise((resolve) => srv.close(resolve));
      rmSync(carpeta, { recursive: true, force: true });
    },
  };
}
