// The page as players open it, in headless Chromium: the layout at desktop, phone and fullscreen
// sizes, touch (the pad from the start, a thumb sliding between directions, a second finger
// firing, no pinch zoom), the start cover, the failures in words, the offline copy and its
// replacement by a new build, the resting frame loop, Tab and the live region, settings kept,
// and a second tab seeing a new high score.
// usage: node site_test.mjs SITE_DIR
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { afterTicks, expect, firstFrame, launchBrowser, makeChecks, openPage, probe, sleep, waitTitle, within } from './harness.mjs';
import { serveSite } from './serve.mjs';

const site = path.resolve(process.argv[2]);
const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const extras = new Map();
const server = await serveSite(site, extras);
const base = server.base;
const browser = await launchBrowser();
const pageErrors = [];
const open = (query = '', options = {}) => openPage(browser, pageErrors, base + query, options);
const { check, done } = makeChecks();
const touchOptions = (width, height) => ({ contextOptions: { viewport: { width, height }, deviceScaleFactor: 3,
  hasTouch: true, isMobile: true } });

// The boxes of what the page shows, in CSS pixels.
function measure(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const b = element.getBoundingClientRect();
      return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height };
    };
    const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    const $ = (id) => document.getElementById(id);
    const controls = [...document.querySelectorAll('button, label.button, #dirs')].filter(shown)
      .map((element) => ({ id: element.id, ...box(element) }));
    return { arena: box($('arena')), frame: box($('frame')), strip: box($('strip')), dirs: box($('dirs')),
      fire: box($('fire')), start: box($('start')), controls, scale: Number(document.documentElement.dataset.scale),
      scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
      view: [window.innerWidth, window.innerHeight] };
  });
}
const near = (a, b) => Math.abs(a - b) < 0.6;
const inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.top >= outer.top - 0.5 &&
  inner.right <= outer.right + 0.5 && inner.bottom <= outer.bottom + 0.5;
const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
// What every layout keeps: nothing overflows, the arena square in its frame with the strip
// beside it, every control on the page and at least 44 px.
function checkLayout(m, what) {
  const view = { left: 0, top: 0, right: m.view[0], bottom: m.view[1] };
  expect(m.scroll[0] <= m.view[0] && m.scroll[1] <= m.view[1], `${what}: the page overflows: ${m.scroll} in ${m.view}`);
  expect(near(m.arena.width, m.arena.height), `${what}: the arena is ${m.arena.width} x ${m.arena.height}`);
  expect(inside(m.arena, m.frame) && m.frame.width > m.arena.width, `${what}: no frame around the arena`);
  expect(inside(m.frame, view) || what.includes('fullscreen'), `${what}: the arena is off the page`);
  expect(inside(m.strip, view) && apart(m.strip, m.frame) && m.strip.height > 0, `${what}: the strip ${JSON.stringify(m.strip)}`);
  for (const control of m.controls) {
    expect(inside(control, view), `${what}: ${control.id} is off the page`);
    expect(control.width >= 44 && control.height >= 44, `${what}: ${control.id} is ${control.width} x ${control.height}`);
    expect(apart(control, m.frame), `${what}: ${control.id} covers the arena`);
  }
}

// The same site under another build's name, as the next build would be served.
function rebuild(from, to, build) {
  const old = fs.readdirSync(from).find((name) => name.startsWith('b-')).slice(2);
  fs.cpSync(from, to, { recursive: true });
  fs.renameSync(path.join(to, 'b-' + old), path.join(to, 'b-' + build));
  for (const name of ['index.html', 'sw.js', 'manifest.webmanifest']) {
    const text = fs.readFileSync(path.join(to, name), 'utf8').split(old).join(build);
    fs.writeFileSync(path.join(to, name), text);
    fs.writeFileSync(path.join(to, name + '.gz'), zlib.gzipSync(text));
  }
}
// Resolves once the page is controlled by its worker and the build's cache holds every file.
async function offlineReady(page) {
  for (let i = 0; i < 200; i++) {
    const ready = await page.evaluate(async () => {
      if (!navigator.serviceWorker.controller) return false;
      const names = await caches.keys();
      if (!names.includes('karvold-' + window.karvold.build)) return false;
      return (await (await caches.open('karvold-' + window.karvold.build)).keys()).length;
    });
    if (ready) return ready;
    await sleep(50);
  }
  throw new Error('the page never got its offline copy');
}
// Animation frames run over a while, once the page has settled.
async function framesOver(page, ms) {
  for (let i = 0; i < 40; i++) {
    const a = await page.evaluate(() => window.karvold.frames);
    await sleep(100);
    if (await page.evaluate(() => window.karvold.frames) === a) break;
  }
  const before = await page.evaluate(() => [window.karvold.frames, window.karvold.presents]);
  await sleep(ms);
  const after = await page.evaluate(() => [window.karvold.frames, window.karvold.presents]);
  return [after[0] - before[0], after[1] - before[1]];
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'karvold-site-'));
try {
  await check('desktop sizes: the arena as large as fits, whole device pixels where they keep 80% of the fit, nothing overflows', async () => {
    const cases = [
      // width, height, device pixels a CSS pixel, arena side in CSS px, whole device pixels
      [1280, 800, 1, 690.1, false],
      [1280, 595, 1, 500.0, false],
      [1920, 1080, 1, 768, true],
      [1024, 768, 2, 640, true],
      [200, 300, 1, 133.6, false],
    ];
    for (const [width, height, ratio, side, whole] of cases) {
      const opened = await open('', { contextOptions: { viewport: { width, height }, deviceScaleFactor: ratio } });
      await firstFrame(opened.page);
      const m = await measure(opened.page);
      const what = `${width} x ${height} at ${ratio}`;
      checkLayout(m, what);
      expect(near(m.arena.width, side), `${what}: the arena is ${m.arena.width} px, not ${side}`);
      expect(Number.isInteger(m.scale) === whole, `${what}: ${m.scale} device pixels an arena pixel`);
      expect(m.strip.top >= m.frame.bottom - 0.5, `${what}: the strip is not under the arena`);
      await opened.context.close();
    }
  });

  await check('phones: upright the pad under the arena, wide its halves beside it, shown before any touch', async () => {
    // The smallest have no side to check: only that everything fits.
    for (const [width, height, side] of [[390, 844, 341.3], [844, 390, 256], [200, 300, null], [300, 200, null]]) {
      const opened = await open('', touchOptions(width, height));
      await firstFrame(opened.page);
      const m = await measure(opened.page);
      const what = `${width} x ${height} touch`;
      checkLayout(m, what);
      expect(side === null || near(m.arena.width, side), `${what}: the arena is ${m.arena.width} px, not ${side}`);
      expect(m.dirs.width >= 96 && m.fire.width >= 44 && m.start.width >= 44, `${what}: the pad is not shown`);
      if (width < height) {
        expect(m.dirs.top >= m.strip.bottom - 0.5 && m.fire.top >= m.strip.bottom - 0.5, `${what}: the pad is not under the arena`);
      } else {
        expect(m.dirs.right <= m.frame.left && m.fire.left >= m.frame.right && m.start.left >= m.frame.right,
          `${what}: the pad's halves are not beside the arena`);
      }
      const round = await opened.page.evaluate(() => getComputedStyle(document.getElementById('fire')).borderRadius);
      expect(round === '50%', `Fire's corners: ${round}`);
      const words = await opened.page.evaluate(() => document.getElementById('live').textContent);
      expect(words.includes('TAP START TO PLAY') && !words.includes('SPACE'), `the words on a phone: ${words}`);
      await opened.context.close();
    }
  });

  await check('fullscreen places the arena as the window game does: whole scale, centred, the strip in the larger margin', async () => {
    const opened = await open('', { contextOptions: { viewport: { width: 1280, height: 800 } } });
    const page = opened.page;
    await firstFrame(page);
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement !== null && document.documentElement.classList.contains('full'), null, { timeout: 5000 });
    await page.waitForFunction(() => Number(document.documentElement.dataset.scale) === 3, null, { timeout: 5000 });
    const m = await measure(page);
    checkLayout(m, 'fullscreen');
    expect(near(m.arena.width, 768) && near(m.arena.left, 256) && near(m.arena.top, 16), `the arena at ${JSON.stringify(m.arena)}`);
    expect(m.strip.right <= m.frame.left, `the strip is not in the left margin: ${JSON.stringify(m.strip)}`);
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
    await opened.context.close();
  });

  await check('touch: a thumb sliding from left to up turns the player as it goes, a second finger fires, a pinch leaves the scale at 1', async () => {
    const opened = await open('', touchOptions(844, 390));
    const page = opened.page;
    await firstFrame(page);
    const client = await opened.context.newCDPSession(page);
    const touch = (type, touchPoints) => within(client.send('Input.dispatchTouchEvent', { type, touchPoints }), 5000, type);
    const centre = async (selector) => {
      const b = await page.locator(selector).boundingBox();
      return { x: b.x + b.width / 2, y: b.y + b.height / 2, r: b.width / 2 };
    };
    const arenaBefore = await measure(page);
    const start = await centre('#start');
    await touch('touchStart', [{ ...start, id: 1 }]);
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    await touch('touchEnd', []);
    expect(JSON.stringify((await measure(page)).arena) === JSON.stringify(arenaBefore.arena), 'the arena moved at the first touch');
    const pad = await centre('#dirs');
    const left = { x: pad.x - pad.r * 0.7, y: pad.y, id: 2 }, up = { x: pad.x, y: pad.y - pad.r * 0.7, id: 2 };
    const where = async () => [await probe(page, 0), await probe(page, 1)];
    // The key slots held (slot k as bit k): fire 1, left 4, up 16.
    const held = (bits) => page.waitForFunction((b) => Module._webProbe(10) === b, bits, { timeout: 5000 })
      .catch(async () => { throw new Error(`the slots held are ${await probe(page, 10)}, not ${bits}`); });
    const p0 = await where();
    await touch('touchStart', [left]);
    await held(4);
    await afterTicks(page, 6);
    const p1 = await where();
    expect(p1[0] < p0[0] && p1[1] === p0[1], `left moved the player from ${p0} to ${p1}`);
    // The same thumb slides on to up: the player turns without a lift.
    await touch('touchMove', [{ x: pad.x - pad.r * 0.5, y: pad.y - pad.r * 0.5, id: 2 }]);
    await touch('touchMove', [up]);
    await held(16);
    // A second finger anywhere fires while the thumb steers, and lets go as it lifts.
    const arena = await centre('#arena');
    const second = { x: arena.x, y: arena.y, id: 3 };
    await touch('touchStart', [up, second]);
    await held(16 | 1);
    await touch('touchEnd', [second]);  // the points that lift
    await held(16);
    await touch('touchEnd', []);
    await held(0);
    // Two fingers spreading over the arena.
    await touch('touchStart', [{ x: arena.x - 10, y: arena.y, id: 4 }, { x: arena.x + 10, y: arena.y, id: 5 }]);
    for (let i = 1; i <= 10; i++) {
      await touch('touchMove', [{ x: arena.x - 10 - 10 * i, y: arena.y, id: 4 }, { x: arena.x + 10 + 10 * i, y: arena.y, id: 5 }]);
    }
    await touch('touchEnd', []);
    await sleep(200);
    const zoom = await page.evaluate(() => [window.visualViewport.scale, window.scrollX, window.scrollY]);
    expect(zoom[0] === 1 && zoom[1] === 0 && zoom[2] === 0, `after the pinch: scale ${zoom[0]}, scrolled to ${zoom[1]}, ${zoom[2]}`);
    await opened.context.close();
  });

  await check('the start cover: progress while the files come, the first frame without the cues, one click takes it away with the sound', async () => {
    const context = await browser.newContext();
    let letWasm, cuesAsked = 0;
    const wasmHeld = new Promise((resolve) => { letWasm = resolve; });
    await context.route(/karvold\.wasm$/, async (route) => { await wasmHeld; await route.continue(); });
    await context.route(/\.wav$/, () => { cuesAsked++; });  // never answered
    const opened = await open('', { context });
    const page = opened.page;
    await page.waitForFunction(() => /^Loading/.test(document.getElementById('cover-words').textContent), null, { timeout: 5000 });
    letWasm();
    await firstFrame(page);
    expect(await page.evaluate(() => !document.getElementById('cover').hidden), 'the cover went by itself');
    const words = await page.evaluate(() => document.getElementById('cover-words').textContent);
    expect(words === 'Click or press a key to play', `the cover says '${words}'`);
    expect(await page.evaluate(() => window.karvold.soundState()) === 'none', 'the sound started before a gesture');
    await page.click('#cover');
    expect(await page.evaluate(() => document.getElementById('cover').hidden && document.activeElement.id === 'stage'), 'the click left the cover');
    expect(await page.evaluate(() => window.karvold.soundState()) !== 'none', 'the click started no sound');
    expect(cuesAsked > 0, 'the cues were never asked for');
    await context.close();
  });

  await check('failures in words: no WebAssembly, a page opened from a file, a refused or missing recording with a way back', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => { delete window.WebAssembly; });
    const noWasm = await open('', { context });
    await noWasm.page.waitForFunction(() => document.documentElement.dataset.state === 'no-wasm', null, { timeout: 5000 });
    const text = (page) => page.evaluate(() => document.getElementById('failure').innerText);
    expect((await text(noWasm.page)).includes('needs WebAssembly'), await text(noWasm.page));
    await context.close();

    const fromFile = await openPage(browser, pageErrors, 'file://' + path.join(site, 'index.html'));
    await fromFile.page.waitForFunction(() => document.documentElement.dataset.state === 'failed-file', null, { timeout: 5000 });
    expect((await text(fromFile.page)).includes('bash scripts/web.sh'), await text(fromFile.page));
    await fromFile.context.close();

    const noScript = await open('', { contextOptions: { javaScriptEnabled: false } });
    const words = await noScript.page.evaluate(() => document.body.innerText);
    expect(words.includes('karvold needs JavaScript'), `without JavaScript: ${words}`);
    await noScript.context.close();

    extras.set('hook.rec', '# karvold 1.1.0 recording\ntick 1\nlevel 5\n');
    for (const [name, reason] of [['hook.rec', 'hook.rec:3: '], ['missing.rec', '404']]) {
      const refused = await open('?replay=' + name);
      const page = refused.page;
      await page.waitForFunction(() => document.documentElement.dataset.state === 'replay-refused', null, { timeout: 10000 });
      expect((await text(page)).includes(reason), `${name}: ${await text(page)}`);
      await page.click('text=Play a game instead');
      await firstFrame(page);
      expect(new URL(page.url()).search === '' && await page.title() === 'karvold', `the way back went to ${page.url()}`);
      await refused.context.close();
    }
  });

  await check('a replay that has run out goes back to a game: Escape, or Start on a touch screen', async () => {
    extras.set('short.rec', '# karvold 1.1.0 recording\n# hiscore 3\ntick 1\ndown space\ntick 1\nup space\ntick 5\ndown escape\n');
    for (const touchScreen of [false, true]) {
      const opened = await open('?replay=short.rec', touchScreen ? touchOptions(844, 390) : {});
      const page = opened.page;
      await page.waitForFunction(() => document.documentElement.dataset.state === 'replay-ended', null, { timeout: 10000 });
      const words = await page.evaluate(() => document.getElementById('live').textContent);
      expect(words.includes(touchScreen ? 'REPLAY ENDED - TAP START TO PLAY' : 'REPLAY ENDED - ESCAPE TO CLOSE'), `the words: ${words}`);
      if (touchScreen) {
        const client = await opened.context.newCDPSession(page);
        const b = await page.locator('#start').boundingBox();
        for (const [type, touchPoints] of [['touchStart', [{ x: b.x + b.width / 2, y: b.y + b.height / 2 }]], ['touchEnd', []]]) {
          await within(client.send('Input.dispatchTouchEvent', { type, touchPoints }), 5000, type);
        }
      } else {
        await page.keyboard.press('Escape');
      }
      await page.waitForURL((url) => url.search === '', { timeout: 10000 });
      await firstFrame(page);
      expect(await probe(page, 4) === 0, 'the game kept the replay\'s high score');
      await opened.context.close();
    }
  });

  await check('offline: after one visit the page reloads without a server and plays, cues included', async () => {
    const own = await serveSite(site);
    const context = await browser.newContext();
    const opened = await openPage(browser, pageErrors, own.base, { context });
    const page = opened.page;
    await firstFrame(page);
    await offlineReady(page);
    await own.close();
    // Only the offline copy counts: not what the browser's own cache happens to hold.
    await (await context.newCDPSession(page)).send('Network.clearBrowserCache');
    await page.reload();
    await firstFrame(page);
    expect(await page.title() === 'karvold', `offline title ${await page.title()}`);
    await page.keyboard.press('Shift');
    await page.waitForFunction(() => window.karvold.cuesDecoded === 5, null, { timeout: 10000 });
    await page.keyboard.press('Space');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    await context.close();
  });

  await check('a new build replaces the offline copy: its worker takes over and the old cache goes', async () => {
    const first = path.join(scratch, 'first'), next = path.join(scratch, 'next');
    fs.cpSync(site, first, { recursive: true });
    rebuild(site, next, 'nextbuild0001');
    const own = await serveSite(first);
    const context = await browser.newContext();
    const opened = await openPage(browser, pageErrors, own.base, { context });
    const page = opened.page;
    await firstFrame(page);
    const was = await page.evaluate(() => window.karvold.build);
    await offlineReady(page);
    own.setSite(next);
    await page.reload();
    await firstFrame(page);
    expect(await page.evaluate(() => window.karvold.build) === 'nextbuild0001', 'the reload kept the old build');
    let names = [];
    for (let i = 0; i < 200 && names.join() !== 'karvold-nextbuild0001'; i++) {
      await sleep(50);
      names = await page.evaluate(() => caches.keys());
    }
    expect(names.join() === 'karvold-nextbuild0001', `caches ${names} after ${was}`);
    await own.close();
    await (await context.newCDPSession(page)).send('Network.clearBrowserCache');
    await page.reload();
    await firstFrame(page);
    expect(await page.evaluate(() => window.karvold.build) === 'nextbuild0001', 'offline, the old build came back');
    await context.close();
  });

  await check('the frame loop rests: no animation frame on the idle title or paused, pictures only when a tick changed them', async () => {
    const opened = await open();
    const page = opened.page;
    await firstFrame(page);
    const idle = await framesOver(page, 600);
    expect(idle[0] === 0 && idle[1] === 0, `${idle[0]} frames and ${idle[1]} pictures on the idle title`);
    await page.keyboard.press('Space');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0');
    const before = await page.evaluate(() => [window.karvold.presents, Module._webProbe(2)]);
    await afterTicks(page, 20);
    const after = await page.evaluate(() => [window.karvold.presents, Module._webProbe(2)]);
    expect(after[0] > before[0] && after[0] - before[0] <= after[1] - before[1] + 1,
      `${after[0] - before[0]} pictures for ${after[1] - before[1]} ticks`);
    await page.keyboard.press('p');
    await waitTitle(page, 'LEVEL:1 SCORE:0 LIFE:0 (PAUSED)');
    const paused = await framesOver(page, 600);
    expect(paused[0] === 0, `${paused[0]} frames while paused`);
    await opened.context.close();
  });

  await check('Tab reaches every control in order with a focus ring; Enter on a focused button is the button\'s', async () => {
    const opened = await open();
    const page = opened.page;
    await firstFrame(page);
    const order = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => {
        const element = document.activeElement;
        const ringed = element.id === 'choose' ? element.parentElement : element;
        const ring = element.id === 'stage' ? getComputedStyle(element, '::after').borderTopStyle
          : getComputedStyle(ringed).outlineStyle;
        return element.id + (ring === 'solid' ? '' : ' (no ring)');
      }));
    }
    expect(order.join() === 'stage,pause,mute,fullscreen,save,choose', `Tab went ${order.join(', ')}`);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.activeElement.id) === 'pause', 'Shift+Tab did not go back');
    await page.keyboard.press('Enter');
    await waitTitle(page, 'karvold (PAUSED)');
    await page.keyboard.press('Space');
    await waitTitle(page, 'karvold');
    expect(await probe(page, 3) === 0, 'Space on the focused button started a game');
    await opened.context.close();
  });

  await check('mute is kept and said; the system\'s reduced motion turns calm flashes on unless chosen otherwise', async () => {
    const opened = await open();
    const page = opened.page;
    await firstFrame(page);
    await page.keyboard.press('m');
    await page.waitForFunction(() => document.getElementById('live').textContent.includes('MUTED'), null, { timeout: 5000 });
    await page.reload();
    await firstFrame(page);
    expect(await probe(page, 9) === 1, 'the reload forgot the mute');
    expect(await page.evaluate(() => document.getElementById('mute').textContent.startsWith('Unmute')), 'the button does not say it');
    await page.keyboard.press('m');
    await page.waitForFunction(() => document.getElementById('live').textContent.includes('SOUND ON'), null, { timeout: 5000 });
    expect(await probe(page, 8) === 0, 'calm flashes without reduced motion');
    await opened.context.close();
    const calm = await open('', { contextOptions: { reducedMotion: 'reduce' } });
    await firstFrame(calm.page);
    expect(await probe(calm.page, 8) === 1, 'reduced motion left the flashes as they are');
    await calm.page.evaluate(() => localStorage.setItem('karvold.calmFlashes', 'no'));
    await calm.page.reload();
    await firstFrame(calm.page);
    expect(await probe(calm.page, 8) === 0, 'the player\'s choice lost to reduced motion');
    await calm.context.close();
  });

  await check('a second tab sees a new high score on its title, never a lower one', async () => {
    const context = await browser.newContext();
    const first = await openPage(browser, pageErrors, base, { context });
    await firstFrame(first.page);
    await first.page.evaluate(() => {
      window.heard = 0;
      window.addEventListener('storage', () => { window.heard++; });
    });
    const second = await context.newPage();
    await second.goto(base);
    await second.evaluate(() => localStorage.setItem('karvold.hiscore', '64000000'));
    await waitTitle(first.page, 'HI-SCORE:100');
    await second.evaluate(() => localStorage.setItem('karvold.hiscore', '05000000'));
    await first.page.waitForFunction(() => window.heard === 2, null, { timeout: 5000 });
    expect(await first.page.title() === 'HI-SCORE:100', `a lower score showed: ${await first.page.title()}`);
    await context.close();
  });

  await check('a controller press takes the cover away and starts the sound', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
      window.fakePad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 1, buttons, axes: [0, 0, 0, 0] };
      window.padShown = false;
      navigator.getGamepads = () => (window.padShown ? [window.fakePad] : []);
    });
    const opened = await open('', { context });
    const page = opened.page;
    await firstFrame(page);
    await page.evaluate(() => {
      window.padShown = true;
      window.dispatchEvent(new Event('gamepadconnected'));
      window.fakePad.buttons[0] = { pressed: true, touched: true, value: 1 };
    });
    await page.waitForFunction(() => window.karvold.soundState() !== 'none' && document.getElementById('cover').hidden, null, { timeout: 5000 });
    await context.close();
  });

  await check('scripts/serve-web.py: gzip where taken, the types of .wasm and the manifest, nothing outside the site', async () => {
    const server = spawn('python3', [path.join(repo, 'scripts', 'serve-web.py'), '--port', '0', site], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      const line = await new Promise((resolve, reject) => {
        server.stdout.once('data', (data) => resolve(String(data)));
        server.once('exit', (status) => reject(new Error(`serve-web.py ended with ${status}`)));
      });
      const address = /http:\/\/127\.0\.0\.1:\d+\//.exec(line)[0];
      const build = fs.readdirSync(site).find((name) => name.startsWith('b-'));
      const ask = (name, encoding) => new Promise((resolve, reject) => {
        http.get(address + name, { headers: encoding ? { 'Accept-Encoding': encoding } : {} }, (response) => {
          const parts = [];
          response.on('data', (part) => parts.push(part));
          response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(parts) }));
        }).on('error', reject);
      });
      const wasm = await ask(build + '/karvold.wasm', 'gzip, deflate');
      expect(wasm.status === 200 && wasm.headers['content-type'] === 'application/wasm' && wasm.headers['content-encoding'] === 'gzip',
        `karvold.wasm: ${wasm.status} ${JSON.stringify(wasm.headers)}`);
      expect(zlib.gunzipSync(wasm.body).equals(fs.readFileSync(path.join(site, build, 'karvold.wasm'))), 'the gzipped .wasm is another file');
      const page = await ask('', '');
      expect(page.status === 200 && page.headers['content-encoding'] === undefined && page.body.toString().includes('<!doctype html>'), 'the page without gzip');
      const manifest = await ask('manifest.webmanifest', 'gzip');
      expect(manifest.headers['content-type'] === 'application/manifest+json', `the manifest is ${manifest.headers['content-type']}`);
      const icons = JSON.parse(zlib.gunzipSync(manifest.body)).icons.map((icon) => icon.sizes).join();
      expect(icons === '192x192,512x512', `the manifest's icons: ${icons}`);
      for (const name of ['../README.md', '%2e%2e/README.md', build + '/../../README.md', '.git/HEAD', 'index.html.gz']) {
        expect((await ask(name, 'gzip')).status === 404, `${name} was served`);
      }
    } finally {
      server.kill();
    }
  });

  await check('no page error', async () => {
    expect(pageErrors.length === 0, pageErrors.join('\n'));
  });
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
process.exit(done());
