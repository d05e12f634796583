#!/usr/bin/env node
// Speed of the interface in browser mode against the real program, with
// 5,000 employees: navigation to the first interactive screen, one search
// keystroke to the updated list, a click on a row to the shown card, and the
// frames of a fast scroll through the whole list. Prints the figures.
//
//   KELMIRA_BIN=build/shell/kelmira node bench/screens_bench.mjs [employees]
//
// Uses frontend/e2e/harness.mjs (playwright-core with Debian's Chromium).
import { Program, employeeInput, launchBrowser } from '../frontend/e2e/harness.mjs';

const bin = process.env.KELMIRA_BIN;
const employeeCount = Number(process.argv[2] ?? '5000');
const kFirst = ['Ana', 'Ivana', 'Marko', 'Petar', 'Lejla', 'Amar', 'Jasmina', 'Emir', 'Dario', 'Maja', 'Nermin', 'Sanja', 'Tarik', 'Vesna', 'Zlatan', 'Lana'];
const kLast = ['Babić', 'Kovač', 'Horvat', 'Hodžić', 'Marić', 'Perić', 'Zorić', 'Jurić', 'Begić', 'Delić', 'Šarić', 'Tomić', 'Mujić', 'Knežević', 'Pavić', 'Radić'];

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const f = (v) => v.toFixed(1);
  return `median ${f(at(0.5))} ms, p90 ${f(at(0.9))} ms, max ${f(sorted[sorted.length - 1])} ms (n=${sorted.length})`;
}

async function seed(program) {
  await program.call('CreateOperator', [{ displayName: 'Ana Kovač', pin: '1234', pinConfirm: '1234', currentPin: '' }]);
  const dep = await program.call('SaveDepartment', [{ id: 0, code: 'P', name: 'Prodaja', active: true }]);
  const started = performance.now();
  let next = 0;
  const worker = async () => {
    while (next < employeeCount) {
      const i = next++;
      const first = kFirst[i % kFirst.length];
      const last = kLast[Math.floor(i / kFirst.length) % kLast.length];
      const rate = `${8 + (i % 9)},${String(i % 100).padStart(2, '0')}`;
      await program.call('CreateEmployee', [employeeInput(`E${String(i + 1).padStart(5, '0')}`, first, last, { departmentId: i % 2 ? dep.id : 0, regularRate: rate })]);
    }
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
  console.log(`seeded ${employeeCount} employees in ${((performance.now() - started) / 1000).toFixed(1)} s`);
}

// Navigation to the first interactive screen: the overview's status cards
// with no overlay left. The page times it itself, from navigation start to
// the end of the frame that first shows that state (the task after that
// frame's paint); the driver's view, from goto to the page's answer, adds its
// own round trips. Also from the page's clock: when app.js had
// arrived, when the start-up calls had answered, and when the shell's
// finished state was put into the document.
async function measureStart(browser, app, runs) {
  const shown = [];
  const driver = [];
  const scripts = [];
  const calls = [];
  const committed = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
    await context.addInitScript(() => {
      const interactive = () => document.querySelector('.status-card') !== null && document.querySelector('.overlay--loading') === null;
      window.__kelmiraStart = new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!interactive()) return;
          observer.disconnect();
          const committed = performance.now();
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve({ committed, shown: performance.now() });
            channel.port2.postMessage(null);
          });
        });
        observer.observe(document, { childList: true, subtree: true });
      });
    });
    const page = await context.newPage();
    const t0 = performance.now();
    await page.goto(app.url, { waitUntil: 'commit' });
    // One call that waits in the page: polling from the driver would take
    // the page's main thread while it starts.
    const start = await page.evaluate(() => window.__kelmiraStart);
    driver.push(performance.now() - t0);
    const timing = await page.evaluate(() => {
      const entries = performance.getEntriesByType('resource');
      const script = entries.find((e) => e.name.endsWith('/assets/app.js'));
      const startCalls = entries.filter((e) => e.name.includes('/api/call/Get'));
      return {
        script: script.responseEnd,
        calls: Math.max(...startCalls.map((e) => e.responseEnd)),
      };
    });
    shown.push(start.shown);
    scripts.push(timing.script);
    calls.push(timing.calls);
    committed.push(start.committed);
    await context.close();
  }
  console.log(`navigation to the first interactive screen, timed by the page: ${stats(shown)}`);
  console.log(`  the same as the driver saw it (with its round trips): ${stats(driver)}`);
  console.log(`  app.js received by: ${stats(scripts)}`);
  console.log(`  start-up calls answered by: ${stats(calls)}`);
  console.log(`  finished shell in the document by: ${stats(committed)}`);
}

async function measureEmployees(browser, app) {
  const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
  const page = await context.newPage();
  page.setDefaultTimeout(30000);
  await page.goto(app.url);
  await page.locator('.status-card').first().waitFor();
  const t0 = performance.now();
  await page.getByRole('button', { name: 'Djelatnici', exact: true }).click();
  await page.locator('.list-count', { hasText: `${employeeCount} zapisa` }).waitFor();
  await page.locator('.card-head h2').waitFor();
  console.log(`opening the register with ${employeeCount} rows (list and first card): ${(performance.now() - t0).toFixed(0)} ms`);

  // In the page: from each key press to the first frame after the list
  // changed.
  await page.evaluate(() => {
    const w = window;
    w.benchKeys = [];
    const list = document.querySelector('[aria-label="Popis djelatnika"]');
    let pressed = 0;
    document.querySelector('input[type="search"]').addEventListener('keydown', () => {
      pressed = performance.now();
    });
    new MutationObserver(() => {
      if (pressed === 0) return;
      const from = pressed;
      pressed = 0;
      requestAnimationFrame(() => setTimeout(() => w.benchKeys.push(performance.now() - from), 0));
    }).observe(list, { subtree: true, childList: true, characterData: true });
  });
  const search = page.getByLabel('Pretraži djelatnike');
  for (const text of ['ana', 'mar', 'hod', 'e01', 'lej', 'tom']) {
    await search.click();
    for (const ch of text) {
      await page.keyboard.press(ch);
      await page.waitForTimeout(60);
    }
    await page.waitForResponse((r) => r.url().endsWith('/api/call/ListEmployees'));
    for (let i = 0; i < text.length; i++) await page.keyboard.press('Backspace');
    await page.waitForResponse((r) => r.url().endsWith('/api/call/ListEmployees'));
  }
  const keys = await page.evaluate(() => window.benchKeys);
  console.log(`search keystroke to updated list: ${stats(keys)}`);
  await page.locator('.list-count', { hasText: `${employeeCount} zapisa` }).waitFor();

  // Opening a card: click on a row to the first frame with its name shown.
  const opens = [];
  const listbox = page.getByRole('listbox', { name: 'Popis djelatnika' });
  const rows = listbox.getByRole('option');
  for (let i = 1; i <= 12; i++) {
    const row = rows.nth(i % 8);
    const name = (await row.locator('strong').innerText()).trim();
    const code = (await row.locator('.employee-code').innerText()).trim();
    const took = await page.evaluate(
      ({ code }) =>
        new Promise((resolve) => {
          const target = [...document.querySelectorAll('[role="option"]')].find((r) => r.querySelector('.employee-code')?.textContent === code);
          const start = performance.now();
          const done = () => {
            const eyebrow = document.querySelector('.card-head .eyebrow');
            const busy = document.querySelector('.card-body button[type="submit"]:disabled');
            if (eyebrow?.textContent === code && !busy) requestAnimationFrame(() => resolve(performance.now() - start));
            else requestAnimationFrame(done);
          };
          target.click();
          requestAnimationFrame(done);
        }),
      { code },
    );
    if (name) opens.push(took);
    await listbox.getByRole('option', { selected: true }).waitFor();
  }
  console.log(`row click to shown card: ${stats(opens)}`);

  // Scrolling: the list moved by 1,200 px a frame through all rows; frame
  // intervals above 1.5 × 16.7 ms count as dropped.
  const frames = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const list = document.querySelector('[aria-label="Popis djelatnika"]');
        const gaps = [];
        let last = performance.now();
        const step = () => {
          const now = performance.now();
          gaps.push(now - last);
          last = now;
          if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) {
            resolve(gaps.slice(1));
            return;
          }
          list.scrollTop += 1200;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
  const dropped = frames.filter((g) => g > 25).length;
  console.log(`scroll through ${employeeCount} rows: ${frames.length} frames, ${dropped} over 25 ms; frame interval ${stats(frames)}`);
  const rendered = await listbox.getByRole('option').count();
  console.log(`rows in the document while scrolling: ${rendered}`);
  await context.close();
}

if (!bin) throw new Error('KELMIRA_BIN is not set');
const program = new Program(bin);
process.on('exit', () => program.kill());
let browser = null;
try {
  const app = await program.start();
  await seed(program);
  browser = await launchBrowser();
  await measureStart(browser, app, 11);
  await measureEmployees(browser, app);
} finally {
  if (browser) await browser.close().catch(() => {});
  await program.stop();
}
