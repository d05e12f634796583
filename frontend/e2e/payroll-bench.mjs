#!/usr/bin/env node
// Timings of the entry workspace with 1,000 employees in the month, against
// the real program in browser mode: choosing another employee until its
// form shows, a draft save from the program's answer until the recalculated
// total shows, opening the transport grid of 1,000 rows until its rows show,
// the frame gaps while that grid scrolls, and a lock of the completed month
// from the click to its result. Prints the median and the slowest of each.
// Not part of the checks.
import { Program, entryInput, launchBrowser, printTimings } from './harness.mjs';

const kEmployees = 1000;
const kRounds = 15;
const kPin = '2468';
const bin = process.env.KELMIRA_BIN;
const program = new Program(bin);
process.on('exit', () => program.kill());

let browser = null;
try {
  const app = await program.start();
  await program.call('CreateOperator', [{ displayName: 'Ana Kovač', pin: kPin, pinConfirm: kPin, currentPin: '' }]);
  for (let i = 1; i <= kEmployees; i++) {
    const code = `B-${String(i).padStart(4, '0')}`;
    await program.call('CreateEmployee', [
      {
        employee: {
          id: 0,
          code,
          firstName: `Ime${i}`,
          lastName: `Prezime${i}`,
          departmentId: 0,
          branchId: 0,
          payrollType: 'SAT',
        },
        settings: {
          validFrom: '2024-01-01',
          payrollType: 'SAT',
          regularRate: '10,00',
          sickRate: '',
          vacationRate: '',
          holidayRate: '',
          workFromHomeRate: '',
          waitingRate: '',
          fixedAmount: '',
          transport: '5,00',
          transportMode: 'PER_DAY',
          mobileAllowance: '',
          sundayBonus: '',
          overtimeBonus: '',
          nightBonus: '',
        },
      },
    ]);
  }
  const period = await program.call('CreatePayrollPeriod', [2026, 3]);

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
  await page
    .getByRole('navigation', { name: 'Glavna navigacija' })
    .getByRole('button', { name: 'Obračun', exact: true })
    .click();
  await page.getByRole('button', { name: 'Unos po djelatniku' }).click();
  const person = page.locator('.entry-person h2');
  await person.waitFor();

  // Choosing: PageDown to the next employee until the new name shows.
  const choose = [];
  for (let i = 0; i < kRounds; i++) {
    const before = await person.innerText();
    const start = await page.evaluate(() => performance.now());
    await page.keyboard.press('PageDown');
    await page.waitForFunction((old) => document.querySelector('.entry-person h2')?.textContent !== old, before, {
      polling: 'raf',
    });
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
    console.log(
      `grid rows in the page: ${rendered} of ${await page.locator('.transport-dialog strong').first().innerText()}`,
    );
    await page.keyboard.press('Escape');
    await page.locator('.transport-dialog').waitFor({ state: 'detached' });
  }

  // Enter walks down the day fields past the rendered window's edge.
  await page.getByRole('button', { name: 'Prijevoz · brzi unos' }).click();
  await page.locator('.transport-scroll input').first().focus();
  for (let i = 0; i < 40; i++) await page.keyboard.press('Enter');
  const focused = await page.evaluate(() => document.activeElement?.getAttribute('aria-label'));
  console.log(`after 40 Enter presses the focus is on: ${focused}`);

  // Scrolling the grid to its end and back, 240 px a frame: the gaps
  // between frames while it moves.
  const frames = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const box = document.querySelector('.transport-scroll');
        const gaps = [];
        let last = performance.now();
        let down = true;
        const step = (now) => {
          gaps.push(now - last);
          last = now;
          box.scrollTop += down ? 240 : -240;
          if (down && box.scrollTop + box.clientHeight >= box.scrollHeight) down = false;
          if (!down && box.scrollTop === 0) return resolve(gaps.slice(1));
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
  await page.keyboard.press('Escape');
  await page.locator('.transport-dialog').waitFor({ state: 'detached' });

  // Locking the month of 1,000 completed entries from the page: from the
  // click until the result names the backup, and whether the progress of
  // the backup was on screen meanwhile.
  const rows = await program.call('ListPayrollEmployees', [period.id]);
  for (const row of rows) {
    await program.call('SavePayrollEntry', [
      period.id,
      row.employeeId,
      entryInput({ regularTime: '160:00', transportDays: '20' }),
    ]);
  }
  await page.getByRole('button', { name: 'Povratak na periode' }).click();
  await page.getByRole('button', { name: 'Zaključi mjesec' }).click();
  const lock = page.getByRole('dialog', { name: /Zaključavanje/ });
  await lock.getByLabel('PIN aktivnog operatora *').fill(kPin);
  await page.evaluate(() => {
    window.__progressSeen = false;
    const observer = new MutationObserver(() => {
      if (document.querySelector('.lock-progress')) {
        window.__progressSeen = true;
        observer.disconnect();
      }
    });
    observer.observe(document.body, { subtree: true, childList: true });
  });
  const lockStart = await page.evaluate(() => performance.now());
  await lock.getByRole('button', { name: 'Izradi backup i zaključi' }).click();
  await page.getByText(/je sigurno kopiran, zaključan i premješten u arhivu/).waitFor({ timeout: 120000 });
  const lockMs = (await page.evaluate(() => performance.now())) - lockStart;
  const progressSeen = await page.evaluate(() => window.__progressSeen);

  printTimings('choose employee (PageDown, incl. GetPayrollEntry)', choose);
  printTimings('save: answer → recalculated total shown', save);
  printTimings('save: key → recalculated total shown (whole round trip)', roundTrip);
  printTimings('transport grid open (incl. ListPayrollTransportEntries)', grid);
  const slow = frames.filter((gap) => gap > 50).length;
  printTimings(`transport grid scroll, frame gaps (${slow} over 50 ms)`, frames);
  console.log(
    `lock of 1,000 completed entries from the click: ${lockMs.toFixed(0)} ms; backup progress shown: ${progressSeen}`,
  );
} finally {
  if (browser) await browser.close().catch(() => {});
  await program.stop();
}
