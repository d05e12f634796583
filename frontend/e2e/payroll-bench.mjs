#!/usr/bin/env node
// Timings of the entry workspace with 1,000 employees in the month, against
// the real program in browser mode: choosing another employee until its
// form shows, a draft save from the program's answer until the recalculated
// total shows, and opening the transport grid of 1,000 rows until its rows
// show. Prints the median and the slowest of each. Not part of the checks.
import { Program, launchBrowser } from './harness.mjs';

const kEmployees = 1000;
const kRounds = 15;
const bin = process.env.KELMIRA_BIN;
const program = new Program(bin);
process.on('exit', () => program.kill());

function summary(name, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`${name}: median ${median.toFixed(1)} ms, slowest ${sorted[sorted.length - 1].toFixed(1)} ms (${values.length} runs)`);
}

let browser = null;
try {
  const app = await program.start();
  await program.call('CreateOperator', [{ displayName: 'Ana Kovač', pin: '2468', pinConfirm: '2468', currentPin: '' }]);
  for (let i = 1; i <= kEmployees; i++) {
    const code = `B-${String(i).padStart(4, '0')}`;
    await program.call('CreateEmployee', [
      {
        employee: { id: 0, code, firstName: `Ime${i}`, lastName: `Prezime${i}`, departmentId: 0, branchId: 0, payrollType: 'SAT' },
        settings: {
          validFrom: '2024-01-01', payrollType: 'SAT', regularRate: '10,00', sickRate: '', vacationRate: '', holidayRate: '', workFromHomeRate: '',
          waitingRate: '', fixedAmount: '', transport: '5,00', transportMode: 'PER_DAY', mobileAllowance: '', sundayBonus: '', overtimeBonus: '', nightBonus: '',
        },
      },
    ]);
  }
  await program.call('CreatePayrollPeriod', [2026, 3]);

  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
  const page = await context.newPage();
  // The page's own clock at the moment each program answer has arrived.
  await page.addInitScript(() => {
    const fetch = window.fetch.bind(window);
    window.fetch = async (...args) => {
      const response = await fetch(...args);
      if (String(args[0]).includes('SavePayrollEntry')) {
        await response.clone().arrayBuffer();
        window.__answerAt = performance.now();
      }
      return response;
    };
  });
  page.setDefaultTimeout(30000);
  await page.goto(app.url);
  await page.getByRole('navigation', { name: 'Glavna navigacija' }).getByRole('button', { name: 'Obračun', exact: true }).click();
  await page.getByRole('button', { name: 'Unos po djelatniku' }).click();
  const person = page.locator('.entry-person h2');
  await person.waitFor();

  // Choosing: PageDown to the next employee until the new name shows.
  const choose = [];
  for (let i = 0; i < kRounds; i++) {
    const before = await person.innerText();
    const start = await page.evaluate(() => performance.now());
    await page.keyboard.press('PageDown');
    await page.waitForFunction((old) => document.querySelector('.entry-person h2')?.textContent !== old, before, { polling: 'raf' });
    choose.push((await page.evaluate(() => performance.now())) - start);
  }

  // Saving: from the program's answer to the recalculated total on screen.
  const save = [];
  const roundTrip = [];
  for (let i = 0; i < kRounds; i++) {
    const hours = `${100 + i}:00`;
    await page.locator('#entry-regularTime').fill(hours);
    const want = `${(100 + i) * 10},00 KM`.replace(/^(\d)(\d{3})/, '$1.$2');
    await page.evaluate((text) => {
      window.__shown = new Promise((resolve) => {
        const total = () => document.querySelector('[data-testid=entry-total]')?.textContent;
        const observer = new MutationObserver(() => {
          if (total() === text) {
            observer.disconnect();
            resolve(performance.now());
          }
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
    }, want);
    const pressed = await page.evaluate(() => performance.now());
    await page.keyboard.press('Control+s');
    const [shown, at] = await page.evaluate(async () => [await window.__shown, window.__answerAt]);
    save.push(shown - at);
    roundTrip.push(shown - pressed);
    await page.getByText('Skica obračuna je spremljena.').waitFor();
  }

  // The transport grid of 1,000 rows: from the click until rows show.
  const grid = [];
  for (let i = 0; i < 5; i++) {
    const start = await page.evaluate(() => performance.now());
    await page.getByRole('button', { name: 'Prijevoz · brzi unos' }).click();
    await page.locator('.transport-scroll .transport-row').first().waitFor();
    grid.push((await page.evaluate(() => performance.now())) - start);
    const rendered = await page.locator('.transport-scroll .transport-row').count();
    console.log(`grid rows in the page: ${rendered} of ${await page.locator('.transport-dialog strong').first().innerText()}`);
    await page.keyboard.press('Escape');
    await page.locator('.transport-dialog').waitFor({ state: 'detached' });
  }

  // Enter walks down the day fields past the rendered window's edge.
  await page.getByRole('button', { name: 'Prijevoz · brzi unos' }).click();
  await page.locator('.transport-scroll input').first().focus();
  for (let i = 0; i < 40; i++) await page.keyboard.press('Enter');
  const focused = await page.evaluate(() => document.activeElement?.getAttribute('aria-label'));
  console.log(`after 40 Enter presses the focus is on: ${focused}`);
  await page.keyboard.press('Escape');

  summary('choose employee (PageDown, incl. GetPayrollEntry)', choose);
  summary('save: answer → recalculated total shown', save);
  summary('save: key → recalculated total shown (whole round trip)', roundTrip);
  summary('transport grid open (incl. ListPayrollTransportEntries)', grid);
} finally {
  if (browser) await browser.close().catch(() => {});
  await program.stop();
}
