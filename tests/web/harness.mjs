// What the page's tests share: named checks that go on after a failure, headless Chromium and
// pages opened on a served site.
import { chromium } from 'playwright-core';

const CHROMIUM = '/usr/bin/chromium';

export function expect(condition, what) {
  if (!condition) throw new Error(what);
}

// Runs checks by name, each on after the last failed; done() gives the exit status. With
// KARVOLD_WEB_ONLY set, only the checks whose names hold it run.
export function makeChecks() {
  const failures = [];
  let passed = 0;
  const only = process.env.KARVOLD_WEB_ONLY || '';
  return {
    async check(name, body) {
      if (!name.includes(only)) return;
      try {
        await body();
        passed++;
        console.log(`ok   ${name}`);
      } catch (error) {
        failures.push(name);
        console.log(`FAIL ${name}\n     ${String(error && error.stack || error).split('\n').slice(0, 4).join('\n     ')}`);
      }
    },
    done() {
      console.log(`${passed} passed, ${failures.length} failed`);
      return failures.length === 0 ? 0 : 1;
    },
  };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true,
    args: ['--autoplay-policy=no-user-gesture-required', '--no-sandbox'] });
}

// Opens base + query in a new context (or options.context), page errors collected in errors.
export async function openPage(browser, errors, address, options = {}) {
  const context = options.context || await browser.newContext(options.contextOptions || {});
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(address);
  return { context, page };
}

export const firstFrame = (page) =>
  page.waitForFunction(() => window.karvold && window.karvold.firstFrameAt !== null, null, { timeout: 10000 });
export const probe = (page, what) => page.evaluate((w) => Module._webProbe(w), what);
export const waitTitle = (page, title) =>
  page.waitForFunction((t) => document.title === t, title, { timeout: 10000 });
// Resolves once n more ticks have run.
export async function afterTicks(page, n) {
  const t = await probe(page, 2);
  await page.waitForFunction((end) => Module._webProbe(2) >= end, t + n, { timeout: 5000 });
}
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// promise, or a failure naming what after ms: for the calls that have no timeout of their own.
export function within(promise, ms, what) {
  let timer;
  const late = new Promise((resolve, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
