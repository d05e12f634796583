#!/usr/bin/env node
// End-to-end checks of the "Backup i restore" tab against the real program in
// browser mode (`$KELMIRA_BIN --serve` on a fresh data folder) with Debian's
// Chromium: the status after the first monthly backup, a manual backup and
// checks of good and bad files through the page's path prompt, the restore
// dialog's own checks and a wrong PIN, a restore staged from the manual
// backup, the program closed from the page, and the next start that applies
// the restore.
// Prints "N passed, N failed". KELMIRA_SCREENSHOT_DIR=<dir> saves a picture
// of every state and dialog at 1360×850 and 1080×680.
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Program, assert, createScreenScript, employeeInput, equal, launchBrowser, runScript } from './harness.mjs';

const kWait = 15000;
const kPin = '2468';
const kOperator = 'Ana Kovač';
const kReason = 'Povrat podataka prije pogrešnog unosa';
const bin = process.env.KELMIRA_BIN;

const ui = createScreenScript('data-protection-', { wait: kWait });
const { counts, check, screenshots, newPage } = ui;
const program = new Program(bin);
let browser = null;
process.on('exit', () => program.kill());

async function texts(locator) {
  return (await locator.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
}

async function employeeCodes() {
  return (await program.call('ListEmployees', ['', true]))
    .map((e) => e.code)
    .sort()
    .join(', ');
}

async function main() {
  if (!bin) throw new Error('KELMIRA_BIN is not set');
  let app = await program.start();
  console.log(`program at ${app.base}`);
  await program.call('CreateOperator', [{ displayName: kOperator, pin: kPin, pinConfirm: kPin, currentPin: '' }]);
  for (const input of [employeeInput('D-001', 'Ivana', 'Babić'), employeeInput('D-002', 'Petar', 'Zorić')]) {
    await program.call('CreateEmployee', [input]);
  }
  // Files the user picks live outside the program's data folder.
  const usb = join(program.home, 'usb');
  mkdirSync(usb, { recursive: true });
  const manual = join(usb, 'kelmira-rucna-kopija.db');

  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
  const page = await newPage(context);
  ui.page = page;
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(app.url);

  const nav = page.getByRole('navigation', { name: 'Glavna navigacija' });
  const settingsTabs = page.getByRole('tablist', { name: 'Postavke aplikacije' });
  const tiles = page.getByRole('region', { name: 'Status zaštite podataka' });
  const tile = (caption) => tiles.locator('.status-card').filter({ has: page.getByText(caption, { exact: true }) });
  const audit = page.getByRole('list', { name: 'Nedavne operacije' });
  const backups = page.getByRole('list', { name: 'Posljednji backupi' });
  const action = (title) => page.getByRole('button', { name: new RegExp(`^${title}`) });
  const alert = page.locator('.data-protection').getByRole('alert');
  const activity = page.locator('.operation-activity');
  const restoreDialog = page.getByRole('dialog', { name: 'Pripremi restore' });
  const restoreBanner = page.getByRole('region', { name: 'Restore čeka ponovno pokretanje' });
  const auditRows = () => texts(audit.locator('li strong'));

  // Answers the program's file dialog with `path` through the page's prompt.
  async function answerPrompt(title, path, shot) {
    const prompt = page.getByRole('dialog', { name: title });
    await prompt.waitFor();
    if (shot) await screenshots(page, shot);
    await prompt.getByLabel('Puna putanja datoteke').fill(path);
    await prompt.getByRole('button', { name: 'Odaberi' }).click();
    await prompt.waitFor({ state: 'hidden' });
  }

  async function openTab() {
    await nav.getByRole('button', { name: 'Postavke', exact: true }).click();
    await settingsTabs.getByRole('tab', { name: 'Backup i restore' }).click();
    await page.getByRole('heading', { name: 'Backup i restore' }).waitFor();
  }

  // Every status request of the page passes here, where a check may hold it
  // back or change the program's answer. The route stays for the whole run:
  // taking it away while a request waits in it would fail that request.
  let statusRoute = null;
  await page.route('**/api/call/GetDataProtectionStatus', (route) => (statusRoute ?? ((r) => r.continue()))(route));

  const status = await program.call('GetDataProtectionStatus', []);
  const dataDir = dirname(status.databasePath);

  await check('the tab waits for the status, then shows health, tiles, paths and the monthly backup', async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    statusRoute = async (route) => {
      await held;
      await route.continue();
    };
    await nav.getByRole('button', { name: 'Postavke', exact: true }).click();
    await settingsTabs.getByRole('tab', { name: 'Backup i restore' }).click();
    await page.getByText('Provjera zaštite podataka…').waitFor();
    await page.locator('.empty-mark').getByText('DB').waitFor();
    await screenshots(page, '01-loading');
    statusRoute = null;
    release();

    await page.getByRole('heading', { name: 'Backup i restore' }).waitFor();
    await page.getByText('Baza je ispravna').waitFor();
    // The first start makes the month's backup in the background; the tab
    // catches up through the program's event or its own refresh.
    await tile('Mjesečni backup').getByText('Zaštićeno').waitFor();
    const info = await program.call('GetAppInfo', []);
    const [environment, database, monthly, managed] = await texts(tiles.locator('.status-card'));
    equal(environment, 'Okruženje Produkcija Odvojena aplikacijska putanja', 'environment tile');
    equal(database, `SQLite baza ${status.databaseFile} Shema v${info.database.schemaVersion}`, 'database tile');
    assert(
      /^Mjesečni backup Zaštićeno Zadnji: \d{1,2}\. \S+ \d{4}\. \d{1,2}:\d{2}$/.test(monthly),
      `monthly tile: ${monthly}`,
    );
    equal(managed, 'Upravljani backupi 1/20 Mjesečne i safety kopije', 'managed tile');
    assert(status.databasePath.startsWith(program.home), `database outside the fresh folder: ${status.databasePath}`);
    equal(await page.locator('.dp-paths dd').first().innerText(), status.databasePath, 'active database path');
    equal(await page.locator('.dp-paths dd').nth(1).innerText(), join(dataDir, 'backups'), 'backup folder');
    const rows = await texts(backups.locator('li'));
    equal(rows.length, 1, 'managed backups');
    assert(
      /^kelmira-monthly_startup-\d{8}T\d{6}\.\d{3}Z\.db .+ · \d+(,\d)? (B|KB|MB) · v\d+ MONTHLY STARTUP$/.test(rows[0]),
      `backup row: ${rows[0]}`,
    );
    equal((await auditRows()).join(' | '), 'Automatski mjesečni backup izrađen', 'audit');
    assert(
      (await audit.locator('.audit-meta').first().innerText()).endsWith(' · sustav'),
      'the monthly backup is the system’s',
    );
    for (const title of ['Izradi ručni backup', 'Provjeri postojeću kopiju', 'Pripremi kontrolirani restore']) {
      assert(await action(title).isEnabled(), `${title} disabled`);
    }
    equal(await restoreBanner.count(), 0, 'restore banner');
    await screenshots(page, '02-status');
  });

  await check('while the monthly backup runs the tab says so, holds the actions and refreshes by itself', async () => {
    // The program's own answers, marked as running until the mark is lifted.
    let running = true;
    statusRoute = async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      if (running) body.result = { ...body.result, backupInProgress: true, backupFresh: false };
      await route.fulfill({ response, json: body });
    };
    await settingsTabs.getByRole('tab', { name: 'Operateri' }).click();
    await settingsTabs.getByRole('tab', { name: 'Backup i restore' }).click();
    await page.getByText('Mjesečni backup je u tijeku').waitFor();
    await page
      .getByText('Aplikacija ostaje dostupna; status će se automatski osvježiti nakon provjere kopije.')
      .waitFor();
    await tile('Mjesečni backup').getByText('Izrada…').waitFor();
    for (const title of ['Izradi ručni backup', 'Provjeri postojeću kopiju', 'Pripremi kontrolirani restore']) {
      assert(await action(title).isDisabled(), `${title} enabled during the monthly backup`);
    }
    await screenshots(page, '03-monthly-running');
    // The tab's first request has been answered: the next one is its refresh.
    await page.waitForRequest((r) => r.url().endsWith('/api/call/GetDataProtectionStatus'));
    running = false;
    await tile('Mjesečni backup').getByText('Zaštićeno').waitFor();
    equal(await page.getByText('Mjesečni backup je u tijeku').count(), 0, 'running banner after the backup');
    assert(await action('Izradi ručni backup').isEnabled(), 'backup button after the monthly backup');
    statusRoute = null;
  });

  await check('a remembered backup warning is shown as an alert', async () => {
    statusRoute = async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.result = {
        ...body.result,
        backupFresh: false,
        backupWarning: 'Automatski mjesečni backup nije uspio: disk je pun',
      };
      await route.fulfill({ response, json: body });
    };
    await settingsTabs.getByRole('tab', { name: 'Operateri' }).click();
    await settingsTabs.getByRole('tab', { name: 'Backup i restore' }).click();
    const banner = alert.filter({ hasText: 'Mjesečni backup zahtijeva pažnju' });
    await banner.getByText('Automatski mjesečni backup nije uspio: disk je pun').waitFor();
    await tile('Mjesečni backup').getByText('Potrebno').waitFor();
    assert((await tile('Mjesečni backup').getAttribute('class')).includes('dp-tile--warning'), 'tile not marked');
    await screenshots(page, '04-warning');
    statusRoute = null;
    await settingsTabs.getByRole('tab', { name: 'Operateri' }).click();
    await settingsTabs.getByRole('tab', { name: 'Backup i restore' }).click();
    await tile('Mjesečni backup').getByText('Zaštićeno').waitFor();
  });

  await check('a manual backup through the path prompt is on disk with its manifest and in the audit', async () => {
    await action('Izradi ručni backup').click();
    const prompt = page.getByRole('dialog', { name: 'Spremi sigurnosnu kopiju' });
    await prompt.waitFor();
    // The call waits for the answer: the tab and the shell show it runs.
    await page.getByText('Izrada i provjera kopije…').waitFor();
    await activity.getByText('Izrada sigurnosne kopije u tijeku…').waitFor();
    assert(await action('Provjeri postojeću kopiju').isDisabled(), 'validation open during the backup');
    await answerPrompt('Spremi sigurnosnu kopiju', manual, '05-backup-prompt');
    await page.getByText('Sigurnosna kopija „kelmira-rucna-kopija.db” uspješno je izrađena i provjerena.').waitFor();
    await activity.waitFor({ state: 'hidden' });
    assert(existsSync(manual), 'the copy is missing');
    const manifest = JSON.parse(readFileSync(`${manual}.json`, 'utf8'));
    equal(manifest.fileName, 'kelmira-rucna-kopija.db', 'manifest file name');
    equal(manifest.reason, 'MANUAL', 'manifest reason');
    equal(manifest.valid, true, 'manifest valid');
    equal(manifest.sizeBytes, statSync(manual).size, 'manifest size');
    await audit.getByText('Ručni backup izrađen').waitFor();
    equal(
      (await auditRows()).join(' | '),
      'Ručni backup izrađen | Automatski mjesečni backup izrađen',
      'audit, newest first',
    );
    assert(
      (await audit.locator('.audit-meta').first().innerText()).endsWith(` · ${kOperator}`),
      'the manual backup is the operator’s',
    );
    equal(
      await tile('Upravljani backupi').locator('.status-card-value').innerText(),
      '1/20',
      'a manual backup is not managed',
    );
    await screenshots(page, '06-backup-done');
    await screenshots(page, '06-backup-done-audit', audit);
  });

  await check('checking the manual backup names its schema and size', async () => {
    await action('Provjeri postojeću kopiju').click();
    await activity.getByText('Provjera sigurnosne kopije u tijeku…').waitFor();
    await answerPrompt('Odaberi sigurnosnu kopiju za provjeru', manual, '07-validate-prompt');
    const info = await program.call('GetAppInfo', []);
    const done = page.getByText(/^Kopija „kelmira-rucna-kopija\.db” je ispravna · SQLite shema v/);
    await done.waitFor();
    const text = await done.innerText();
    assert(
      new RegExp(
        `^Kopija „kelmira-rucna-kopija\\.db” je ispravna · SQLite shema v${info.database.schemaVersion} · \\d+(,\\d)? (B|KB|MB)\\.$`,
      ).test(text),
      `validation text: ${text}`,
    );
    equal(await page.getByText('uspješno je izrađena i provjerena').count(), 0, 'the previous message stays');
    await screenshots(page, '08-validated');
  });

  await check('bad backup files are refused with the program’s own message', async () => {
    const text = join(usb, 'biljeske.db');
    writeFileSync(text, 'Ovo nije baza podataka.\n');
    const truncated = join(usb, 'odrezana-kopija.db');
    const whole = readFileSync(manual);
    writeFileSync(truncated, whole.subarray(0, Math.floor(whole.length / 2)));
    for (const [name, path] of [
      ['text file', text],
      ['truncated copy', truncated],
      ['missing file', join(usb, 'nema-je.db')],
    ]) {
      await action('Provjeri postojeću kopiju').click();
      await answerPrompt('Odaberi sigurnosnu kopiju za provjeru', path);
      const shown = alert.filter({ hasText: /\S/ });
      await shown.waitFor();
      equal(await shown.innerText(), 'sigurnosna kopija nije valjana Kelmira SQLite baza', name);
      equal(await page.getByText(/je ispravna · SQLite shema/).count(), 0, `${name}: success shown`);
      if (name === 'text file') await screenshots(page, '09-invalid');
    }
  });

  const reasonField = restoreDialog.getByLabel('Razlog restorea *');
  const pinField = restoreDialog.getByLabel('PIN aktivnog operatora *');
  const submit = restoreDialog.getByRole('button', { name: 'Odaberi kopiju i pripremi' });
  let prepareCalls = 0;
  page.on('request', (r) => {
    if (r.url().endsWith('/api/call/PrepareDatabaseRestore')) prepareCalls++;
  });

  await check('the restore dialog checks the reason and the PIN itself, in Croatian', async () => {
    // Data changed after the backup: the restore must take it away.
    await program.call('CreateEmployee', [employeeInput('D-003', 'Marko', 'Novak')]);
    equal(await employeeCodes(), 'D-001, D-002, D-003', 'employees before the restore');
    await action('Pripremi kontrolirani restore').click();
    await restoreDialog.waitFor();
    equal(await page.evaluate(() => document.activeElement?.id), 'restore-reason', 'focus');
    equal(await reasonField.getAttribute('placeholder'), 'Npr. povrat podataka prije pogrešnog uvoza', 'placeholder');
    equal(await pinField.getAttribute('type'), 'password', 'PIN hidden');
    equal(await pinField.getAttribute('inputmode'), 'numeric', 'PIN keypad');
    assert(await submit.isDisabled(), 'submit enabled on an empty dialog');
    for (const [reason, pin, field, message] of [
      ['   ', kPin, reasonField, 'Polje „Razlog restorea” je obvezno.'],
      [kReason, '123', pinField, 'PIN mora imati od 4 do 8 znamenki'],
    ]) {
      await reasonField.fill(reason);
      await pinField.fill(pin);
      await field.focus();
      await restoreDialog.getByRole('heading', { name: 'Pripremi restore' }).click();
      await restoreDialog.getByText(message).waitFor();
      equal(await field.getAttribute('aria-invalid'), 'true', `${message}: field not marked`);
      assert(await submit.isDisabled(), `submit enabled with reason ${JSON.stringify(reason)} and PIN ${pin}`);
    }
    await screenshots(page, '10-restore-checks');
    await reasonField.fill(kReason);
    await pinField.fill('12a4');
    equal(
      await restoreDialog.getByText('Polje „Razlog restorea” je obvezno.').count(),
      0,
      'reason message after typing',
    );
    await submit.click();
    await restoreDialog.getByText('PIN mora imati od 4 do 8 znamenki').waitFor();
    equal(await page.evaluate(() => document.activeElement?.id), 'restore-pin', 'focus after the check');
    equal(prepareCalls, 0, 'calls with a wrong PIN form');
  });

  await check('a wrong PIN is refused by the program and the dialog stays open', async () => {
    await pinField.fill('9999');
    await submit.click();
    await restoreDialog.getByRole('button', { name: 'Provjera kopije…' }).waitFor();
    await activity.getByText('Priprema restorea u tijeku…').waitFor();
    await answerPrompt('Odaberi sigurnosnu kopiju za restore', manual, '11-restore-prompt');
    await restoreDialog.getByRole('alert').getByText('PIN operatora nije ispravan').waitFor();
    equal(await reasonField.inputValue(), kReason, 'reason kept');
    assert(await restoreDialog.isVisible(), 'dialog closed');
    assert(!existsSync(join(dataDir, 'restore-pending.json')), 'a restore was staged');
    await screenshots(page, '12-restore-wrong-pin');
  });

  await check('the right PIN stages the restore: banner, audit, safety backup, restore held', async () => {
    await pinField.fill(kPin);
    await restoreDialog.getByRole('alert').waitFor({ state: 'hidden' });
    await submit.click();
    await answerPrompt('Odaberi sigurnosnu kopiju za restore', manual);
    await restoreDialog.waitFor({ state: 'hidden' });
    await page
      .getByText(
        'Restore kopije „kelmira-rucna-kopija.db” je sigurno pripremljen. Zatvorite i ponovno pokrenite aplikaciju.',
      )
      .waitFor();
    await restoreBanner.getByText('Restore čeka ponovno pokretanje').waitFor();
    await restoreBanner
      .getByText('Prije zamjene baze aplikacija će izraditi još jedan safety backup i ponovno provjeriti integritet.')
      .waitFor();
    assert(await action('Pripremi kontrolirani restore').isDisabled(), 'restore still open');
    assert(await action('Izradi ručni backup').isEnabled(), 'backup held by the pending restore');
    await audit.getByText('Restore pripremljen').waitFor();
    const meta = await audit.locator('.audit-meta').first().innerText();
    assert(meta.endsWith(` · ${kOperator} · ${kReason}`), `audit line: ${meta}`);
    await backups.getByText('PRE RESTORE', { exact: true }).waitFor();
    equal(await tile('Upravljani backupi').locator('.status-card-value').innerText(), '2/20', 'managed backups');
    assert(existsSync(join(dataDir, 'restore-pending.json')), 'no restore plan');
    equal(await employeeCodes(), 'D-001, D-002, D-003', 'nothing restored before the restart');
    await screenshots(page, '13-restore-pending');
  });

  await check('"Sigurno zatvori aplikaciju" ends the program', async () => {
    const ended = program.exited();
    await restoreBanner.getByRole('button', { name: 'Sigurno zatvori aplikaciju' }).click();
    const { code, signal } = await ended;
    equal(code, 0, `exit code (signal ${signal})`);
    await page.getByRole('alertdialog', { name: 'Program je zatvoren' }).waitFor();
    await screenshots(page, '14-closed');
  });

  await check('the next start applies the restore: the later employee is gone, the audit says so', async () => {
    app = await program.start();
    equal(await employeeCodes(), 'D-001, D-002', 'employees after the restore');
    await page.goto(app.url);
    await page.locator('.overlay--loading').waitFor({ state: 'hidden' });
    await openTab();
    await audit.getByText('Restore uspješno primijenjen').waitFor();
    const rows = await auditRows();
    equal(rows[0], 'Restore uspješno primijenjen', 'newest audit row');
    // The audit lives in the database: what was recorded after the copy was
    // taken (the manual backup, the staging) went with the replaced database.
    for (const gone of ['Ručni backup izrađen', 'Restore pripremljen'])
      assert(!rows.includes(gone), `"${gone}" in the restored audit`);
    assert(
      (await audit.locator('.audit-meta').first().innerText()).endsWith(` · sustav · ${kReason}`),
      'applied by the system with the reason',
    );
    equal(await restoreBanner.count(), 0, 'restore banner after the restart');
    assert(await action('Pripremi kontrolirani restore').isEnabled(), 'restore button after the restart');
    await backups.getByText('PRE RESTORE STARTUP', { exact: true }).waitFor();
    for (const file of ['restore-pending.db', 'restore-pending.json'])
      assert(!existsSync(join(dataDir, file)), `${file} left behind`);
    await screenshots(page, '15-restored');
  });

  await check('no script errors on the page', async () => {
    equal(pageErrors.join(' | '), '', 'page errors');
  });
}

await runScript(main, { program, counts, browser: () => browser });
