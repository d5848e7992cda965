// The browser page in headless Chromium: the title, a game's start, a shot's cue, the pause, the
// stored high score, no page error; and the same recording replayed by the page
// and by karvold-sim, compared caption by caption and in the final picture.
// usage: node page_test.mjs SITE_DIR KARVOLD_SIM GAME_FILES_DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { expect, launchBrowser, makeChecks, openPage as openOn, probe, sleep, waitTitle } from './harness.mjs';
import { serveSite } from './serve.mjs';

const [site, sim, gameFiles] = process.argv.slice(2).map((p) => path.resolve(p));
// Extra files (recordings) are served from extras by name.
const extras = new Map();
const server = await serveSite(site, extras);
const base = server.base;

const { check, done } = makeChecks();
const browser = await launchBrowser();
const pageErrors = [];
const openPage = (query = '', options = {}) => openOn(browser, pageErrors, base + query, options);
async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('arena');
    const data = canvas.getContext('2d').getImageData(0, 0, 256, 256).data;
    const out = [];
    for (let i = 0; i < data.length; i += 4) out.push(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
    return out;
  });
}
// A 24-bit bottom-up BMP, as the asset build writes them: the top-left 256 x 256.
function bmpPixels(file) {
  const b = fs.readFileSync(file);
  const at = b.readUInt32LE(10), w = b.readInt32LE(18), h = b.readInt32LE(22);
  const row = Math.floor((w * 3 + 3) / 4) * 4;
  const out = [];
  for (let y = 0; y < 256; y++) {
    for (let x = 0; x < 256; x++) {
      const p = at + (h - 1 - y) * row + x * 3;
      out.push(b[p + 2] << 16 | b[p + 1] << 8 | b[p]);
    }
  }
  return out;
}
// The simulator's PNG frames: RGB, every row with filter 0.
function pngPixels(file) {
  const b = fs.readFileSync(file);
  let at = 8;
  const chunks = [];
  let width = 0;
  while (at < b.length) {
    const length = b.readUInt32BE(at), type = b.toString('ascii', at + 4, at + 8);
    if (type === 'IHDR') width = b.readUInt32BE(at + 8);
    if (type === 'IDAT') chunks.push(b.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const out = [];
  const stride = 1 + width * 3;
  for (let y = 0; y < 256; y++) {
    expect(raw[y * stride] === 0, 'a PNG row with a filter other than 0');
    for (let x = 0; x < 256; x++) {
      const p = y * stride + 1 + x * 3;
      out.push(raw[p] << 16 | raw[p + 1] << 8 | raw[p + 2]);
    }
  }
  return out;
}
function samePixels(a, b) {
  if (a.length !== b.length) return `sizes ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) return `pixel (${i % 256}, ${Math.floor(i / 256)}): ${a[i].toString(16)} against ${b[i].toString(16)}`;
  }
  return null;
}

// A long game of random keys: a recording as the window writes one, with a fixed seed.
function makeRecording(seed, steps) {
  let state = seed >>> 0;
  const next = (n) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return (state >>> 16) % n;
  };
  const lines = ['# karvold 1.1.0 recording', '# hiscore 7', '# made by the page test'];
  // Fire most often: a game that scores shows more captions than one that only dies.
  const keys = ['left', 'right', 'up', 'down', 'z', 'z', 'z', 'z', 'space', 'enter'];
  const held = new Set();
  lines.push('tick 1', 'down space', 'tick 1', 'up space');
  for (let i = 0; i < steps; i++) {
    const key = keys[next(keys.length)];
    if (held.has(key)) {
      lines.push(`up ${key}`);
      held.delete(key);
    } else {
      lines.push(`down ${key}`);
      held.add(key);
    }
    lines.push(`tick ${1 + next(6)}`);
  }
  lines.push('down escape');
  return lines.join('\n') + '\n';
}

try {
  let main;
  await check('the title shows, with the page title "karvold"', async () => {
    main = await openPage();
    await main.page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    expect(await main.page.title() === 'karvold', `title ${await main.page.title()}`);
    // The title's menu row along its bottom (rows 235 to 247) is the page's own.
    const overRow = (pixels) => pixels.map((p, i) => (i >= 235 * 256 && i < 248 * 256 ? 0 : p));
    const problem = samePixels(overRow(await canvasPixels(main.page)),
                               overRow(bmpPixels(path.join(gameFiles, 'karv_t.bmp'))));
    expect(problem === null, `the canvas is not the title picture: ${problem}`);
    const scale = await main.page.evaluate(() => document.documentElement.dataset.scale);
    expect(Number(scale) >= 1, `scale ${scale}`);
    // The strip under the arena: the caption and the title's words in the status font.
    const strip = await main.page.evaluate(() => {
      const canvas = document.getElementById('strip');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let ink = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] === 0xC0 && data[i + 1] === 0xC0) ink++;
      const below = canvas.getBoundingClientRect().top >= document.getElementById('arena').getBoundingClientRect().bottom;
      return { height: canvas.height, ink: ink, below: below };
    });
    expect(strip.below && strip.ink > 50, `no strip under the arena: ${JSON.stringify(strip)}`);
  });

  await check('Space starts a game: "LEVEL:1 SCORE:0 LIFE:0"', async () => {
    // A first key that the game ignores lets the page start its sound and decode the cues.
    await main.page.keyboard.press('Shift');
    await main.page.waitForFunction(() => window.karvold.cuesDecoded === 5, null, { timeout: 10000 });
    await main.page.keyboard.press('Space');
    await waitTitle(main.page, 'LEVEL:1 SCORE:0 LIFE:0');
    expect(await probe(main.page, 3) === 1, 'not playing');
  });

  await check('a shot plays its cue', async () => {
    await main.page.keyboard.press('z');
    await main.page.waitForFunction(() => window.karvold.cues.some((c) => c.cue === 0), null, { timeout: 5000 });
    const cue = await main.page.evaluate(() => window.karvold.cues.find((c) => c.cue === 0));
    expect(cue.sounded === 'cue', `the shot's cue sounded as ${cue.sounded}`);
  });

  await check('P pauses and resumes', async () => {
    await main.page.keyboard.press('p');
    await waitTitle(main.page, 'LEVEL:1 SCORE:0 LIFE:0 (PAUSED)');
    const ticks = await probe(main.page, 2);
    await sleep(300);
    expect(await probe(main.page, 2) === ticks, 'ticks ran while paused');
    await main.page.keyboard.press('p');
    await main.page.waitForFunction((t) => Module._webProbe(2) > t + 3, ticks, { timeout: 5000 });
    expect(!(await main.page.title()).includes('PAUSED'), 'still paused');
  });

  await check('the stored high score shows after a reload, and a lower one never replaces it', async () => {
    const page = main.page;
    await page.evaluate(() => localStorage.setItem('karvold.hiscore', '2a000000'));
    await page.reload();
    await waitTitle(page, 'HI-SCORE:42');
    // A game over at score 0, and a save while hidden, keep 42.
    await page.evaluate(() => { window.karvold.storeHiScore(5); Module._webHidden(); });
    expect(await page.evaluate(() => localStorage.getItem('karvold.hiscore')) === '2a000000', 'lowered');
    // Another tab's higher best is kept.
    await page.evaluate(() => { localStorage.setItem('karvold.hiscore', '64000000'); Module._webHidden(); });
    expect(await page.evaluate(() => localStorage.getItem('karvold.hiscore')) === '64000000', 'another tab\'s best lost');
    await main.context.close();
    // Broken or foreign values read as 0 and stay until a score above 0 (each in a fresh
    // context: a page that knows a best above 0 stores it over a broken value as it leaves).
    for (const foreign of ['garbage', '2A000000', '2a0000001', '']) {
      const fresh = await openPage();
      await fresh.page.evaluate((v) => localStorage.setItem('karvold.hiscore', v), foreign);
      await fresh.page.reload();
      await fresh.page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
      expect(await fresh.page.title() === 'karvold', `'${foreign}' read as ${await fresh.page.title()}`);
      await fresh.page.evaluate(() => Module._webHidden());
      expect(await fresh.page.evaluate(() => localStorage.getItem('karvold.hiscore')) === foreign, `'${foreign}' overwritten`);
      if (foreign === '') {
        await fresh.page.evaluate(() => { window.karvold.storeHiScore(3); });
        expect(await fresh.page.evaluate(() => localStorage.getItem('karvold.hiscore')) === '03000000', 'a real score not stored');
      }
      await fresh.context.close();
    }
  });

  await check('a game over stores the high score at once, never lower than what is stored', async () => {
    // Level 12 with fire held from its first tick ends the same way every run: one enemy shot
    // down, the player hit on tick 22 (the rules are the same for the same keys at the same
    // ticks, and the key goes in with the start, before any tick of the level runs).
    const rows = [
      { before: null, meanwhile: null, caption: 'LEVEL:12 SCORE:1 HI-SCORE:1', stored: '01000000' },
      { before: '05000000', meanwhile: null, caption: 'LEVEL:12 SCORE:1 HI-SCORE:5', stored: '05000000' },
      { before: null, meanwhile: '07000000', caption: 'LEVEL:12 SCORE:1 HI-SCORE:1', stored: '07000000' },
    ];
    for (const row of rows) {
      const over = await openPage();
      const page = over.page;
      if (row.before !== null) await page.evaluate((v) => localStorage.setItem('karvold.hiscore', v), row.before);
      await page.goto(base + '?measure=ticks');
      await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
      const startedOn = await page.evaluate((meanwhile) => {
        if (meanwhile !== null) localStorage.setItem('karvold.hiscore', meanwhile);  // another tab
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ' }));
        return Module._webMeasureLevel(12);
      }, row.meanwhile);
      expect(startedOn === 1, 'no measuring start');
      await page.waitForFunction(() => /^LEVEL:\d+ SCORE:\d+ HI-SCORE:\d+$/.test(document.title), null, { timeout: 30000 })
        .catch(async () => { throw new Error(`no game over: ${await page.title()}`); });
      const title = await page.title();
      // The store happens in the tick that ends the game, before its caption is read here.
      const stored = await page.evaluate(() => localStorage.getItem('karvold.hiscore'));
      expect(title === row.caption && stored === row.stored,
        `stored ${row.before} then ${row.meanwhile}: '${title}', stored ${stored}`);
      await over.context.close();
    }
  });

  await check('a recording replayed by the page and by karvold-sim: the same caption at every tick and the same final picture', async () => {
    const recording = makeRecording(2, 3000);
    extras.set('test.rec', recording);
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'karvold-web-'));
    try {
      fs.writeFileSync(path.join(work, 'test.rec'), recording);
      for (const f of ['karv.bmp', 'karv_t.bmp']) fs.copyFileSync(path.join(gameFiles, f), path.join(work, f));
      const hiscore = Buffer.alloc(4);
      hiscore.writeInt32LE(7);
      fs.writeFileSync(path.join(work, 'karv_s.dat'), hiscore);
      const run = spawnSync(sim, ['--frames', 'frames', 'test.rec'], { cwd: work, maxBuffer: 1 << 30 });
      expect(run.status === 0, `karvold-sim: status ${run.status}: ${run.stderr}`);
      const simCaptions = run.stdout.toString().trim().split('\n').map((line) => JSON.parse(line).caption);
      const frames = fs.readdirSync(path.join(work, 'frames')).sort();

      const replay = await openPage('?replay=test.rec&speed=max&trace=captions');
      await replay.page.waitForFunction(() => document.documentElement.dataset.state === 'replay-ended', null, { timeout: 60000 });
      const pageCaptions = await replay.page.evaluate(() => window.karvold.trace);
      expect(pageCaptions.length === simCaptions.length, `${pageCaptions.length} ticks on the page, ${simCaptions.length} in the simulator`);
      const differs = pageCaptions.findIndex((c, i) => c !== simCaptions[i]);
      expect(differs < 0, `tick ${differs + 1}: '${pageCaptions[differs]}' against '${simCaptions[differs]}'`);
      expect(await replay.page.title() === simCaptions[simCaptions.length - 1], 'the title is not the last caption');
      expect(new Set(simCaptions).size >= 5, 'the recording never got far');
      const problem = samePixels(await canvasPixels(replay.page), pngPixels(path.join(work, 'frames', frames[frames.length - 1])));
      expect(problem === null, `the final pictures differ: ${problem}`);
      await replay.context.close();
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
  });

  await check('a game played on the page, saved with R, replays in karvold-sim with the same caption at every tick', async () => {
    const live = await openPage('?trace=captions', { contextOptions: { acceptDownloads: true } });
    const page = live.page;
    await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    await page.keyboard.press('Space');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    const moves = ['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown'];
    for (let i = 0; i < 24; i++) {
      await page.keyboard.down(moves[i % 4]);
      await page.keyboard.press(i % 3 === 0 ? 'Enter' : 'z');
      await sleep(60);
      await page.keyboard.up(moves[i % 4]);
    }
    await page.keyboard.press('p');  // paused: nothing more runs, so the trace stands still
    const download = page.waitForEvent('download');
    await page.keyboard.press('r');
    const saved = await download;
    const recording = fs.readFileSync(await saved.path(), 'utf8');
    const liveCaptions = await page.evaluate(() => window.karvold.trace);
    expect(saved.suggestedFilename() === 'karvold.rec', `saved as ${saved.suggestedFilename()}`);
    expect(recording.startsWith('# karvold ') && recording.endsWith('down escape\n'), 'not a closed recording');
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'karvold-web-'));
    try {
      fs.writeFileSync(path.join(work, 'live.rec'), recording);
      const run = spawnSync(sim, ['live.rec'], { cwd: work, maxBuffer: 1 << 30 });
      expect(run.status === 0, `karvold-sim: status ${run.status}: ${run.stderr}`);
      const simCaptions = run.stdout.toString().trim().split('\n').map((line) => JSON.parse(line).caption);
      expect(liveCaptions.length === simCaptions.length, `${liveCaptions.length} ticks played, ${simCaptions.length} replayed`);
      const differs = liveCaptions.findIndex((c, i) => c !== simCaptions[i]);
      expect(differs < 0, `tick ${differs + 1}: '${liveCaptions[differs]}' against '${simCaptions[differs]}'`);
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
    await live.context.close();
  });

  await check('the key bindings of the window game: its defaults, and keys stored in localStorage', async () => {
    const keysPage = await openPage();
    const page = keysPage.page;
    await page.evaluate(() => localStorage.setItem('karvold.keys.left', 'J, Left'));
    await page.reload();
    await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    await page.keyboard.press('Space');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    // Holds a key for eight ticks.
    const hold = async (key) => {
      const before = [await probe(page, 0), await probe(page, 1)];
      const ticks = await probe(page, 2);
      await page.keyboard.down(key);
      await page.waitForFunction((t) => Module._webProbe(2) > t + 8, ticks, { timeout: 5000 });
      await page.keyboard.up(key);
      return [await probe(page, 0) - before[0], await probe(page, 1) - before[1]];
    };
    const right = await hold('d');      // D: a default key of right
    expect(right[0] > 0, `D moved the player by ${right}`);
    const left = await hold('j');       // J: stored for left
    expect(left[0] < 0, `J moved the player by ${left}`);
    const none = await hold('a');       // A: left's default, no longer left's
    expect(none[0] === 0, `A moved the player by ${none}`);
    const diagonal = await hold('Numpad3');  // the numpad's 3: down-right
    expect(diagonal[0] > 0 && diagonal[1] > 0, `the numpad's 3 moved the player by ${diagonal}`);
    await keysPage.context.close();
  });

  await check('a press while paused never reaches the game; losing the focus lets go of the keys', async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    await context.addInitScript(() => {
      window.fakeFocus = true;
      document.hasFocus = () => window.fakeFocus;
    });
    const focus = await openPage('', { context });
    const page = focus.page;
    await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    await page.keyboard.press('Space');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    const afterTicks = async (n) => {
      const t = await probe(page, 2);
      await page.waitForFunction((end) => Module._webProbe(2) > end, t + n, { timeout: 5000 });
    };
    // Left pressed while paused is dropped: the game plays on without it.
    await page.keyboard.press('p');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0 (PAUSED)');
    await page.keyboard.down('ArrowLeft');
    await page.keyboard.press('p');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    const x = await probe(page, 0);
    await afterTicks(8);
    expect(await probe(page, 0) === x, `Left pressed while paused moved the player from x ${x} to ${await probe(page, 0)}`);
    await page.keyboard.up('ArrowLeft');
    // Left held, then the focus goes: Left is let go of as it goes (a recording saved before
    // the focus is back says so).
    await page.keyboard.down('ArrowLeft');
    await page.waitForFunction((start) => Module._webProbe(0) < start, x, { timeout: 5000 });
    await page.evaluate(() => { window.fakeFocus = false; window.dispatchEvent(new Event('blur')); });
    await page.waitForFunction(() => Module._webProbe(6) === 0, null, { timeout: 5000 });
    const download = page.waitForEvent('download');
    await page.keyboard.press('r');
    const recording = fs.readFileSync(await (await download).path(), 'utf8').split('\n');
    const lastLeft = recording.filter((line) => line.endsWith(' left')).pop();
    expect(lastLeft === 'up left', `the recording saved without the focus ends Left with '${lastLeft}'`);
    await context.close();
  });

  await check('a controller plays through the Gamepad API: Start starts, the d-pad and the stick move', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
      window.fakePad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 1,
        buttons: buttons, axes: [0, 0, 0, 0] };
      window.padSlot = 0;  // where the pad is in the browser's list; -1: pulled out
      navigator.getGamepads = () => {
        if (window.padSlot < 0) return [];
        const list = [null, null, null, null].slice(0, window.padSlot);
        window.fakePad.index = window.padSlot;
        return list.concat([window.fakePad]);
      };
      window.setButton = (i, down) => {
        buttons[i] = { pressed: down, touched: down, value: down ? 1 : 0 };
        window.fakePad.timestamp++;
      };
    });
    const pad = await openPage('', { context });
    const page = pad.page;
    await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    await page.evaluate(() => window.setButton(9, true));
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    await page.evaluate(() => window.setButton(9, false));
    const x = await probe(page, 0);
    const afterTicks = (n) => probe(page, 2).then((t) =>
      page.waitForFunction((end) => Module._webProbe(2) > end, t + n, { timeout: 5000 }));
    await page.evaluate(() => window.setButton(14, true));
    await afterTicks(8);
    await page.evaluate(() => window.setButton(14, false));
    const x2 = await probe(page, 0), y2 = await probe(page, 1);
    expect(x2 < x, `the d-pad moved the player from x ${x} to ${x2}`);
    await page.evaluate(() => { window.fakePad.axes = [0, 0.9, 0, 0]; window.fakePad.timestamp++; });
    await afterTicks(8);
    await page.evaluate(() => { window.fakePad.axes = [0, 0, 0, 0]; window.fakePad.timestamp++; });
    const y3 = await probe(page, 1);
    expect(y3 > y2, `the stick moved the player from y ${y2} to ${y3}`);
    // Pulled out with the d-pad's right held: right is let go of.
    await page.evaluate(() => window.setButton(15, true));
    await page.waitForFunction((start) => Module._webProbe(0) > start, x2, { timeout: 5000 });
    await page.evaluate(() => { window.padSlot = -1; });
    await afterTicks(2);
    const x4 = await probe(page, 0);
    await afterTicks(8);
    expect(await probe(page, 0) === x4, `the pulled-out pad's right moved the player from x ${x4} to ${await probe(page, 0)}`);
    // Plugged in again in the last place the page reads (the fourth), holding left: it plays.
    await page.evaluate(() => { window.setButton(15, false); window.setButton(14, true); window.padSlot = 3; });
    await page.waitForFunction((start) => Module._webProbe(0) < start, x4, { timeout: 5000 })
      .catch(() => { throw new Error('a pad in the fourth place is not read'); });
    await context.close();
  });

  await check('a hidden page stands still and goes on without racing when it comes back', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      window.fakeHidden = false;
      Object.defineProperty(document, 'visibilityState', { get: () => (window.fakeHidden ? 'hidden' : 'visible') });
    });
    const hidden = await openPage('', { context });
    const page = hidden.page;
    await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    await page.keyboard.press('Space');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    await page.evaluate(() => { window.fakeHidden = true; document.dispatchEvent(new Event('visibilitychange')); });
    await sleep(100);
    const before = await probe(page, 2);
    await sleep(1000);
    expect(await probe(page, 2) === before, 'ticks ran while hidden');
    const [after, elapsed] = await page.evaluate(() => new Promise((resolve) => {
      window.fakeHidden = false;
      document.dispatchEvent(new Event('visibilitychange'));
      const start = performance.now(), ticks = Module._webProbe(2);
      setTimeout(() => resolve([Module._webProbe(2) - ticks, performance.now() - start]), 500);
    }));
    // 500 ms is about fourteen ticks' worth; a page that raced after the hidden second would
    // run 28 more.
    expect(after >= 1 && after <= Math.ceil(elapsed / 35) + 4, `${after} ticks in ${elapsed.toFixed(0)} ms after coming back`);
    await context.close();
  });

  await check('a chosen recording replays from a fresh start and ends on its last caption', async () => {
    const chosen = await openPage();
    const page = chosen.page;
    await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    const text = '# karvold 1.1.0 recording\n# hiscore 3\n# speed 60\ntick 1\ndown space\ntick 1\nup space\ntick 20\ndown escape\n';
    await Promise.all([
      page.waitForNavigation(),
      page.setInputFiles('#choose', { name: 'chosen.rec', mimeType: 'text/plain', buffer: Buffer.from(text) }),
    ]);
    await page.waitForFunction(() => document.documentElement.dataset.state === 'replay-ended', null, { timeout: 10000 });
    expect(await page.title() === 'LEVEL:1 SCORE:0 LIFE:0', `title ${await page.title()}`);
    expect(await probe(page, 2) === 22, `${await probe(page, 2)} ticks replayed`);
    expect(await probe(page, 4) === 3, 'not from the header\'s high score');
    // At the pace it was played at: 60 per cent, a tick every 58 ms.
    expect(await probe(page, 7) === 58, `a tick every ${await probe(page, 7)} ms`);
    // Another's game: hidden after it, the page stores nothing.
    await page.evaluate(() => Module._webHidden());
    expect(await page.evaluate(() => localStorage.getItem('karvold.hiscore')) === null, 'a replay stored its high score');
    await chosen.context.close();
  });

  await check('F11 and the button switch fullscreen; the canvas keeps a whole scale', async () => {
    const full = await openPage('', { contextOptions: { viewport: { width: 900, height: 700 } } });
    const page = full.page;
    await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
    const sizes = await page.evaluate(() => {
      const canvas = document.getElementById('arena');
      return [canvas.getBoundingClientRect().width * devicePixelRatio / canvas.width,
        canvas.getBoundingClientRect().height * devicePixelRatio / canvas.height];
    });
    expect(sizes[0] === sizes[1] && Number.isInteger(sizes[0]) && sizes[0] >= 1, `scale ${sizes}`);
    await full.context.close();
  });

  await check('a recording with a test hook is refused with the line named', async () => {
    extras.set('hook.rec', '# karvold 1.1.0 recording\ntick 1\nlevel 5\n');
    const refused = await openPage('?replay=hook.rec');
    await refused.page.waitForFunction(() => document.documentElement.dataset.state === 'replay-refused', null, { timeout: 10000 });
    const text = await refused.page.evaluate(() => document.getElementById('message').textContent);
    expect(text.startsWith('karvold: hook.rec:3: '), `message '${text}'`);
    await refused.context.close();
  });

  await check('the menus on the page: the title\'s row takes Right and Enter, F1 shows the help, Escape in a game opens the pause menu and Start plays on', async () => {
    const { context, page } = await openPage();
    await page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
    // Light grey ink (the menus' text) in a box of the canvas.
    const inkIn = (box) => page.evaluate(([x, y, w, h]) => {
      const data = document.getElementById('arena').getContext('2d').getImageData(x, y, w, h).data;
      let ink = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] === 0xC0 && data[i + 1] === 0xC0 && data[i + 2] === 0xC0) ink++;
      return ink;
    }, box);
    const waitInk = async (box, what, least = 20) => {
      for (let i = 0; i < 100; i++) {
        if (await inkIn(box) > least) return;
        await sleep(50);
      }
      throw new Error(`no ${what}`);
    };
    await waitInk([0, 235, 256, 13], 'menu row on the title');
    expect(await inkIn([0, 20, 256, 110]) === 0, 'the title shows a screen already');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');  // OPTIONS
    await waitInk([0, 30, 256, 100], 'options screen', 200);
    await page.keyboard.press('Escape');
    await page.keyboard.press('F1');
    await waitInk([0, 20, 256, 60], 'help screen', 200);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Space');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    await page.keyboard.press('Escape');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0 (PAUSED)');
    await waitInk([67, 83, 122, 1], 'pause menu\'s frame', 100);
    const ticks = await probe(page, 2);
    await page.keyboard.press('Space');  // the start key resumes
    await page.waitForFunction((t) => Module._webProbe(2) > t + 3, ticks, { timeout: 5000 });
    expect(!(await page.title()).includes('PAUSED'), 'still paused');
    await context.close();
  });

  await check('no page error', async () => {
    expect(pageErrors.length === 0, pageErrors.join('\n'));
  });
} finally {
  await browser.close();
  await server.close();
}
process.exit(done());
