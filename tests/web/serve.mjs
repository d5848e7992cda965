// The site as static files on a free loopback port, served as scripts/serve-web.py serves it
// (each file's .gz where the browser takes gzip, the build's folder cached for good), and
// cross-origin isolated (so that the page's clock reads to 5 us). Names in extras (a Map of name
// to text) are served from memory.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.bmp': 'image/bmp', '.wav': 'audio/wav', '.png': 'image/png', '.rec': 'text/plain',
  '.webmanifest': 'application/manifest+json' };

// Resolves to { base, close, setSite, requests } once the server listens: setSite(dir) serves
// another build from then on, close() ends every connection too (the server is gone, as
// offline), requests counts what was asked for by name.
export async function serveSite(site, extras = new Map(), port = 0) {
  let root = site;
  const requests = new Map();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    requests.set(name, (requests.get(name) || 0) + 1);
    const headers = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp',
      'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream', 'Vary': 'Accept-Encoding',
      'Cache-Control': name.startsWith('b-') ? 'public, max-age=31536000, immutable' : 'no-cache' };
    if (extras.has(name)) {
      response.writeHead(200, { ...headers, 'Cache-Control': 'no-store' });
      response.end(extras.get(name));
      return;
    }
    // The top folder, or one build folder below it.
    const parts = name.split('/');
    const file = path.join(root, ...parts);
    if (parts.length > 2 || parts.some((p) => p.startsWith('.') || p === '') || (parts.length === 2 && !parts[0].startsWith('b-')) ||
      name.endsWith('.gz') || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    const zipped = /\bgzip\b/.test(request.headers['accept-encoding'] || '') && fs.existsSync(file + '.gz');
    if (zipped) headers['Content-Encoding'] = 'gzip';
    response.writeHead(200, headers);
    response.end(fs.readFileSync(zipped ? file + '.gz' : file));
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}/`,
    requests,
    setSite: (dir) => { root = dir; },
    close: () => new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); }),
  };
}
