// A real karvold-server serving the built page (--site) on a free loopback port, with headless
// Chromium beside it, for the tests that open the page from the server. run(base, browser) throws
// to fail; the server and the browser are stopped, and the data folder removed, either way.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

// Returns the exit status for the test: 0 when run passed, 1 when it threw.
export async function withSiteServer(server, site, run) {
  const scratch = mkdtempSync(join(tmpdir(), 'karvold-site-'));
  const child = spawn(server, ['--listen', '127.0.0.1:0', '--data', join(scratch, 'data'), '--site', site],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  let browser = null;
  let status = 1;
  try {
    const line = await new Promise((resolve, reject) => {
      createInterface({ input: child.stdout }).once('line', resolve);
      child.once('exit', () => reject(new Error('the server ended at its start')));
    });
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
    await run(`http://127.0.0.1:${line.split(':').pop()}`, browser);
    status = 0;
  } catch (error) {
    console.log(`FAIL ${error.stack || error.message}`);
  } finally {
    if (browser) await browser.close();
    child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    rmSync(scratch, { recursive: true, force: true });
  }
  return status;
}
