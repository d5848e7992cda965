// The page's budgets, measured (not a test): the whole site's compressed size, the first title
// frame after navigation (locally and on a slow link), the CPU time of all the browser's
// processes on the idle title and in play, a tick's median cost in the page and the ticks a
// second over 30 s.
// usage: node measure.mjs SITE_DIR
import fs from 'node:fs';
import path from 'node:path';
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
const firstFrame = (page) => page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 30000 });

// 1. Size: every file as the server sends it (its .gz where there is one).
function walk(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    (entry.isDirectory() ? walk(path.join(dir, entry.name)) : [path.join(dir, entry.name)]));
}
let raw = 0, sent = 0;
for (const file of walk(site).filter((f) => !f.endsWith('.gz'))) {
  raw += fs.statSync(file).size;
  sent += fs.statSync(fs.existsSync(file + '.gz') ? file + '.gz' : file).size;
}
console.log(`size: ${(raw / 1024).toFixed(1)} KB, ${(sent / 1024).toFixed(1)} KB as served compressed (budget 160 KB)`);

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });

// 2. First title frame: ms from navigation to the first picture on the canvas, fresh each time
// (no cache, no offline copy), locally and through Chromium's network emulation.
async function firstFrames(count, conditions) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const context = await browser.newContext({ serviceWorkers: 'block' });
    const page = await context.newPage();
    if (conditions) {
      const client = await context.newCDPSession(page);
      await client.send('Network.enable');
      await client.send('Network.emulateNetworkConditions', conditions);
    }
    await page.goto(base);
    await firstFrame(page);
    out.push(await page.evaluate(() => window.karvold.firstFrameAt));
    await context.close();
  }
  return out;
}
const local = await firstFrames(11, null);
console.log(`first title frame: median ${median(local).toFixed(1)} ms, max ${Math.max(...local).toFixed(1)} ms over ${local.length} loads (budget 300 ms)`);
const slow = await firstFrames(5, { offline: false, latency: 400, downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8 });
console.log(`first title frame at 400 kbit/s, 400 ms round trip: median ${median(slow).toFixed(0)} ms, max ${Math.max(...slow).toFixed(0)} ms over ${slow.length} loads (budget 2000 ms)`);

// 2b. CPU: the processes under this one (the browser's, every one), user and system time.
const tick = 100;  // clock ticks a second (USER_HZ)
function browserCpu() {
  const parents = new Map(), times = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      times.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch (e) { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, time] of times) {
    let p = pid;
    while (p > 1 && p !== process.pid) p = parents.get(p) || 0;
    if (p === process.pid) total += time;
  }
  return total / tick;
}
async function cpuOver(page, seconds) {
  const before = browserCpu(), start = Date.now();
  await page.waitForTimeout(seconds * 1000);
  return (browserCpu() - before) * 100000 / (Date.now() - start);
}
{
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(base);
  await firstFrame(page);
  await page.waitForTimeout(3000);  // the cues and the offline copy are in
  const idle = await cpuOver(page, 20);
  console.log(`CPU on the idle title: ${idle.toFixed(2)}% of a core over 20 s, all browser processes (budget 1.5%)`);
  await context.close();
}
{
  // In play: a game on level 1 started again (through the measuring hook) whenever it ends, so
  // that the 20 s are play, the picture changing at every tick.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(base + '?measure=ticks');
  await firstFrame(page);
  await page.waitForTimeout(3000);
  await page.keyboard.press('Shift');  // the cover's gesture: the sound runs as in play
  const restart = () => page.evaluate(() => { Module._webMeasureLevel(1); if (window.karvold.wake) window.karvold.wake(); });
  await restart();
  const before = browserCpu(), start = Date.now();
  let games = 1;
  while (Date.now() - start < 20000) {
    await page.waitForTimeout(250);
    if ((await page.title()).includes('HI-SCORE')) { await restart(); games++; }
  }
  const playing = (browserCpu() - before) * 100000 / (Date.now() - start);
  const shown = await page.evaluate(() => [window.karvold.presents, Module._webProbe(2)]);
  console.log(`CPU in play at level 1: ${playing.toFixed(2)}% of a core over 20 s, ${games} games, ${shown[0]} pictures for ${shown[1]} ticks (budget 10%)`);
  await context.close();
}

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
    await page.evaluate(() => { Module._webMeasureLevel(50); if (window.karvold.wake) window.karvold.wake(); });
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
