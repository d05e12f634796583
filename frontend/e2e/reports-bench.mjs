#!/usr/bin/env node
// Timings of the report workspace with a monthly overview of 5,000 entries,
// against the real program in browser mode: from the PreviewReport answer
// arriving in the page until the table's first rows are in the frame, and
// the frame times of a scripted scroll through the table (frames over 50 ms
// are visible stutter). Prints the median and the slowest. Not part of the
// checks.
import { Program, employeeInput, entryInput, launchBrowser, printTimings } from './harness.mjs';

const kEmployees = 5000;
const kRounds = 9;
const bin = process.env.KELMIRA_BIN;
const program = new Program(bin);
process.on('exit', () => program.kill());

if (!bin) throw new Error('KELMIRA_BIN is not set');
let browser = null;
try {
  const app = await program.start();
  await program.call('CreateOperator', [{ displayName: 'Ana Kovač', pin: '2468', pinConfirm: '2468', currentPin: '' }]);
  const department = await program.call('SaveDepartment', [{ id: 0, code: 'PRO', name: 'Proizvodnja', active: true }]);
  const seedStart = Date.now();
  const period = await program.call('CreatePayrollPeriod', [2026, 3]);
  for (let i = 1; i <= kEmployees; i++) {
    const input = employeeInput(`B-${String(i).padStart(4, '0')}`, `Ime${i}`, `Prezime${i}`, {
      departmentId: department.id,
    });
    const created = await program.call('CreateEmployee', [input]);
    await program.call('SavePayrollEntry', [
      period.id,
      created.employee?.id ?? created.id,
      entryInput({ regularTime: `${100 + (i % 80)}:00` }),
    ]);
  }
  console.log(
    `seeded ${kEmployees} employees with completed entries in ${((Date.now() - seedStart) / 1000).toFixed(0)} s`,
  );

  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
  const page = await context.newPage();
  // The page's own clock at the moment each preview answer has arrived whole.
  await page.addInitScript(() => {
    const fetch = window.fetch.bind(window);
    window.fetch = async (...args) => {
      const response = await fetch(...args);
      if (String(args[0]).includes('PreviewReport')) {
        await response.clone().arrayBuffer();
        window.__answerAt = performance.now();
      }
      return response;
    };
  });
  page.setDefaultTimeout(60000);
  await page.goto(app.url);
  await page
    .getByRole('navigation', { name: 'Glavna navigacija' })
    .getByRole('button', { name: 'Izvještaji', exact: true })
    .click();
  await page.getByText('Odaberite parametre izvještaja').waitFor();
  const type = page.getByLabel('Vrsta izvještaja');

  const shown = [];
  const roundTrip = [];
  for (let i = 0; i < kRounds; i++) {
    // Another type and back removes the preview, so each round draws anew.
    await type.selectOption({ label: 'Pregled po odjelu' });
    await type.selectOption({ label: 'Mjesečni pregled' });
    await page.getByText('Odaberite parametre izvještaja').waitFor();
    await page.evaluate(() => {
      window.__shown = new Promise((resolve) => {
        const done = () => document.querySelector('.report-preview tbody tr[aria-rowindex="2"]') !== null;
        const observer = new MutationObserver(() => {
          if (!done()) return;
          observer.disconnect();
          // The rows are in the document; this frame paints them.
          requestAnimationFrame(() => resolve(performance.now()));
        });
        observer.observe(document.body, { subtree: true, childList: true });
      });
    });
    const clicked = await page.evaluate(() => performance.now());
    await page.getByRole('button', { name: 'Prikaži pregled' }).click();
    const [at, answer] = await page.evaluate(async () => [await window.__shown, window.__answerAt]);
    shown.push(at - answer);
    roundTrip.push(at - clicked);
  }
  const rendered = await page.locator('.report-preview tbody tr:not(.report-spacer)').count();
  console.log(`rows in the page: ${rendered} of ${await page.locator('.report-head .badge').innerText()}`);

  // Where the main thread's time goes during the scroll (Chromium's own counters).
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () =>
    Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();

  // A scripted scroll to the end and back, 240 px per frame.
  const { times: frames, longTasks } = await page.evaluate(async () => {
    const box = document.querySelector('.report-preview .report-table');
    // Main-thread tasks over 50 ms while scrolling (script, style, layout).
    const longTasks = [];
    const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ type: 'longtask' });
    const times = [];
    let last = performance.now();
    const step = (down) =>
      new Promise((resolve) => {
        requestAnimationFrame((now) => {
          times.push(now - last);
          last = now;
          box.scrollTop += down ? 240 : -240;
          resolve();
        });
      });
    const end = box.scrollHeight - box.clientHeight;
    if (end <= 0) throw new Error('the table box does not scroll its rows: the page holds all of them');
    while (box.scrollTop < end - 1) await step(true);
    while (box.scrollTop > 0) await step(false);
    longTasks.push(...observer.takeRecords().map((e) => e.duration));
    observer.disconnect();
    return { times: times.slice(1), longTasks };
  });
  const sortedFrames = [...frames].sort((a, b) => a - b);
  console.log(
    `scroll: ${frames.length} frames, median ${sortedFrames[Math.floor(frames.length / 2)].toFixed(1)} ms, ` +
      `slowest ${sortedFrames[frames.length - 1].toFixed(1)} ms, over 50 ms: ${frames.filter((t) => t > 50).length}; ` +
      `main-thread tasks over 50 ms: ${longTasks.length} (longest ${Math.max(0, ...longTasks).toFixed(0)} ms)`,
  );

  const after = await metrics();
  const spent = (name) => ((after[name] - before[name]) * 1000).toFixed(0);
  console.log(
    `scroll main thread: script ${spent('ScriptDuration')} ms, style ${spent('RecalcStyleDuration')} ms, ` +
      `layout ${spent('LayoutDuration')} ms, all tasks ${spent('TaskDuration')} ms over ${frames.length} frames`,
  );

  // Keyboard: the table box takes the focus; End reaches the last entry and
  // the head still lines up with the cells.
  await page.locator('.report-preview .report-table').focus();
  await page.keyboard.press('End');
  await page.locator(`.report-preview tbody tr[aria-rowindex="${kEmployees + 1}"]`).waitFor();
  const head = await page.locator('.report-preview thead th').nth(5).boundingBox();
  const cell = await page
    .locator(`.report-preview tbody tr[aria-rowindex="${kEmployees + 1}"] td`)
    .nth(5)
    .boundingBox();
  console.log(`after End: the last entry is shown; column 6 head x ${head.x.toFixed(1)}, cell x ${cell.x.toFixed(1)}`);

  printTimings('preview: answer → first rows in the frame', shown);
  printTimings('preview: click → first rows in the frame (whole round trip)', roundTrip);
} finally {
  if (browser) await browser.close().catch(() => {});
  await program.stop();
}
