// The site as static files on a free loopback port, cross-origin isolated (so that the page's
// clock reads to 5 us). Names in extras (a Map of name to text) are served from memory.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.bmp': 'image/bmp', '.wav': 'audio/wav', '.png': 'image/png', '.rec': 'text/plain' };

// Resolves to { base, close } once the server listens.
export async function serveSite(site, extras = new Map()) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const headers = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp',
      'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (extras.has(name)) {
      response.writeHead(200, headers);
      response.end(extras.get(name));
      return;
    }
    const file = path.join(site, path.basename(name));
    if (name.includes('/') || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, headers);
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { base: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}
