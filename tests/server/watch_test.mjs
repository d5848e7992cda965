// The world table's "watch" link in headless Chromium: karvold-server serves the built page with
// --site, a game is sent, the table's link opens the page replaying the game's recording from the
// server, and the page ends on the game's own caption.
// usage: node watch_test.mjs KARVOLD_SERVER SITE_DIR RECORDING
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const [server, site, recording] = process.argv.slice(2);
if (!existsSync(join(site, 'index.html'))) {
  console.log(`skipped: no page built in ${site}`);
  process.exit(77);
}
const require = createRequire(new URL('../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const scratch = mkdtempSync(join(tmpdir(), 'karvold-watch-'));
const child = spawn(server, ['--listen', '127.0.0.1:0', '--data', join(scratch, 'data'), '--site', site],
  { stdio: ['ignore', 'pipe', 'inherit'] });
let browser = null;
let status = 1;
try {
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', () => reject(new Error('the server ended at its start')));
  });
  const base = `http://127.0.0.1:${line.split(':').pop()}`;
  const sent = await fetch(`${base}/api/v1/games?initials=WAT`, { method: 'POST', body: readFileSync(recording) });
  const game = await sent.json();
  if (sent.status !== 201 || game.state !== 'verified') throw new Error(`the game was answered ${sent.status}: ${JSON.stringify(game)}`);
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
  const page = await browser.newPage();
  await page.goto(`${base}/`);
  const watch = await page.getAttribute('a:text-is("watch")', 'href');
  if (watch !== `/index.html?replay=/games/${game.id}.rec`) throw new Error(`the watch link is ${watch}`);
  await page.goto(`${base}${watch}&speed=max`);
  await page.waitForFunction(() => document.documentElement.dataset.state === 'replay-ended', null, { timeout: 60000 });
  const title = await page.title();
  if (!title.includes(`LEVEL:${game.level} SCORE:${game.score}`)) throw new Error(`the replay ended on '${title}', the server proved level ${game.level} score ${game.score}`);
  console.log(`ok: the watch link replays game ${game.id} to '${title}'`);
  status = 0;
} catch (error) {
  console.log(`FAIL ${error.message}`);
} finally {
  if (browser) await browser.close();
  child.kill('SIGTERM');
  await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(status);
