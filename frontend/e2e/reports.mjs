#!/usr/bin/env node
// End-to-end checks of the report workspace ("Izvještaji") against the real
// program in browser mode (`$KELMIRA_BIN --serve` on a fresh data folder)
// with Debian's Chromium: the empty states before any month is locked, the
// control preview of an open month, every report type previewed and saved as
// PDF through the page's path prompt (file, permissions and text checked with
// pdftotext), the Excel workbook, a refused existing name, a cancelled prompt,
// a failed preview and the employee card's rules.
// Prints "N passed, N failed". KELMIRA_SCREENSHOT_DIR=<dir> saves a picture
// of every screen and dialog at 1360×850 and 1080×680.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import {
  Program,
  assert,
  createScreenScript,
  employeeInput,
  entryInput,
  equal,
  launchBrowser,
  runScript,
} from './harness.mjs';

const kWait = 15000;
const kPin = '2468';
const bin = process.env.KELMIRA_BIN;

const ui = createScreenScript('reports-', { wait: kWait });
const { counts, check, screenshots, newPage } = ui;
const program = new Program(bin);
let browser = null;
const exportDir = mkdtempSync(join(tmpdir(), 'kelmira-reports-'));
process.on('exit', () => {
  program.kill();
  rmSync(exportDir, { recursive: true, force: true });
});

function pdfText(path) {
  return execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
}

function ownerOnly(path) {
  return (statSync(path).mode & 0o777).toString(8);
}

async function texts(locator) {
  return (await locator.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
}

async function main() {
  if (!bin) throw new Error('KELMIRA_BIN is not set');
  const app = await program.start();
  console.log(`program at ${app.base}`);
  await program.call('CreateOperator', [{ displayName: 'Ana Kovač', pin: kPin, pinConfirm: kPin, currentPin: '' }]);
  const production = await program.call('SaveDepartment', [{ id: 0, code: 'PRO', name: 'Proizvodnja', active: true }]);
  const office = await program.call('SaveDepartment', [{ id: 0, code: 'UPR', name: 'Uprava', active: true }]);
  await program.call('SaveDepartment', [{ id: 0, code: 'SKL', name: 'Skladište', active: true }]);
  const fix = employeeInput('D-003', 'Marija', 'Horvat', { payrollType: 'FIX', departmentId: office.id });
  fix.settings.fixedAmount = '1.500,00';
  const ids = {};
  for (const input of [
    employeeInput('D-001', 'Ivana', 'Babić', { departmentId: production.id }),
    employeeInput('D-002', 'Petar', 'Zorić', { departmentId: production.id, regularRate: '12,50' }),
    fix,
  ]) {
    const created = await program.call('CreateEmployee', [input]);
    ids[input.employee.code] = created.employee?.id ?? created.id;
  }

  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
  const page = await newPage(context);
  ui.page = page;
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  const sent = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/api/call/PreviewReport')) sent.push(JSON.parse(r.postData() ?? '[]')[0]);
  });
  await page.goto(app.url);
  const nav = page.getByRole('navigation', { name: 'Glavna navigacija' });
  const screen = page.getByRole('region', { name: 'Izvještaji' });
  const params = page.getByRole('region', { name: 'Parametri izvještaja' });
  const preview = page.getByRole('region', { name: 'Pregled izvještaja' });
  const typeField = page.getByLabel('Vrsta izvještaja');
  const periodField = page.getByLabel('Obračunski mjesec');
  const employeeField = page.getByLabel('Djelatnik', { exact: true });
  const showButton = params.getByRole('button', { name: /^(Prikaži pregled|Učitavanje…)$/ });
  const pdfButton = params.getByRole('button', { name: /^(Spremi PDF|Izrada PDF-a…)$/ });
  const excelButton = params.getByRole('button', { name: /^(Spremi Excel|Izrada Excela…)$/ });
  const alert = screen.getByRole('alert');
  const saved = screen.getByRole('status').filter({ hasText: /spremljen i evidentiran/ });

  async function openReports() {
    await nav.getByRole('button', { name: 'Pregled', exact: true }).click();
    await nav.getByRole('button', { name: 'Izvještaji', exact: true }).click();
    await page.getByRole('heading', { name: 'Izvještaji i PDF dokumenti' }).waitFor();
    // The months, departments and employees have arrived.
    await screen.getByText(/^(Odaberite parametre izvještaja|Nema dostupnih obračunskih mjeseci)$/).waitFor();
  }

  // Previews the chosen report; resolves once the program's answer shows.
  async function showPreview(title) {
    await showButton.click();
    await preview.getByRole('heading', { name: title, exact: true }).waitFor();
    await page.waitForFunction(
      () => document.querySelector('.report-params .button--primary')?.textContent === 'Prikaži pregled',
    );
  }

  // Clicks an export button and answers the path prompt with `path`;
  // returns the file name the program proposed.
  async function exportTo(button, dialogTitle, path) {
    await button.click();
    const prompt = page.getByRole('dialog', { name: dialogTitle });
    await prompt.waitFor();
    const field = prompt.getByLabel('Puna putanja datoteke');
    // The program proposes a full path in browser mode; its name is the report's.
    const proposed = basename(await field.inputValue());
    await field.fill(path);
    await prompt.getByRole('button', { name: 'Odaberi' }).click();
    await prompt.waitFor({ state: 'hidden' });
    return proposed;
  }

  await check('no months at all: the empty state of the monthly overview', async () => {
    await openReports();
    await screen.getByText('Nema dostupnih obračunskih mjeseci').waitFor();
    await screen.getByText('Otvorite obračunski mjesec kako biste prikazali kontrolni pregled.').waitFor();
    await screen.getByText('Povijesni snapshot').waitFor();
    assert(await showButton.isDisabled(), 'preview refused without a month');
    await screenshots(page, '01-no-months');
  });

  const february = await program.call('CreatePayrollPeriod', [2026, 2]);
  await program.call('SavePayrollEntry', [february.id, ids['D-001'], entryInput({ regularTime: '150:00' })]);
  await program.call('SavePayrollEntry', [february.id, ids['D-002'], entryInput({ regularTime: '140:00' })]);
  await program.call('SavePayrollEntry', [february.id, ids['D-003'], entryInput({ regularTime: '' })]);

  await check('only an open month: the control preview, and no month for the payslip', async () => {
    await openReports();
    await screen.getByText('Kontrolni pregled', { exact: true }).waitFor();
    equal((await texts(periodField.locator('option'))).join(' | '), 'Veljača 2026 · otvoren', 'months offered');
    await params.getByText('Otvoreni mjesec dostupan je za kontrolni pregled.').waitFor();
    await params.getByText('Svi dovršeni obračuni i zbirni iznosi mjeseca.').waitFor();
    await screen.getByText('Odaberite parametre izvještaja').waitFor();
    await screen.getByText('Kliknite „Prikaži pregled” prije spremanja ili ispisa dokumenta.').waitFor();
    equal(
      await pdfButton.getAttribute('title'),
      'Izvoz kontrolnog PDF-a otvorenog mjeseca.',
      'PDF tooltip of an open month',
    );
    await screenshots(page, '02-hint');

    await showPreview('Mjesečni pregled obračuna');
    await preview.getByText('Kontrolni pregled otvorenog mjeseca').waitFor();
    await preview.getByText('Iznosi se mogu promijeniti do zaključavanja', { exact: false }).waitFor();
    await preview.getByText('Veljača 2026', { exact: true }).waitFor();
    await preview.getByText('3 zapisa', { exact: true }).waitFor();
    const table = preview.getByRole('table');
    equal(await table.locator('thead th').count(), 24, 'overview columns');
    equal(
      (await texts(table.locator('tbody tr:not(.report-spacer) td:first-child'))).join(', '),
      'Ivana Babić, Marija Horvat, Petar Zorić',
      'rows by last name',
    );
    equal(
      (await texts(table.locator('tfoot tr.report-total td'))).slice(0, 2).join(' | '),
      'UKUPNO | 3 djelatnika',
      'total row set off',
    );
    // Head and cells share the column edges, also for the last column.
    for (const column of [1, 24]) {
      const head = await table.locator(`thead th:nth-child(${column})`).boundingBox();
      const cell = await table.locator(`tbody tr:not(.report-spacer) td:nth-child(${column})`).first().boundingBox();
      equal(Math.round(head.x), Math.round(cell.x), `column ${column} left edge`);
      equal(Math.round(head.width), Math.round(cell.width), `column ${column} width`);
    }
    await preview.getByText('Ukupna isplata').waitFor();
    await screenshots(page, '03-overview-open');

    // The workbook of an open month is offered without the control prefix.
    const excel = join(exportDir, 'pregled-veljaca.xlsx');
    equal(
      await exportTo(excelButton, 'Spremi Excel pregled mjeseca', excel),
      'mjesecni-pregled-2026-02.xlsx',
      'proposed workbook name',
    );
    await saved.getByText(`Excel pregled je spremljen i evidentiran: ${excel}`).waitFor();
    equal(ownerOnly(excel), '600', 'workbook permissions');
    equal(readFileSync(excel).subarray(0, 2).toString('latin1'), 'PK', 'workbook is a ZIP archive');
    await screenshots(page, '04-excel-saved');

    const control = join(exportDir, 'kontrolni.pdf');
    equal(
      await exportTo(pdfButton, 'Spremi PDF izvještaj', control),
      'kontrolni-mjesecni-pregled-2026-02.pdf',
      'proposed control PDF name',
    );
    await saved.getByText(`PDF je spremljen i evidentiran: ${control}`).waitFor();
    assert(pdfText(control).includes('Mjesečni pregled obračuna'), 'control PDF title');

    // Without a locked month the payslip has nothing to offer.
    await typeField.selectOption({ label: 'Platni listić' });
    await screen.getByText('Dovršite i zaključajte obračunski mjesec kako bi izvještaji postali dostupni.').waitFor();
    equal(await preview.count(), 0, 'preview removed on a type change');
    equal(await saved.count(), 0, 'success removed on a type change');
    assert(await showButton.isDisabled(), 'preview refused without a locked month');
    await pdfButton.click();
    await alert.getByText('Odaberite sve potrebne podatke za izvoz PDF-a.').waitFor();
    await screenshots(page, '05-payslip-no-locked-month');
  });

  const january = await program.call('CreatePayrollPeriod', [2026, 1]);
  await program.call('SavePayrollEntry', [
    january.id,
    ids['D-001'],
    entryInput({ regularTime: '160:00', accountPayment: '1.000,00', note: 'Isplata u dva dijela' }),
  ]);
  await program.call('SavePayrollEntry', [january.id, ids['D-002'], entryInput({ regularTime: '160:00' })]);
  await program.call('SavePayrollEntry', [january.id, ids['D-003'], entryInput({ regularTime: '' })]);
  const locked = await program.call('LockPayrollPeriod', [january.id, kPin]);
  equal(locked.locked, true, 'January locked');

  await check('from the open month to the payslip: the first locked month is taken', async () => {
    await openReports();
    equal(
      (await texts(periodField.locator('option'))).join(' | '),
      'Veljača 2026 · otvoren | Siječanj 2026',
      'months for the overview',
    );
    await typeField.selectOption({ label: 'Platni listić' });
    equal(await periodField.inputValue(), String(january.id), 'month moved to January');
    equal((await texts(periodField.locator('option'))).join(' | '), 'Siječanj 2026', 'only locked months');
    await params.getByText('Dostupni su samo zaključani mjeseci.').waitFor();
    await params.getByText('Platni listić odabranog djelatnika.').waitFor();
    await screen.getByText('Povijesni snapshot').waitFor();
    equal(await pdfButton.getAttribute('title'), null, 'no tooltip for a locked month');
    equal(await excelButton.count(), 0, 'Excel only for the monthly overview');
    await screenshots(page, '06-payslip-params');
  });

  // Every type of January: the preview, then its PDF with the texts it must hold.
  const types = [
    {
      label: 'Mjesečni pregled',
      title: 'Mjesečni pregled obračuna',
      count: '3 zapisa',
      file: 'mjesecni-pregled-2026-01.pdf',
      pdf: ['Mjesečni pregled obračuna', 'Siječanj 2026', 'Ivana Babić', 'Petar Zorić', 'Marija Horvat'],
    },
    {
      label: 'Pregled po odjelu',
      title: 'Pregled obračuna po odjelu',
      count: '2 zapisa',
      file: 'pregled-odjela-2026-01.pdf',
      department: 'PRO · Proizvodnja',
      pdf: ['Pregled obračuna po odjelu', 'Proizvodnja', 'Ivana Babić', 'Petar Zorić'],
      absent: 'Marija Horvat',
    },
    {
      label: 'Platni listić',
      title: 'Platni listić',
      count: '1 zapis',
      file: 'platni-listic-d-001-2026-01.pdf',
      employee: /Ivana Babić/,
      note: 'Isplata u dva dijela',
      pdf: ['PLATNI LISTIĆ', 'Ivana Babić', 'D-001', 'Siječanj 2026', 'Redovni rad', 'Isplata u dva dijela'],
      absent: 'Petar Zorić',
    },
    {
      label: 'Skupni platni listići',
      title: 'Skupni platni listići',
      count: '3 zapisa',
      file: 'platni-listici-skupno-2026-01.pdf',
      pdf: ['PLATNI LISTIĆ', 'Ivana Babić', 'Petar Zorić', 'Marija Horvat'],
    },
    {
      label: 'Kartica djelatnika',
      title: 'Kartica djelatnika',
      count: '1 zapis',
      file: 'kartica-djelatnika-d-003.pdf',
      employee: /Marija Horvat/,
      pdf: ['Kartica djelatnika', 'Marija Horvat', '01/2026'],
      absent: 'Ivana Babić',
    },
    {
      label: 'Blagajnički nalog',
      title: 'Blagajnički nalog',
      count: '3 zapisa',
      file: 'blagajnicki-nalog-2026-01.pdf',
      pdf: ['Blagajnički nalog', 'Ivana Babić', 'Petar Zorić', 'Marija Horvat'],
    },
  ];
  let monthlyPdf = '';

  for (const [i, t] of types.entries()) {
    await check(`${t.label}: preview and PDF`, async () => {
      await typeField.selectOption({ label: t.label });
      if (t.label === 'Mjesečni pregled') await periodField.selectOption({ label: 'Siječanj 2026' });
      if (t.department) await page.getByLabel('Odjel', { exact: true }).selectOption({ label: t.department });
      if (t.employee) {
        const option = await employeeField.locator('option').filter({ hasText: t.employee }).getAttribute('value');
        await employeeField.selectOption(option);
      }
      await showPreview(t.title);
      await preview.getByText(t.count, { exact: true }).waitFor();
      equal(
        await preview.getByText('Kontrolni pregled otvorenog mjeseca').count(),
        0,
        'no control box for locked data',
      );
      if (t.note) {
        await preview.getByText('Napomena obračuna').waitFor();
        await preview.getByText(t.note).waitFor();
      } else {
        equal(await preview.getByText('Napomena obračuna').count(), 0, 'note box only with a note');
      }
      await screenshots(page, `${String(7 + i).padStart(2, '0')}-preview-${t.file.replace(/-2026-01|\.pdf/g, '')}`);

      const path = join(exportDir, t.file);
      equal(await exportTo(pdfButton, 'Spremi PDF izvještaj', path), t.file, 'proposed file name');
      await saved.getByText(`PDF je spremljen i evidentiran: ${path}`).waitFor();
      assert(existsSync(path), 'file written');
      equal(ownerOnly(path), '600', 'owner-only permissions');
      const text = pdfText(path);
      for (const want of t.pdf) assert(text.includes(want), `PDF lacks ${JSON.stringify(want)}: ${text.slice(0, 400)}`);
      if (t.absent) assert(!text.includes(t.absent), `PDF holds ${JSON.stringify(t.absent)}`);
      if (i === 0) monthlyPdf = path;
      // The first page as a picture beside the screenshots.
      if (ui.screenshotDir)
        execFileSync('pdftoppm', [
          '-png',
          '-r',
          '60',
          '-f',
          '1',
          '-l',
          '1',
          path,
          join(ui.screenshotDir, `reports-pdf-${t.file.replace('.pdf', '')}`),
        ]);
    });
  }

  await check('the employee card: every locked month, the month list disabled, period 0 sent', async () => {
    await typeField.selectOption({ label: 'Kartica djelatnika' });
    assert(await periodField.isDisabled(), 'month list disabled');
    equal(await periodField.inputValue(), '0', 'all locked months chosen');
    equal(
      (await texts(periodField.locator('option'))).join(' | '),
      'Svi zaključani mjeseci | Siječanj 2026',
      'card months',
    );
    equal(
      await params.getByText('Kartica obuhvaća cijelu zaključanu povijest.').count(),
      2,
      'card hints under month and employee',
    );
    sent.length = 0;
    // The answer is held back until the busy button has been seen.
    let release;
    const answer = new Promise((resolve) => {
      release = resolve;
    });
    await page.route('**/api/call/PreviewReport', async (route) => {
      await answer;
      await route.continue();
    });
    await showButton.click();
    const loading = params.getByRole('button', { name: 'Učitavanje…', exact: true });
    await loading.waitFor();
    assert(await loading.isDisabled(), 'preview button disabled while loading');
    release();
    await preview.getByRole('heading', { name: 'Kartica djelatnika', exact: true }).waitFor();
    await page.unroute('**/api/call/PreviewReport');
    await params.getByRole('button', { name: 'Prikaži pregled', exact: true }).waitFor();
    equal(sent.length, 1, 'one preview request');
    equal(sent[0].periodId, 0, 'periodId sent');
    equal(sent[0].departmentId, 0, 'departmentId sent');
    assert(sent[0].employeeId > 0, 'employeeId sent');
    await preview.getByText('1 zapis', { exact: true }).waitFor();
    await screenshots(page, '13-card');
    // Back to a month report: the first offered month again.
    await typeField.selectOption({ label: 'Blagajnički nalog' });
    equal(await periodField.inputValue(), String(january.id), 'month after the card');
    assert(!(await periodField.isDisabled()), 'month list enabled again');
  });

  await check('an existing file name is refused with the program message and left untouched', async () => {
    await typeField.selectOption({ label: 'Mjesečni pregled' });
    await periodField.selectOption({ label: 'Siječanj 2026' });
    const before = readFileSync(monthlyPdf);
    await exportTo(pdfButton, 'Spremi PDF izvještaj', monthlyPdf);
    await alert.getByText('odabrana datoteka već postoji; odaberite novi naziv', { exact: false }).waitFor();
    equal(await saved.count(), 0, 'no success message');
    assert(readFileSync(monthlyPdf).equals(before), 'existing file unchanged');
    await screenshots(page, '14-existing-refused');
  });

  await check('a cancelled save prompt shows no message; the export button is busy while it is open', async () => {
    for (const [button, title, busyText, idleText, cancel] of [
      [pdfButton, 'Spremi PDF izvještaj', 'Izrada PDF-a…', 'Spremi PDF', 'Odustani'],
      [excelButton, 'Spremi Excel pregled mjeseca', 'Izrada Excela…', 'Spremi Excel', 'Escape'],
    ]) {
      await button.click();
      const prompt = page.getByRole('dialog', { name: title });
      await prompt.waitFor();
      equal(await button.innerText(), busyText, 'busy text');
      assert(await button.isDisabled(), `${idleText} disabled while busy`);
      if (cancel === 'Escape') {
        await screenshots(page, '15-path-prompt');
        await page.keyboard.press('Escape');
      } else {
        await prompt.getByRole('button', { name: cancel }).click();
      }
      await prompt.waitFor({ state: 'hidden' });
      await params.getByRole('button', { name: idleText, exact: true }).waitFor();
      equal(await alert.count(), 0, `no error after cancelling ${idleText}`);
      equal(await saved.count(), 0, `no success after cancelling ${idleText}`);
    }
  });

  await check('a failed preview removes the previous one and shows the program text', async () => {
    await typeField.selectOption({ label: 'Pregled po odjelu' });
    await showPreview('Pregled obračuna po odjelu');
    await page.getByLabel('Odjel', { exact: true }).selectOption({ label: 'SKL · Skladište' });
    equal(await preview.count(), 0, 'preview removed on a department change');
    await showButton.click();
    await alert.getByText('nema dovršenih obračuna za odabrani izvještaj', { exact: false }).waitFor();
    await screen.getByText('Odaberite parametre izvještaja').waitFor();
    await screenshots(page, '16-preview-failed');
  });

  await check("the employee card's payroll history shows the locked month in the same table", async () => {
    await nav.getByRole('button', { name: 'Djelatnici', exact: true }).click();
    await page.getByRole('option', { name: /Ivana Babić/ }).click();
    await page.getByRole('tab', { name: 'Obračuni' }).click();
    const history = page.getByRole('table', { name: 'Obračunska povijest djelatnika' });
    await history.waitFor();
    // The program's headings (shown in capitals by the style sheet).
    equal(
      (await history.locator('thead th').allTextContents()).slice(0, 4).join(' | '),
      'Mjesec | Odjel | Vrsta | Sati',
      'history columns',
    );
    const cells = await texts(history.locator('tbody tr:not(.report-spacer) td'));
    equal(cells.slice(0, 4).join(' | '), '01/2026 | Proizvodnja | SAT | 160:00', 'history row');
    await page.getByText('Ukupna isplata').waitFor();
    await screenshots(page, '17-employee-history');
  });

  await check('no script errors on the page', async () => {
    equal(pageErrors.join(' | '), '', 'page errors');
  });
}

await runScript(main, { program, counts, browser: () => browser });
