#!/usr/bin/env node
// End-to-end checks of the payroll period pages ("Obračun" and "Arhiva")
// against the real program in browser mode (`$KELMIRA_BIN --serve` on a
// fresh data folder) with Debian's Chromium: opening months, a lock refused
// by its blockers, a lock with a wrong and then the right PIN while the
// backup runs, the archive and a reopen with a reason.
// Prints "N passed, N failed". KELMIRA_SCREENSHOT_DIR=<dir> saves a picture
// of every screen and dialog at 1360×850 and 1080×680.
import { Program, assert, createScreenScript, employeeInput, equal, launchBrowser, runScript } from './harness.mjs';

const kWait = 15000;
const kPin = '2468';
const bin = process.env.KELMIRA_BIN;

const ui = createScreenScript('payroll-', { wait: kWait });
const { counts, check, screenshots, newPage } = ui;
const program = new Program(bin);
let browser = null;
process.on('exit', () => program.kill());

async function texts(locator) {
  return (await locator.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
}

async function main() {
  if (!bin) throw new Error('KELMIRA_BIN is not set');
  const app = await program.start();
  console.log(`program at ${app.base}`);
  await program.call('CreateOperator', [{ displayName: 'Ana Kovač', pin: kPin, pinConfirm: kPin, currentPin: '' }]);

  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
  const page = await newPage(context);
  ui.page = page;
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(app.url);
  const nav = page.getByRole('navigation', { name: 'Glavna navigacija' });
  const details = page.getByRole('region', { name: 'Detalji mjeseca' });
  const months = page.getByRole('region', { name: 'Popis mjeseci' });
  const success = page.getByRole('status').filter({ hasText: /je (otvoren|sigurno|ponovno)/ });

  await check('no open months: the empty tiles on both sides and in the archive', async () => {
    await nav.getByRole('button', { name: 'Obračun', exact: true }).click();
    await page.getByRole('heading', { name: 'Obračunski periodi' }).waitFor();
    await months.getByText('Nema otvorenih mjeseci').waitFor();
    await details.getByText('Odaberite obračunski mjesec').waitFor();
    await screenshots(page, '01-empty');
    await nav.getByRole('button', { name: 'Arhiva', exact: true }).click();
    await page.getByRole('heading', { name: 'Arhiva obračunskih mjeseci' }).waitFor();
    await page.getByText('Arhiva je trenutačno prazna.').waitFor();
    await details.getByText('Nema arhiviranih mjeseci').waitFor();
    await nav.getByRole('button', { name: 'Obračun', exact: true }).click();
    await months.getByText('Nema otvorenih mjeseci').waitFor();
  });

  const openMonth = page.getByRole('dialog', { name: 'Otvori mjesec' });

  await check('opening a month from the empty list, by keyboard, and refusing it twice', async () => {
    await months.getByRole('button', { name: 'Otvori mjesec' }).click();
    await openMonth.waitFor();
    equal(await page.evaluate(() => document.activeElement?.id), 'open-month-value', 'focus on the month');
    assert(
      /^[0-9]{4}-[0-9]{2}$/.test(await page.locator('#open-month-value').inputValue()),
      'current month pre-filled',
    );
    await page.locator('#open-month-value').fill('2026-01');
    await screenshots(page, '02-open-month');
    await page.keyboard.press('Enter');
    await openMonth.waitFor({ state: 'hidden' });
    await success.getByText('Siječanj 2026 je otvoren za obračun.').waitFor();
    await details.getByRole('heading', { name: 'Siječanj 2026' }).waitFor();
    await details.getByText('Obračunski mjesec je otvoren').waitFor();
    equal(
      await details
        .locator('.audit-meta')
        .first()
        .innerText()
        .then((t) => t.includes('Ana Kovač')),
      true,
      'history names the operator',
    );

    await page.getByRole('button', { name: '+ Otvori mjesec' }).click();
    await openMonth.waitFor();
    await page.locator('#open-month-value').fill('2026-01');
    await openMonth.getByRole('button', { name: 'Otvori mjesec' }).click();
    await page.getByRole('alert').getByText('obračunski period za odabrani mjesec već postoji').waitFor();
    assert(await openMonth.isVisible(), 'the dialog stays open after a refusal');
    await page.locator('#open-month-value').fill('');
    await openMonth.getByRole('button', { name: 'Otvori mjesec' }).click();
    await openMonth.getByText('Polje „Mjesec”: odaberite mjesec').waitFor();
    await page.keyboard.press('Escape');
    await openMonth.waitFor({ state: 'hidden' });
  });

  const lock = page.getByRole('dialog', { name: /^Zaključavanje: / });

  await check('a month without employees cannot be locked: the month-wide blocker', async () => {
    await details.getByRole('button', { name: 'Zaključi mjesec' }).click();
    await lock.getByText('Mjesec nije moguće zaključati dok se ne uklone sljedeće blokade:').waitFor();
    equal(
      (await texts(lock.locator('.blocker-list li'))).join(' | '),
      'Obračunski mjesec Mjesec nema nijednog uključenog djelatnika s podržanim obračunom.',
      'blockers',
    );
    equal(await lock.getByRole('button', { name: 'Izradi backup i zaključi' }).count(), 0, 'confirm buttons');
    await screenshots(page, '03-lock-empty');
    await lock.getByRole('button', { name: 'Zatvori' }).click();
    await lock.waitFor({ state: 'hidden' });
  });

  const workspace = page.getByRole('region', { name: 'Obračun po djelatniku' });
  const person = workspace.locator('.entry-person h2');
  const activeId = () => page.evaluate(() => document.activeElement?.id ?? '');

  await check('a month with employees lists each missing entry', async () => {
    const fix = employeeInput('D-003', 'Marija', 'Horvat', { payrollType: 'FIX' });
    fix.settings.fixedAmount = '1.500,00';
    const sez = employeeInput('D-004', 'Luka', 'Perić', { payrollType: 'SEZ', regularRate: '8,00' });
    const ivana = employeeInput('D-001', 'Ivana', 'Babić');
    ivana.settings.transport = '5,00';
    for (const input of [ivana, employeeInput('D-002', 'Petar', 'Zorić'), fix, sez]) {
      const created = await program.call('CreateEmployee', [input]);
      if (input === fix) {
        const id = created.employee?.id ?? created.id;
        await program.call('CreateEmployeeLoan', [
          id,
          {
            type: 'OPENING_BALANCE',
            issuedOn: '2025-12-01',
            principal: '600,00',
            plannedInstallment: '100,00',
            note: '',
          },
        ]);
      }
    }
    await page.getByRole('button', { name: '+ Otvori mjesec' }).click();
    await page.locator('#open-month-value').fill('2026-02');
    await openMonth.getByRole('button', { name: 'Otvori mjesec' }).click();
    await success.getByText('Veljača 2026 je otvoren za obračun.').waitFor();
    equal(
      (await texts(months.locator('.period-row-text strong'))).join(', '),
      'Veljača 2026, Siječanj 2026',
      'open months, newest first',
    );
    equal(
      await months.getByRole('button', { name: /Veljača 2026/ }).getAttribute('aria-pressed'),
      'true',
      'the new month is chosen',
    );

    await details.getByRole('button', { name: 'Zaključi mjesec' }).click();
    await lock.locator('.blocker-list').waitFor();
    equal(
      (await texts(lock.locator('.blocker-list li'))).join(' | '),
      'D-001 SAT obračun nije unesen. | D-002 SAT obračun nije unesen. | D-003 FIX obračun nije unesen. | D-004 SEZ obračun nije unesen.',
      'blockers',
    );
    await screenshots(page, '04-lock-blocked');
    await page.keyboard.press('Escape');
    await lock.waitFor({ state: 'hidden' });
  });

  // The focus is in field `id` with its whole text selected (which happens a
  // turn after the focus arrives); typing now replaces the text.
  async function selectedIn(id) {
    await page.waitForFunction((want) => {
      const field = document.activeElement;
      return (
        field instanceof HTMLInputElement &&
        field.id === want &&
        field.selectionStart === 0 &&
        field.selectionEnd === field.value.length
      );
    }, id);
  }

  // Enter from the focused field until the focus reaches the field `id`.
  async function enterUntil(id) {
    for (let i = 0; i < 40 && (await activeId()) !== id; i++) await page.keyboard.press('Enter');
    equal(await activeId(), id, 'focus after Enter presses');
  }

  await check('the transport grid: live amount, the discard question, a blank refused, then saved', async () => {
    await details.getByRole('button', { name: 'Unos po djelatniku' }).click();
    await person.getByText('Ivana Babić').waitFor();
    await workspace.getByRole('button', { name: 'Prijevoz · brzi unos' }).click();
    const grid = page.getByRole('dialog', { name: 'Prijevoz · Veljača 2026' });
    await grid.waitFor();
    const days = grid.getByLabel('Broj dana prijevoza za Ivana Babić');
    await days.fill('20');
    await grid
      .getByRole('row', { name: /Ivana Babić/ })
      .getByText('100,00 KM')
      .waitFor();
    await page.keyboard.press('Escape');
    await grid.getByText('Odbaciti nespremljene dane prijevoza?').waitFor();
    await screenshots(page, '16-transport-question');
    await grid.getByRole('button', { name: 'Nastavi unos' }).click();
    await grid.getByText('Odbaciti nespremljene dane prijevoza?').waitFor({ state: 'detached' });
    await grid.getByRole('button', { name: 'Spremi dane prijevoza' }).click();
    await grid.waitFor({ state: 'hidden' });
    await workspace.getByText('Spremljen je prijevoz za jednog djelatnika.').waitFor();
    equal(await page.locator('#entry-transportDays').inputValue(), '20', 'days in the form');

    // A saved value cleared is refused; 22 is saved.
    await workspace.getByRole('button', { name: 'Prijevoz · brzi unos' }).click();
    await days.fill('');
    await grid.getByRole('button', { name: 'Spremi dane prijevoza' }).click();
    await grid
      .getByRole('alert')
      .getByText('Unesite broj dana prijevoza za djelatnika Ivana Babić. Za nijedan dan unesite 0.')
      .waitFor();
    await days.fill('22');
    await screenshots(page, '17-transport-grid');
    await grid.getByRole('button', { name: 'Spremi dane prijevoza' }).click();
    await grid.waitFor({ state: 'hidden' });
    await workspace.getByText('Spremljen je prijevoz za jednog djelatnika.').waitFor();
    equal(await page.locator('#entry-transportDays').inputValue(), '22', 'days in the form');
    // Nothing typed: Escape closes without asking.
    await workspace.getByRole('button', { name: 'Prijevoz · brzi unos' }).click();
    await grid.waitFor();
    await page.keyboard.press('Escape');
    await grid.waitFor({ state: 'hidden' });
    await workspace.getByRole('button', { name: 'Povratak na periode' }).click();
    await details.getByRole('heading', { name: 'Veljača 2026' }).waitFor();
  });

  await check('the month typed by keyboard only: a draft, then each payroll type completed in turn', async () => {
    await details.getByRole('button', { name: 'Unos po djelatniku' }).click();
    await person.getByText('Ivana Babić').waitFor();
    await workspace.getByText('PgDn').waitFor();
    // A field's small hint is its description, not part of its name.
    const advance = workspace.getByRole('textbox', { name: 'Akontacija', exact: true });
    const hintId = await advance.getAttribute('aria-describedby');
    equal(
      (await page.locator(`[id="${hintId}"]`).innerText()).trim(),
      'dodatna isplata',
      'the advance field described by its hint',
    );
    const draft = workspace.getByRole('button', { name: 'Spremi skicu', exact: true });
    equal(await draft.getAttribute('aria-keyshortcuts'), 'Control+S', 'the draft button named by its label alone');
    // The roster's rows say their place in the month.
    const roster = workspace.getByRole('listbox', { name: 'Popis djelatnika u mjesecu' });
    const places = await roster
      .getByRole('option')
      .evaluateAll((rows) => rows.map((r) => `${r.getAttribute('aria-posinset')}/${r.getAttribute('aria-setsize')}`));
    equal(JSON.stringify(places), JSON.stringify(['1/4', '2/4', '3/4', '4/4']), 'roster row places');
    await page.locator('#entry-regularTime').focus();
    await selectedIn('entry-regularTime');
    await page.keyboard.type('160:00');
    await page.keyboard.press('Enter');
    equal(await activeId(), 'entry-sundayTime', 'Enter moves to the next field');
    await page.keyboard.press('Control+s');
    await workspace.getByText('Skica obračuna je spremljena.').waitFor();
    await workspace.locator('[data-testid=entry-total]').getByText('1.710,00 KM').waitFor();
    await screenshots(page, '11-entry-draft');

    // Values are selected on focus: typing replaces them.
    await page.locator('#entry-regularTime').focus();
    for (const [name, hours] of [
      ['Ivana Babić', '168:00'],
      ['Luka Perić', '100:00'],
      ['Marija Horvat', '160:00'],
      ['Petar Zorić', '150:30'],
    ]) {
      await person.getByText(name).waitFor();
      if (name === 'Marija Horvat') {
        await workspace.getByText('preostalo 600,00 KM · planirana rata 100,00 KM').waitFor();
      }
      // A completed save moved on and put the focus on the first field.
      await selectedIn('entry-regularTime');
      await page.keyboard.type(hours);
      await enterUntil('entry-accountPayment');
      await page.keyboard.press('Enter');
      await workspace.getByText('Obračun je spremljen i označen kao dovršen.').waitFor();
      await person.getByText(name).waitFor({ state: 'detached' });
    }
    await person.getByText('Ivana Babić').waitFor();
    await workspace.locator('.list-count').getByText('4 djelatnika · 4 dovršeno').waitFor();
    await screenshots(page, '12-entry-completed');

    await page.keyboard.press('PageUp');
    await person.getByText('Petar Zorić').waitFor();
    await page.keyboard.press('PageDown');
    await person.getByText('Ivana Babić').waitFor();
    await workspace.getByRole('button', { name: 'Povratak na periode' }).click();
    await details.getByRole('heading', { name: 'Veljača 2026' }).waitFor();
  });

  await check('typed hours are guarded when moving to another employee', async () => {
    await details.getByRole('button', { name: 'Unos po djelatniku' }).click();
    await person.getByText('Ivana Babić').waitFor();
    const unsaved = page.getByRole('alertdialog', { name: 'Želite li odbaciti unesene podatke?' });
    await page.locator('#entry-regularTime').fill('1:00');
    await workspace.getByRole('option', { name: /Luka Perić/ }).click();
    await unsaved.waitFor();
    assert((await unsaved.innerText()).includes('Obračun: Ivana Babić'), 'the dialog names the entry');
    await screenshots(page, '18-entry-unsaved');
    await unsaved.getByRole('button', { name: 'Ostani' }).click();
    await page.waitForFunction(() => document.activeElement?.id === 'entry-regularTime');
    equal(await page.locator('#entry-regularTime').inputValue(), '1:00', 'typed hours kept');
    await page.keyboard.press('PageDown');
    await unsaved.waitFor();
    await unsaved.getByRole('button', { name: 'Odbaci promjene' }).click();
    await person.getByText('Luka Perić').waitFor();
    await page.keyboard.press('PageUp');
    await person.getByText('Ivana Babić').waitFor();
    equal(await page.locator('#entry-regularTime').inputValue(), '168:00', 'saved hours back');
  });

  await check('leaving an employee out of the month and adding him back', async () => {
    await workspace.getByRole('button', { name: 'Označi da Petar Zorić nije radio ovaj mjesec' }).click();
    const leave = page.getByRole('dialog', { name: 'Nije radio: Petar Zorić' });
    await leave.getByText('Spremljeni obračun neće biti obrisan.', { exact: false }).waitFor();
    await screenshots(page, '14-leave-out');
    await leave.getByRole('button', { name: 'Nije radio ovaj mjesec' }).click();
    await leave.waitFor({ state: 'hidden' });
    await workspace.getByText('Petar Zorić je označen da nije radio u mjesecu Veljača 2026.').waitFor();
    await workspace.locator('.list-count').getByText('3 djelatnika · 3 dovršeno').waitFor();
    await person.getByText('Ivana Babić').waitFor();

    await workspace.getByRole('button', { name: '+ Dodaj' }).click();
    const add = page.getByRole('dialog', { name: 'Dodaj djelatnika · Veljača 2026' });
    await add.waitFor();
    await screenshots(page, '15-add-back');
    await add.getByRole('button', { name: /Petar Zorić/ }).click();
    await add.waitFor({ state: 'hidden' });
    await workspace.getByText('Petar Zorić je dodan u obračun za Veljača 2026.').waitFor();
    await person.getByText('Petar Zorić').waitFor();
    await workspace.locator('.list-count').getByText('4 djelatnika · 4 dovršeno').waitFor();
    await workspace.getByRole('button', { name: '+ Dodaj' }).click();
    await add.getByText('Svi aktivni djelatnici već su uključeni u ovaj mjesec.').waitFor();
    await page.keyboard.press('Escape');
    await add.waitFor({ state: 'hidden' });
    await workspace.getByRole('button', { name: 'Povratak na periode' }).click();
    await details.getByRole('heading', { name: 'Veljača 2026' }).waitFor();
  });

  await check('the typed month locks with the right PIN after a wrong one', async () => {
    await details.getByRole('button', { name: 'Zaključi mjesec' }).click();
    await lock.getByText('Svi podržani obračuni su dovršeni').waitFor();
    const confirm = lock.getByRole('button', { name: 'Izradi backup i zaključi' });
    // The PIN field shows up once the check has passed and takes the focus.
    await page.waitForFunction(() => document.activeElement?.id === 'lock-pin');
    await lock.getByLabel('PIN aktivnog operatora *').fill('135');
    assert(await confirm.isDisabled(), 'confirm enabled with a PIN of three digits');
    await lock.getByLabel('PIN aktivnog operatora *').fill('1357');
    await confirm.click();
    await lock.getByRole('alert').getByText('PIN operatora nije ispravan').waitFor();
    await screenshots(page, '05-lock-wrong-pin');

    // Hold the program's answer until the progress has been seen.
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    await page.route('**/api/call/LockPayrollPeriod', async (route) => {
      const response = await route.fetch();
      await held;
      await route.fulfill({ response });
    });
    await lock.getByLabel('PIN aktivnog operatora *').fill(kPin);
    await lock.getByRole('alert').waitFor({ state: 'detached' });
    await confirm.click();
    await lock.getByRole('button', { name: 'Backup i zaključavanje...' }).waitFor();
    await lock.getByText('Izrada i provjera sigurnosne kopije, zatim zaključavanje mjeseca…').waitFor();
    await page
      .locator('.operation-activity')
      .getByText('Sigurnosna kopija i zaključavanje mjeseca u tijeku…')
      .waitFor();
    await page.keyboard.press('Escape');
    assert(await lock.isVisible(), 'Escape closed the dialog while the lock ran');
    await screenshots(page, '06-lock-running');
    release();
    await lock.waitFor({ state: 'hidden' });
    await page.unroute('**/api/call/LockPayrollPeriod');
    const done = await success.innerText();
    assert(
      /^Veljača 2026 je sigurno kopiran, zaključan i premješten u arhivu\. Sigurnosna kopija: \S+\.$/.test(done.trim()),
      `lock message: ${done}`,
    );
    equal(
      (await texts(months.locator('.period-row-text strong'))).join(', '),
      'Siječanj 2026',
      'open months after the lock',
    );
    await screenshots(page, '07-locked');
  });

  const archiveList = page.getByRole('region', { name: 'Popis mjeseci' });

  await check('a locked month opens read-only and Ctrl+S does nothing', async () => {
    await nav.getByRole('button', { name: 'Arhiva', exact: true }).click();
    await details.getByRole('button', { name: 'Pregled djelatnika' }).click();
    await person.getByText('Ivana Babić').waitFor();
    await workspace.getByText('Zaključani mjesec').waitFor();
    assert(await page.locator('#entry-regularTime').isDisabled(), 'time field editable in a locked month');
    equal(await workspace.getByRole('button', { name: 'Spremi kao dovršeno' }).count(), 0, 'save buttons');
    let saves = 0;
    page.on('request', (r) => {
      if (r.url().endsWith('/api/call/SavePayrollEntry')) saves++;
    });
    await page.keyboard.press('Control+s');
    await page.keyboard.press('PageDown');
    await person.getByText('Luka Perić').waitFor();
    equal(saves, 0, 'save calls after Ctrl+S');
    equal(await workspace.getByRole('status').count(), 0, 'messages after Ctrl+S');
    await screenshots(page, '13-entry-locked');
    await workspace.getByRole('button', { name: 'Povratak na periode' }).click();
    await details.getByRole('heading', { name: 'Veljača 2026' }).waitFor();
  });
  const reopen = page.getByRole('dialog', { name: /^Ponovno otvori: / });

  await check('the archive shows the locked month under its year and reopens it with a reason', async () => {
    await nav.getByRole('button', { name: 'Arhiva', exact: true }).click();
    await archiveList.getByRole('region', { name: '2026' }).getByText('1 mjesec').waitFor();
    await details.getByRole('heading', { name: 'Veljača 2026' }).waitFor();
    await details.getByText('Mjesec je zaštićen od izmjena').waitFor();
    await details.getByText('4 događaja').waitFor();
    equal(
      (await texts(details.locator('.audit-list li strong'))).join(' | '),
      'Obračunski mjesec je zaključan | Djelatnik je ponovno uključen u mjesečni obračun | Djelatnik je označen: nije radio ovaj mjesec | Obračunski mjesec je otvoren',
      'history, newest first',
    );
    const facts = await details.locator('.period-facts').innerText();
    assert(facts.includes('Ana Kovač'), 'the details name who locked it');
    await screenshots(page, '08-archive');

    await details.getByRole('button', { name: 'Ponovno otvori mjesec' }).click();
    await reopen.waitFor();
    const summary = await reopen.locator('.reopen-summary').innerText();
    assert(
      /Finalizirani obračuni\s+4\s/.test(summary) && /Aktivni operator\s+Ana Kovač/.test(summary),
      `summary: ${summary}`,
    );
    const submit = reopen.getByRole('button', { name: 'Ponovno otvori' });
    for (const [reason, pin] of [
      ['   ', kPin],
      ['Ispravak sati', '246'],
    ]) {
      await reopen.getByLabel('Razlog ponovnog otvaranja *').fill(reason);
      await reopen.getByLabel('PIN aktivnog operatora *').fill(pin);
      assert(await submit.isDisabled(), `submit enabled for reason ${JSON.stringify(reason)} and PIN ${pin}`);
    }
    await reopen.getByLabel('PIN aktivnog operatora *').fill('9999');
    await submit.click();
    await reopen.getByRole('alert').getByText('PIN operatora nije ispravan').waitFor();
    await screenshots(page, '09-reopen');
    await reopen.getByLabel('PIN aktivnog operatora *').fill(kPin);
    await submit.click();
    await reopen.waitFor({ state: 'hidden' });
    await success.getByText('Veljača 2026 je ponovno otvoren i dostupan u modulu Obračun.').waitFor();
    await page.getByText('Arhiva je trenutačno prazna.').waitFor();
  });

  await check('the reopened month is back among the open ones with its reason and history', async () => {
    await nav.getByRole('button', { name: 'Obračun', exact: true }).click();
    await months.getByRole('button', { name: /Veljača 2026/ }).click();
    await details.getByText('Razlog zadnjeg ponovnog otvaranja').waitFor();
    await details.getByText('5 događaja').waitFor();
    await details.getByText('Ispravak sati').first().waitFor();
    equal(
      (await texts(details.locator('.audit-list li strong'))).join(' | '),
      'Obračunski mjesec je ponovno otvoren | Obračunski mjesec je zaključan | Djelatnik je ponovno uključen u mjesečni obračun | Djelatnik je označen: nije radio ovaj mjesec | Obračunski mjesec je otvoren',
      'history',
    );
    await details.locator('.audit-reason').getByText('Ispravak sati').waitFor();
    await screenshots(page, '10-reopened');
  });

  await check(
    'a pay-settings change inside the open month: the save names the month, the form and the grid show the failure, the lock waits for a new save',
    async () => {
      const february = (await program.call('ListPayrollPeriods', [])).find((p) => p.label === 'Veljača 2026');
      const marija = (await program.call('ListEmployees', ['D-003', false]))[0];
      // Her finished entry pays everything to the bank.
      const saved = await program.call('GetPayrollEntry', [february.id, marija.id]);
      const whole = saved.result.totalPayment.replace(/ KM$/, '');
      await program.call('SavePayrollEntry', [
        february.id,
        marija.id,
        { ...saved.input, accountPayment: whole, completed: true },
      ]);

      // A lower fixed amount and per-day transport from the middle of the month.
      await nav.getByRole('button', { name: 'Djelatnici', exact: true }).click();
      await page
        .getByRole('listbox', { name: 'Popis djelatnika' })
        .getByRole('option', { name: /Marija Horvat/ })
        .click();
      await page.getByRole('heading', { name: 'Marija Horvat' }).waitFor();
      await page
        .getByRole('tablist', { name: 'Kartica djelatnika' })
        .getByRole('tab', { name: 'Postavke plaće' })
        .click();
      await page.getByLabel('Vrijedi od *').fill('2026-02-15');
      await page.getByLabel('Fiksni dio').fill('1.000,00');
      await page.getByLabel('Cijena prijevoza po danu').fill('5,00');
      await page.getByRole('button', { name: /Spremi postavke plaće/ }).click();
      await page
        .getByRole('status')
        .getByText(
          'Postavke plaće su spremljene s datumom valjanosti. Spremljeni obračun za mjesec veljača 2026 izračunat je s prijašnjim postavkama: otvorite ga u modulu Obračun i spremite ponovno.',
        )
        .waitFor();
      await screenshots(page, '19-settings-stale-notice');

      await nav.getByRole('button', { name: 'Obračun', exact: true }).click();
      await months.getByRole('button', { name: /Veljača 2026/ }).click();
      await details.getByRole('button', { name: 'Zaključi mjesec' }).click();
      await lock.locator('.blocker-list').waitFor();
      equal(
        (await texts(lock.locator('.blocker-list li'))).join(' | '),
        'D-003 Marija Horvat: postavke plaće promijenjene su nakon unosa — otvorite obračun i spremite ga ponovno.',
        'blockers',
      );
      await screenshots(page, '20-lock-settings-changed');
      await page.keyboard.press('Escape');
      await lock.waitFor({ state: 'hidden' });

      await details.getByRole('button', { name: 'Unos po djelatniku' }).click();
      await person.getByText('Ivana Babić').waitFor();
      // The grid opens with her row's failure; the other row is as before.
      await workspace.getByRole('button', { name: 'Prijevoz · brzi unos' }).click();
      const grid = page.getByRole('dialog', { name: 'Prijevoz · Veljača 2026' });
      await grid
        .getByRole('row', { name: /Marija Horvat/ })
        .getByText('iznos na račun ne može biti veći od ukupne isplate', { exact: true })
        .waitFor();
      await grid
        .getByRole('row', { name: /Ivana Babić/ })
        .getByText('110,00 KM')
        .waitFor();
      await screenshots(page, '21-transport-grid-failing-row');
      await page.keyboard.press('Escape');
      await grid.waitFor({ state: 'hidden' });

      await workspace.getByRole('option', { name: /Marija Horvat/ }).click();
      await person.getByText('Marija Horvat').waitFor();
      await workspace.getByText('Postavke plaće promijenjene su nakon unosa.').waitFor();
      const account = page.locator('#entry-accountPayment');
      equal(await account.inputValue(), whole, 'the stored bank part');
      equal(await account.getAttribute('aria-invalid'), 'true', 'bank part marked');
      equal(
        (await page.locator('#entry-accountPayment-error').innerText()).trim(),
        'iznos na račun ne može biti veći od ukupne isplate',
        'bank part error',
      );
      equal(
        (await page.locator('#entry-transportDays-error').innerText()).trim(),
        'mjesečni obračun nije ispravan: unesite broj dana prijevoza',
        'days error',
      );
      equal((await workspace.locator('.entry-summary .entry-line strong').last().innerText()).trim(), '—', 'cash part');
      await screenshots(page, '22-entry-settings-changed');

      // Corrected: each error goes as its field is edited; saved, the month can lock.
      await page.locator('#entry-transportDays').fill('20');
      await page.locator('#entry-transportDays-error').waitFor({ state: 'detached' });
      const total = (await workspace.locator('[data-testid=entry-total]').innerText()).trim();
      await account.fill('1.000,00');
      await page.locator('#entry-accountPayment-error').waitFor({ state: 'detached' });
      await workspace.getByRole('button', { name: 'Spremi kao dovršeno' }).click();
      await workspace.getByText('Obračun je spremljen i označen kao dovršen.').waitFor();
      await workspace.getByText('Postavke plaće promijenjene su nakon unosa.').waitFor({ state: 'detached' });
      assert(
        total !== (await workspace.locator('[data-testid=entry-total]').innerText()).trim(),
        'the total follows the new settings and days',
      );
      await workspace.getByRole('button', { name: 'Povratak na periode' }).click();
      await details.getByRole('button', { name: 'Zaključi mjesec' }).click();
      await lock.getByText('Svi podržani obračuni su dovršeni').waitFor();
      await page.keyboard.press('Escape');
      await lock.waitFor({ state: 'hidden' });
    },
  );

  await check('no script errors on the page', async () => {
    equal(pageErrors.join(' | '), '', 'page errors');
  });
}

await runScript(main, { program, counts, browser: () => browser });
