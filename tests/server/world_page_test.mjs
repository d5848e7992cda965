// The page as a client of the world table in headless Chromium, served by a real karvold-server
// with --site: with sending off a game ended with initials goes nowhere; with sending on and the
// server away it stays queued in localStorage; at the next start it is sent, the server lists it,
// and the page shows its world rank and the board with a "watch" link to its recording.
// usage: node world_page_test.mjs KARVOLD_SERVER SITE_DIR
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { withSiteServer } from './site_server.mjs';

const [server, site] = process.argv.slice(2);
if (!existsSync(join(site, 'index.html'))) {
  console.log(`skipped: no page built in ${site}`);
  process.exit(77);
}

function expect(condition, what) {
  if (!condition) throw new Error(what);
}
const started = (page) => page.waitForFunction(
  () => window.karvold && window.karvold.firstFrameAt !== null && !document.getElementById('world').hidden,
  null, { timeout: 15000 });
const queued = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('karvold.world.queue') || '[]'));
// What the player sees of a notice: the strip's words (its live region) or the title.
const shows = (page, words) => page.waitForFunction(
  (w) => [document.getElementById('live'), document.getElementById('message')]
    .some((e) => e && e.textContent.includes(w)) || document.title.includes(w),
  words, { timeout: 15000 });

// Level 12 with fire held from its first tick ends after one enemy shot down (score 1): the
// initials entry follows, and Up, Right, Enter type "BA".
async function gameWithInitials(page) {
  await page.evaluate(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ' }));
    Module._webMeasureLevel(12);
  });
  await page.waitForFunction(() => Module._webProbe(11) === 1, null, { timeout: 30000 });
  await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keyup', { key: 'z', code: 'KeyZ' })));
  for (const key of ['ArrowUp', 'ArrowRight', 'Enter']) await page.keyboard.press(key);
  await page.waitForFunction(() => / BA_ /.test(atob(localStorage.getItem('karvold.file.karv_top.txt') || '')),
    null, { timeout: 5000 });
}

process.exit(await withSiteServer(server, site, async (base, browser) => {
  const top = async () => (await (await fetch(`${base}/api/v1/top?speed=100&limit=10`)).json()).games;
  const context = await browser.newContext();
  const page = await context.newPage();
  const posts = [];
  page.on('request', (request) => { if (request.method() === 'POST') posts.push(request.url()); });
  await page.goto(`${base}/index.html`);
  await started(page);

  // Off by default: the game goes on the page's own table and nowhere else.
  expect(!(await page.isChecked('#world-send')), 'sending is on before the player turned it on');
  await gameWithInitials(page);
  expect(posts.length === 0 && (await queued(page)).length === 0, `sent with sending off: ${posts}`);

  // On (kept across a start), with the server away: the game is kept.
  await page.check('#world-send');
  await page.route('**/api/v1/games*', (route) => route.abort());
  await page.reload();
  await started(page);
  expect(await page.isChecked('#world-send'), 'the option was not kept');
  await gameWithInitials(page);
  await shows(page, 'WORLD: OFFLINE - THE GAME IS KEPT');
  const kept = await queued(page);
  expect(kept.length === 1 && kept[0].initials === 'BA ' && kept[0].recording.startsWith('#'),
    `the queue holds ${JSON.stringify(kept).slice(0, 200)}`);
  expect((await top()).length === 0, 'the server lists a game it was never sent');

  // The next start sends it: listed by the server, ranked on the page, on the board.
  await page.unroute('**/api/v1/games*');
  await page.reload();
  await started(page);
  await page.waitForFunction(() => localStorage.getItem('karvold.world.queue') === null, null, { timeout: 15000 });
  const games = await top();
  // (The server's score is its own replay's: the level-12 start is the page's test hook, not in
  // the recording.)
  expect(games.length === 1 && games[0].initials === 'BA_' && games[0].state === 'verified',
    `the server lists ${JSON.stringify(games)}`);
  await shows(page, 'WORLD RANK 1');
  const id = games[0].id;
  await page.waitForSelector(`#world-board li[data-id="${id}"] a:text-is("watch")`, { timeout: 15000 });
  const watch = await page.getAttribute(`#world-board li[data-id="${id}"] a`, 'href');
  expect(watch === `?replay=/games/${id}.rec`, `the watch link is ${watch}`);
  const recording = await fetch(new URL(watch.split('=')[1], base));
  expect(recording.ok && (await recording.text()) === kept[0].recording, 'the board links another recording');
  console.log(`ok: the page queued game ${id} while the server was away, sent it at the next start, and shows rank 1`);
}));
