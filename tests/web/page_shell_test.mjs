// The arcade on the browser page, its files kept in localStorage: a game over asks for the
// initials and puts the game on the table with its recording; the table and the settings survive
// a reload and reach another tab; the table's recordings and the table itself go out as files,
// and a broken table file coming in is refused with nothing lost; the idle title shows the table
// and then a demo; the pointer chooses in the menus; QUIT goes back to the title.
// usage: node page_shell_test.mjs SITE_DIR
import path from 'node:path';
import fs from 'node:fs';
import { chromium } from 'playwright-core';

import { serveSite } from './serve.mjs';

const [site] = process.argv.slice(2).map((p) => path.resolve(p));
const server = await serveSite(site);
const base = server.base;

const failures = [];
async function check(name, body) {
  try {
    await body();
    console.log(`ok   ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL ${name}\n     ${String(error && error.stack || error).split('\n').slice(0, 4).join('\n     ')}`);
  }
}
function expect(condition, what) {
  if (!condition) throw new Error(what);
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--autoplay-policy=no-user-gesture-required', '--no-sandbox'] });
const pageErrors = [];
async function openTab(context, query = '') {
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await page.goto(base + query);
  await started(page);
  return page;
}
const started = (page) => page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null,
  null, { timeout: 10000 });
const probe = (page, what) => page.evaluate((w) => Module._webProbe(w), what);
// A file of the page's folder as localStorage keeps it, as text; null when it keeps none.
const kept = (page, name) => page.evaluate((n) => {
  const value = localStorage.getItem('karvold.file.' + n);
  return value === null ? null : atob(value);
}, name);
const message = (page) => page.evaluate(() => document.getElementById('message').textContent);
const stripShown = (page) => page.evaluate(() => !document.getElementById('strip').hidden);

// Level 12 with fire held from its first tick ends after one enemy shot down (score 1): the
// initials entry follows, and Up, Right, Enter type "BA".
async function gameOnTable(page) {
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

// The title's menu row: TOP TEN is one step right of PLAY.
async function openTable(page) {
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => Module._webProbe(11) === 1, null, { timeout: 5000 });
}

async function download(page, action) {
  const waiting = page.waitForEvent("download", { timeout: 5000 }).catch(async () => { throw new Error(`no download: ${await page.evaluate(() => [document.title, document.getElementById("message").textContent, Module._webProbe(11), Module._webProbe(6)].join(" | "))}`); });
  await action();
  const file = await waiting;
  return { name: file.suggestedFilename(), text: fs.readFileSync(await file.path(), 'utf8') };
}

try {
  await check('a table kept by an earlier visit comes back with its recording; initials add a game; another tab sees it', async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await openTab(context);
    // An earlier visit's table: one game, its recording the shipped demo; its settings keep the
    // attract cycle off, so that the idle title stays while the other tab waits.
    const recording = await page.evaluate(async (demo) => {
      const text = await (await fetch(demo)).text();
      localStorage.setItem('karvold.file.karvold.cfg', btoa('attract = off\n'));
      localStorage.setItem('karvold.file.recordings/1.rec', btoa(text));
      localStorage.setItem('karvold.file.karv_top.txt',
        btoa('karvold top-ten 1\n500 3 XYZ 2026-01-01 100 1\nend\n'));
      return text;
    }, fs.readdirSync(site).find((name) => name.startsWith('b-')) + '/karv_demo.rec');
    expect(recording.startsWith('#'), 'the shipped demo is not in the site');
    await page.goto(base + '?measure=ticks');
    await started(page);
    const other = await openTab(context);
    await gameOnTable(page);
    const table = await kept(page, 'karv_top.txt');
    expect(/\n500 3 XYZ 2026-01-01 100 1\n1 12 BA_ \d{4}-\d\d-\d\d 100 -\nend\n$/.test(table), `the table kept: ${table}`);
    expect(await kept(page, 'recordings/1.rec') === recording, 'the earlier recording was not kept');
    // The other tab's folder has the new game (its export is the same table), and R on the
    // table's first row gives the earlier recording.
    const exported = await download(other, () => other.click('#export'));
    expect(exported.name === 'karv_top.txt' && exported.text === table, `exported ${exported.name}: ${exported.text}`);
    await openTable(other);
    const offered = await download(other, () => other.keyboard.press('r'));
    expect(offered.name === 'karvold-top-1.rec' && offered.text === recording,
      `the other tab offered ${offered.name}, ${offered.text.length} bytes`);
    await context.close();
  });

  await check('a table file is imported through the table\'s reader: a broken one is refused, a good one merged', async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await openTab(context, '?measure=ticks');
    await gameOnTable(page);
    const before = await kept(page, 'karv_top.txt');
    const header = before.split('\n')[0];
    const end = before.trim().split('\n').pop();
    const choose = (text) => page.setInputFiles('#import', { name: 'karv_top.txt', mimeType: 'text/plain', buffer: Buffer.from(text) });
    const broken = [
      'not a table at all\n',
      `${header}\n7 3 ZZZ 2026-01-02 100 -\n`,              // cut short: no end line
      `${header}\n7 3 ZZZ 2026-01-02 150 -\n${end}\n`,       // a speed no game plays at
    ];
    for (const text of broken) {
      await choose(text);
      await page.waitForFunction(() => /not a top-ten table/.test(document.getElementById('message').textContent), null, { timeout: 5000 });
      expect(await kept(page, 'karv_top.txt') === before, `'${text}' changed the table`);
      await page.evaluate(() => { document.getElementById('message').textContent = ''; });
    }
    await choose(`${header}\n7 3 ZZZ 2026-01-02 100 4\n${end}\n`);
    await page.waitForFunction(() => /1 game of the file went on the table/.test(document.getElementById('message').textContent), null, { timeout: 5000 });
    const after = await kept(page, 'karv_top.txt');
    expect(/\n7 3 ZZZ 2026-01-02 100 -\n1 12 BA_ .* 100 -\nend\n$/.test(after), `merged: ${after}`);
    await context.close();
  });

  await check('options set in the menus and by the volume key survive a reload and reach the other tab, as a higher score does', async () => {
    const context = await browser.newContext();
    const other = await openTab(context);
    const page = await openTab(context);
    await page.waitForFunction(() => !document.getElementById('strip').hidden, null, { timeout: 5000 });
    // OPTIONS on the title's row, then STATUS STRIP, the fifth of its items.
    for (const key of ['ArrowRight', 'ArrowRight', 'Enter', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) {
      await page.keyboard.press(key);
    }
    await page.waitForFunction(() => document.getElementById('strip').hidden, null, { timeout: 5000 });
    const file = await kept(page, 'karvold.cfg');
    expect(file !== null && /status-strip\s*=\s*(off|0|no|false)/i.test(file), `the settings file: ${file}`);
    await other.waitForFunction(() => document.getElementById('strip').hidden, null, { timeout: 5000 });
    await page.reload();
    await started(page);
    expect(!(await stripShown(page)), 'the strip is back after a reload');
    // The volume's key steps it down, on the sound as in the file.
    await page.keyboard.press('-');
    await page.waitForFunction(() => window.karvold.volume === 0.9 &&
      /volume\s*=\s*90/.test(atob(localStorage.getItem('karvold.file.karvold.cfg'))), null, { timeout: 5000 });
    // A higher score another tab stored shows on the title here.
    await page.evaluate(() => localStorage.setItem('karvold.hiscore', '2a000000'));
    await other.waitForFunction(() => document.title === 'HI-SCORE:42', null, { timeout: 5000 });
    await context.close();
  });

  await check('QUIT in the pause menu ends the game and goes back to the title', async () => {
    const context = await browser.newContext();
    const page = await openTab(context);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => Module._webProbe(3) === 1, null, { timeout: 5000 });
    await page.keyboard.press('Escape');
    // RESUME, OPTIONS, HELP, QUIT: three down.
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
    await page.waitForFunction(() => Module._webProbe(3) === 0 && Module._webProbe(5) === 0, null, { timeout: 5000 });
    expect(/back to the title/.test(await message(page)), `said: ${await message(page)}`);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => Module._webProbe(3) === 1, null, { timeout: 5000 });
    await context.close();
  });

  await check('a click on the title\'s row chooses there: TOP TEN shows the table', async () => {
    const context = await browser.newContext();
    const page = await openTab(context);
    // TOP TEN's words stand at about x 45..88 of the arena's pixels on the row at y 236..247.
    const box = await page.evaluate(() => {
      const r = document.getElementById('arena').getBoundingClientRect();
      return { x: r.left, y: r.top, sx: r.width / 256, sy: r.height / document.getElementById('arena').height };
    });
    await page.mouse.click(box.x + 66 * box.sx, box.y + 241 * box.sy);
    await page.waitForFunction(() => Module._webProbe(11) === 1, null, { timeout: 5000 });
    await context.close();
  });

  await check('the idle title shows the table, then the shipped demo plays', async () => {
    const context = await browser.newContext();
    const page = await openTab(context);
    await page.waitForFunction(() => Module._webProbe(11) === 1, null, { timeout: 20000 });
    await page.waitForFunction(() => Module._webProbe(3) === 1 && Module._webProbe(11) === 1, null, { timeout: 30000 })
      .catch(async () => { throw new Error(`no demo: '${await page.title()}'`); });
    await page.keyboard.press('x');  // any key ends the attract cycle
    await page.waitForFunction(() => Module._webProbe(3) === 0 && Module._webProbe(11) === 0, null, { timeout: 5000 });
    await context.close();
  });

  await check('no page error', async () => {
    expect(pageErrors.length === 0, pageErrors.join('\n'));
  });
} finally {
  await browser.close();
  server.close();
}
console.log(`${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
