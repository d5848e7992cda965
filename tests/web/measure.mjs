// The page's budgets, measured (not a test): the whole page's gzip size, the first title frame
// after navigation, a tick's median cost in the page and the ticks a second over 30 s.
// usage: node measure.mjs SITE_DIR
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

import { serveSite } from './serve.mjs';

const site = path.resolve(process.argv[2]);
const extras = new Map();
const server = await serveSite(site, extras);
const base = server.base;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// 1. Size: every file of the site, each gzipped at the best level, as a server would send it.
let raw = 0, packed = 0;
for (const name of fs.readdirSync(site)) {
  const bytes = fs.readFileSync(path.join(site, name));
  raw += bytes.length;
  packed += zlib.gzipSync(bytes, { level: 9 }).length;
}
console.log(`size: ${(raw / 1024).toFixed(1)} KB, ${(packed / 1024).toFixed(1)} KB gzip (budget 150 KB)`);

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });

// 2. First title frame: ms from navigation to the first picture on the canvas, fresh each time.
const firsts = [];
for (let i = 0; i < 11; i++) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(base);
  await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null);
  firsts.push(await page.evaluate(() => window.karvold.firstFrameAt));
  await context.close();
}
console.log(`first title frame: median ${median(firsts).toFixed(1)} ms, max ${Math.max(...firsts).toFixed(1)} ms over ${firsts.length} loads (budget 500 ms)`);

// 3. A tick's cost in the page: a long game replayed as fast as the page can, each tick timed.
const lines = ['# karvold 1.1.0 recording', '# hiscore 0', 'tick 1', 'down space', 'tick 1', 'up space'];
let state = 5;
const keys = ['left', 'right', 'up', 'down', 'z'];
const held = new Set();
for (let i = 0; i < 4000; i++) {
  state = (Math.imul(state, 1103515245) + 12345) >>> 0;
  const key = keys[(state >>> 16) % keys.length];
  lines.push(held.has(key) ? `up ${key}` : `down ${key}`);
  if (held.has(key)) held.delete(key); else held.add(key);
  lines.push(`tick ${1 + ((state >>> 8) % 4)}`);
  if (i % 400 === 399) lines.push('down space', 'tick 40', 'up space', 'tick 2', 'down space', 'tick 1', 'up space');
}
extras.set('measure.rec', lines.join('\n') + '\n');
{
  const page = await browser.newPage();
  const started = Date.now();
  await page.goto(base + '?replay=measure.rec&speed=max&measure=ticks');
  await page.waitForFunction(() => document.documentElement.dataset.state === 'replay-ended', null, { timeout: 120000, polling: 50 });
  const wall = Date.now() - started;
  const [ticks, isolated] = await page.evaluate(() => [Module._webProbe(2), window.crossOriginIsolated]);
  const costs = await page.evaluate(() => {
    const out = [];
    for (let i = 0; i < Module._webCostCount(); i++) out.push(Module._webCost(i) * 1000);
    return out;
  });
  console.log(`tick cost: median ${median(costs).toFixed(1)} us, p99 ${[...costs].sort((a, b) => a - b)[Math.floor(costs.length * 0.99)].toFixed(1)} us over ${costs.length} drawn ticks, timer ${isolated ? '5' : '100'} us (budget 200 us)`);
  console.log(`replay at full speed: ${ticks} ticks in ${wall} ms with the page's start, ${(wall * 1000 / ticks).toFixed(1)} us a tick`);
  await page.close();
}

// 3b. The same on level 50 (a full arena), started again every second for ten seconds.
{
  const page = await browser.newPage();
  await page.goto(base + '?measure=ticks');
  await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null);
  for (let i = 0; i < 10; i++) {
    await page.evaluate(() => Module._webMeasureLevel(50));
    await page.waitForTimeout(1000);
  }
  const costs = await page.evaluate(() => {
    const out = [];
    for (let i = 0; i < Module._webCostCount(); i++) out.push(Module._webCost(i) * 1000);
    return out;
  });
  const sorted = [...costs].sort((a, b) => a - b);
  console.log(`tick cost on level 50: median ${median(costs).toFixed(1)} us, p99 ${sorted[Math.floor(sorted.length * 0.99)].toFixed(1)} us over ${costs.length} drawn ticks (budget 200 us)`);
  await page.close();
}

// 4. Pace: a game left to run for 30 s at the page's own pace. A table of ten better games is
// kept first, so that the game's end asks for no initials and the rules tick on behind it.
{
  const page = await browser.newPage();
  await page.goto(base);
  await page.evaluate(() => {
    const lines = Array.from({ length: 10 }, (_, i) => `${1000 - i} 9 AAA 2026-01-01 100 -`);
    localStorage.setItem('karvold.file.karv_top.txt', btoa(`karvold top-ten 1\n${lines.join('\n')}\nend\n`));
  });
  await page.reload();
  await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.title.startsWith('LEVEL:1'));
  await page.waitForTimeout(500);
  const start = await page.evaluate(() => [Module._webProbe(2), performance.now()]);
  await page.waitForTimeout(30000);
  const end = await page.evaluate(() => [Module._webProbe(2), performance.now()]);
  const rate = (end[0] - start[0]) * 1000 / (end[1] - start[1]);
  console.log(`pace: ${rate.toFixed(2)} ticks/s over ${((end[1] - start[1]) / 1000).toFixed(1)} s, ${((rate / (1000 / 35) - 1) * 100).toFixed(2)}% from 28.57 (budget 1%)`);
  await page.close();
}
await browser.close();
server.close();
