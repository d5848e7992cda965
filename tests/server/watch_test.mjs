// The world table's "watch" link in headless Chromium: karvold-server serves the built page with
// --site, a game is sent, the table's link opens the page replaying the game's recording from the
// server, and the page ends on the game's own caption.
// usage: node watch_test.mjs KARVOLD_SERVER SITE_DIR RECORDING
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { withSiteServer } from './site_server.mjs';

const [server, site, recording] = process.argv.slice(2);
if (!existsSync(join(site, 'index.html'))) {
  console.log(`skipped: no page built in ${site}`);
  process.exit(77);
}

process.exit(await withSiteServer(server, site, async (base, browser) => {
  const sent = await fetch(`${base}/api/v1/games?initials=WAT`, { method: 'POST', body: readFileSync(recording) });
  const game = await sent.json();
  if (sent.status !== 201 || game.state !== 'verified') throw new Error(`the game was answered ${sent.status}: ${JSON.stringify(game)}`);
  const page = await browser.newPage();
  await page.goto(`${base}/`);
  const watch = await page.getAttribute('a:text-is("watch")', 'href');
  if (watch !== `/index.html?replay=/games/${game.id}.rec`) throw new Error(`the watch link is ${watch}`);
  await page.goto(`${base}${watch}&speed=max`);
  await page.waitForFunction(() => document.documentElement.dataset.state === 'replay-ended', null, { timeout: 60000 });
  const title = await page.title();
  if (!title.includes(`LEVEL:${game.level} SCORE:${game.score}`)) throw new Error(`the replay ended on '${title}', the server proved level ${game.level} score ${game.score}`);
  console.log(`ok: the watch link replays game ${game.id} to '${title}'`);
}));
