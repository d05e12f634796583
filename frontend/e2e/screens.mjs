#!/usr/bin/env node
// End-to-end checks of the employee register, the settings workspace and the
// shell's start-up and dialogs, against the real program in browser mode
// (`$KELMIRA_BIN --serve` on a fresh data folder) with Debian's Chromium.
// Prints "N passed, N failed". KELMIRA_SCREENSHOT_DIR=<dir> saves a picture
// of every screen at 1360×850 and 1080×680.
import { Program, assert, createScreenScript, equal, launchBrowser, runScript } from './harness.mjs';

const kWait = 15000;
const bin = process.env.KELMIRA_BIN;

const ui = createScreenScript('', { wait: kWait });
const { counts, check, screenshots, newPage } = ui;
const program = new Program(bin);
let browser = null;

process.on('exit', () => program.kill());

// The focus is inside the given open dialog, or has gone to the browser
// itself (past the dialog's last element); never on the page behind it.
async function focusInside(page, dialogSelector) {
  return page.evaluate((sel) => {
    const dialog = document.querySelector(sel);
    const active = document.activeElement;
    if (dialog === null || !dialog.open) return false;
    return dialog.contains(active) || active === document.body || active === null;
  }, dialogSelector);
}

async function alertText(scope) {
  const alert = scope.getByRole('alert');
  await alert.waitFor();
  return (await alert.innerText()).trim();
}

async function main() {
  if (!bin) throw new Error('KELMIRA_BIN is not set');
  const app = await program.start();
  console.log(`program at ${app.base}`);
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
  const pageErrors = [];

  await check('an address without the token explains itself and never opens the event stream', async () => {
    const stranger = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
    const page = await newPage(stranger);
    let streams = 0;
    page.on('request', (r) => {
      if (r.url().endsWith('/api/events')) streams++;
    });
    await page.goto(app.base);
    const dialog = page.getByRole('alertdialog', { name: 'Otvorite adresu koju je program ispisao' });
    await dialog.waitFor();
    assert((await dialog.innerText()).includes('#token='), 'the dialog names the token part of the address');
    equal(await page.getByText('Pokušaj ponovno').count(), 0, 'retry buttons');
    equal(streams, 0, 'event stream requests');
    await screenshots(page, '00-no-token');
    await stranger.close();
  });

  const page = await newPage(context);
  ui.page = page;
  page.on('pageerror', (error) => pageErrors.push(error.message));

  await check('a failed start-up check locks the modules behind a retry', async () => {
    const failOnce = (route) =>
      route.fulfill({ contentType: 'application/json', body: '{"error":"baza trenutačno nije dostupna"}' });
    await page.route('**/api/call/GetAppInfo', failOnce);
    await page.goto(app.url);
    const dialog = page.getByRole('alertdialog', { name: 'Status aplikacije trenutačno nije moguće dohvatiti.' });
    await dialog.waitFor();
    equal(await alertText(dialog), 'baza trenutačno nije dostupna', 'failure text');
    await screenshots(page, '01-start-failure');
    // Neither keyboard nor mouse reaches a module behind it.
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      assert(await focusInside(page, 'dialog[open]'), `focus left the dialog after ${i + 1} Tab presses`);
    }
    assert((await page.locator('.app').getAttribute('inert')) !== null, 'frame is not inert');
    await page.unroute('**/api/call/GetAppInfo', failOnce);
    await dialog.getByRole('button', { name: 'Pokušaj ponovno' }).click();
    await dialog.waitFor({ state: 'hidden' });
  });

  const onboarding = page.getByRole('dialog', { name: 'Postavite prvog operatora' });

  await check('first-operator dialog keeps the focus and refuses bad input in Croatian', async () => {
    await onboarding.waitFor();
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press('Tab');
      assert(await focusInside(page, 'dialog.onboarding'), `focus left the dialog after ${i + 1} Tab presses`);
    }
    // A second Escape without user activation skips the cancel event and
    // closes the dialog outright; it must come back at once.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('dialog.onboarding')?.open === true);
    assert((await page.locator('.app').getAttribute('inert')) !== null, 'frame is not inert');
    await page.getByLabel('Ime i prezime / prikazno ime *').fill('');
    await page.getByLabel('PIN (4–8 znamenki) *').fill('12a');
    await page.getByRole('button', { name: 'Postavi operatora i nastavi' }).click();
    const errors = (await onboarding.locator('.field-error').allInnerTexts()).map((t) => t.trim());
    equal(
      errors.join(' | '),
      'Polje „Ime i prezime / prikazno ime” je obvezno. | PIN mora imati od 4 do 8 znamenki | PIN mora imati od 4 do 8 znamenki',
      'field errors',
    );
    equal(await page.evaluate(() => document.activeElement?.id), 'onboarding-name', 'focus on the first failed field');
    await screenshots(page, '02-onboarding-refusals');
  });

  await check('a stale program error clears when the field is edited, then the operator is set', async () => {
    await page.getByLabel('Ime i prezime / prikazno ime *').fill('Ana Kovač');
    await page.getByLabel('PIN (4–8 znamenki) *').fill('1234');
    await page.getByLabel('Ponovite PIN *').fill('4321');
    await page.getByRole('button', { name: 'Postavi operatora i nastavi' }).click();
    equal(await alertText(onboarding), 'PIN operatora nije ispravan', 'program error');
    await page.getByLabel('Ponovite PIN *').fill('1234');
    await onboarding.getByRole('alert').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Postavi operatora i nastavi' }).click();
    await onboarding.waitFor({ state: 'hidden' });
    equal((await page.locator('.operator-name').innerText()).trim(), 'Ana Kovač', 'operator in the top bar');
  });

  await check('dialogs draw a blurred backdrop in Chromium too', async () => {
    const css = await (await page.request.get(new URL('assets/app.css', app.base).href)).text();
    assert(/[;{]backdrop-filter:blur/.test(css), 'app.css lacks the unprefixed backdrop-filter');
    assert(css.includes('-webkit-backdrop-filter:blur'), 'app.css lacks -webkit-backdrop-filter');
  });

  await check('about panel holds the focus and gives it back when it closes', async () => {
    const about = page.getByRole('button', { name: 'O aplikaciji' });
    await about.focus();
    await page.keyboard.press('Enter');
    const panel = page.getByRole('dialog', { name: 'Kelmira Vantor' });
    await panel.waitFor();
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      assert(await focusInside(page, 'dialog.about'), `focus left the about panel after ${i + 1} Tab presses`);
    }
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'hidden' });
    equal(
      await page.evaluate(() => document.activeElement?.getAttribute('aria-label')),
      'O aplikaciji',
      'focus returned to',
    );
  });

  const nav = page.getByRole('navigation', { name: 'Glavna navigacija' });
  const settingsTabs = page.getByRole('tablist', { name: 'Postavke aplikacije' });

  await check('organization: employer data, a department and a branch', async () => {
    await nav.getByRole('button', { name: 'Postavke', exact: true }).click();
    await page.getByRole('heading', { name: 'Organizacijske postavke' }).waitFor();
    equal(await settingsTabs.getByRole('tab', { selected: true }).innerText(), 'Organizacija', 'first tab');
    await page.getByRole('button', { name: 'Spremi podatke' }).click();
    equal(
      (await page.locator('#organization-employer-name-error').innerText()).trim(),
      'Polje „Naziv poslodavca” je obvezno.',
      'empty employer name',
    );
    await page.getByLabel('Naziv poslodavca *').fill('Primjer Trgovina d.o.o.');
    await page.getByLabel('Adresa / sjedište').fill('Obala 12, Mostar');
    await page.getByRole('button', { name: 'Spremi podatke' }).click();
    await page.getByText('Podaci za poslovne dokumente su spremljeni.').waitFor();

    await page.getByRole('button', { name: 'Spremi', exact: true }).click();
    equal(
      (await page.locator('#lookup-code-error').innerText()).trim(),
      'Polje „Šifra” je obvezno.',
      'empty lookup code',
    );
    await page.locator('#lookup-code').fill('P01');
    await page.locator('#lookup-name').fill('Prodaja');
    await page.getByRole('button', { name: 'Spremi', exact: true }).click();
    await page.getByText('Odjel je spremljen.').waitFor();
    await page
      .getByRole('listbox', { name: 'Šifrarnik odjela' })
      .getByRole('option', { name: /Prodaja/ })
      .waitFor();

    // The same name again (letter case ignored) is refused by the program.
    await page.locator('#lookup-code').fill('P02');
    await page.locator('#lookup-name').fill('PRODAJA');
    await page.getByRole('button', { name: 'Spremi', exact: true }).click();
    assert(
      (await alertText(page.locator('.lookup-form'))).includes('šifra ili naziv već postoji'),
      'duplicate refused',
    );
    equal(await page.locator('#lookup-name').inputValue(), 'PRODAJA', 'form kept');
    await screenshots(page, '10-organization');

    // Switching the register with an edited form asks first.
    await page.getByRole('tab', { name: 'Poslovnice' }).click();
    const unsaved = page.getByRole('alertdialog', { name: 'Želite li odbaciti unesene podatke?' });
    await unsaved.waitFor();
    assert((await unsaved.innerText()).includes('Šifrarnik odjela'), 'dialog names the department register');
    await unsaved.getByRole('button', { name: 'Odbaci promjene' }).click();
    await page.getByRole('tab', { name: 'Poslovnice', selected: true }).waitFor();
    await page.locator('#lookup-code').fill('MO');
    await page.locator('#lookup-name').fill('Mostar centar');
    await page.getByRole('button', { name: 'Spremi', exact: true }).click();
    await page.getByText('Poslovnica je spremljena.').waitFor();
    await page
      .getByRole('listbox', { name: 'Šifrarnik poslovnica' })
      .getByRole('option', { name: /Mostar centar/ })
      .waitFor();
  });

  await check('operators: a second operator needs the active PIN, then takes over', async () => {
    await settingsTabs.getByRole('tab', { name: 'Operateri' }).click();
    await page.getByRole('heading', { name: 'Lokalni operatori' }).waitFor();
    await page.getByRole('button', { name: '+ Dodaj operatora' }).click();
    const dialog = page.getByRole('dialog', { name: 'Dodaj operatora' });
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Spremi' }).click();
    const errors = (await dialog.locator('.field-error').allInnerTexts()).map((t) => t.trim());
    equal(errors[0], 'Polje „Ime i prezime / prikazno ime” je obvezno.', 'name refusal');
    equal(errors.length, 4, 'refused fields');
    await dialog.getByLabel('Ime i prezime / prikazno ime *').fill('Marko Perić');
    await dialog.getByLabel('Novi PIN (4–8 znamenki) *').fill('5678');
    await dialog.getByLabel('Ponovite novi PIN *').fill('5678');
    await dialog.getByLabel('PIN trenutačno aktivnog operatora *').fill('9999');
    await dialog.getByRole('button', { name: 'Spremi' }).click();
    equal(await alertText(dialog), 'PIN operatora nije ispravan', 'wrong active PIN');
    await screenshots(page, '11-operator-dialog');
    await dialog.getByLabel('PIN trenutačno aktivnog operatora *').fill('1234');
    await dialog.getByRole('button', { name: 'Spremi' }).click();
    await dialog.waitFor({ state: 'hidden' });
    await page.getByText('Novi operator je dodan.').waitFor();

    const marko = page.getByRole('row', { name: /Marko Perić/ });
    const ana = page.getByRole('row', { name: /Ana Kovač/ });
    equal((await ana.getByRole('button').allInnerTexts()).join(','), 'Uredi', 'actions of the active operator');
    await marko.getByRole('button', { name: 'Odaberi' }).click();
    const choose = page.getByRole('dialog', { name: 'Odaberi: Marko Perić' });
    await choose.getByLabel('PIN odabranog operatora *').fill('5678');
    await choose.getByRole('button', { name: 'Odaberi operatora' }).click();
    await choose.waitFor({ state: 'hidden' });
    await page.getByText('Marko Perić je sada aktivni operator.').waitFor();
    equal((await page.locator('.session-card strong').innerText()).trim(), 'Marko Perić', 'session card');
    equal((await page.locator('.operator-name').innerText()).trim(), 'Marko Perić', 'top bar');

    // Renaming keeps the PIN when the new PIN is left empty (no repeat field).
    await ana.getByRole('button', { name: 'Uredi' }).click();
    const editDialog = page.getByRole('dialog', { name: 'Uredi: Ana Kovač' });
    equal(await editDialog.getByLabel('Ime i prezime / prikazno ime *').inputValue(), 'Ana Kovač', 'name prefilled');
    equal(await editDialog.getByLabel('Ponovite novi PIN *').count(), 0, 'repeat field without a new PIN');
    await editDialog.getByLabel('Ime i prezime / prikazno ime *').fill('Ana Kovač Horvat');
    await editDialog.getByLabel('PIN trenutačno aktivnog operatora *').fill('5678');
    await editDialog.getByRole('button', { name: 'Spremi' }).click();
    await editDialog.waitFor({ state: 'hidden' });
    await page.getByText('Operator je ažuriran.').waitFor();

    // Deactivating another operator needs the active operator's PIN.
    const renamed = page.getByRole('row', { name: /Ana Kovač Horvat/ });
    await renamed.getByRole('button', { name: 'Deaktiviraj' }).click();
    const off = page.getByRole('dialog', { name: 'Deaktiviraj: Ana Kovač Horvat' });
    await off.getByLabel('PIN trenutačno aktivnog operatora *').fill('5678');
    await off.getByRole('button', { name: 'Deaktiviraj' }).click();
    await off.waitFor({ state: 'hidden' });
    await page.getByText('Ana Kovač Horvat je deaktiviran.').waitFor();
    equal((await renamed.innerText()).includes('Neaktivan'), true, 'status of the deactivated operator');
    equal(await renamed.getByRole('button').count(), 0, 'actions of an inactive operator');
    await screenshots(page, '12-operators');
  });

  await check('data-protection tab states what it waits for', async () => {
    await settingsTabs.getByRole('tab', { name: 'Backup i restore' }).click();
    await page.getByRole('tabpanel').waitFor();
    await screenshots(page, '13-data-protection');
  });

  const list = page.getByRole('listbox', { name: 'Popis djelatnika' });
  const cardTabs = page.getByRole('tablist', { name: 'Kartica djelatnika' });

  await check('employees: a new employee with pay settings, from an empty register', async () => {
    await nav.getByRole('button', { name: 'Djelatnici', exact: true }).click();
    await page.getByText('Nema djelatnika za odabrani filter.').waitFor();
    await screenshots(page, '20-employees-empty');
    await page.getByRole('button', { name: 'Dodaj prvog djelatnika' }).click();
    await page.getByRole('heading', { name: 'Novi djelatnik' }).waitFor();
    equal(await page.evaluate(() => document.activeElement?.id), 'employee-code', 'focus on the code');
    equal(await cardTabs.getByRole('tab', { name: 'Krediti' }).isDisabled(), true, 'loans tab of a new employee');

    // The shown key hint is no part of the button's name; it is announced
    // as the button's shortcut.
    const saveBasic = page.getByRole('button', { name: 'Spremi osnovne podatke', exact: true });
    equal(await saveBasic.getAttribute('aria-keyshortcuts'), 'Control+S', 'save button named by its label alone');

    // Croatian refusals, each under its field.
    await page.getByRole('button', { name: /Spremi osnovne podatke/ }).click();
    equal((await page.locator('#employee-code-error').innerText()).trim(), 'Polje „Šifra” je obvezno.', 'empty code');
    await page.locator('#employee-code').fill('D-001');
    await page.locator('#employee-code-error').waitFor({ state: 'detached' });
    await page.locator('#employee-first-name').fill('Ivana');
    await page.locator('#employee-last-name').fill('Babić');
    await page.getByLabel('Odjel').selectOption({ label: 'Prodaja' });

    await cardTabs.getByRole('tab', { name: 'Postavke plaće' }).click();
    await page.getByLabel('Redovna satnica').fill('1.5');
    await page.getByLabel('Nedjelja').fill('12,345');
    await page.getByRole('button', { name: /Dodaj djelatnika/ }).click();
    equal(
      (await page.locator('#employee-settings-regular-rate-error').innerText()).trim(),
      'Polje „Redovna satnica”: upišite iznos u KM, npr. 1.234,50 (decimalni zarez, najviše dvije decimale).',
      'bad amount',
    );
    equal(
      (await page.locator('#employee-settings-sunday-bonus-error').innerText()).trim(),
      'Polje „Nedjelja”: upišite postotak, npr. 12,5 (decimalni zarez, najviše dvije decimale).',
      'bad percentage',
    );
    await screenshots(page, '21-employee-refusals');
    // Select-on-focus: typing replaces the whole amount.
    await page.getByLabel('Redovna satnica').focus();
    await page.waitForFunction(() => {
      const el = document.activeElement;
      return el instanceof HTMLInputElement && el.selectionStart === 0 && el.selectionEnd === el.value.length;
    });
    await page.keyboard.type('12,50');
    equal(await page.getByLabel('Redovna satnica').inputValue(), '12,50', 'amount after typing over it');
    await page.getByLabel('Nedjelja').fill('25');
    await page.getByLabel('Vrsta obračuna *').selectOption('FIX');
    await page.getByLabel('Fiksni dio').fill('1.500,00');
    await page.getByLabel('Obračun prijevoza').selectOption('FIXED');
    await page.getByLabel('Fiksni prijevoz').fill('60');

    // Created from the basic-data tab, with the settings typed before.
    await cardTabs.getByRole('tab', { name: 'Osnovni podaci' }).click();
    await page.getByRole('button', { name: /Spremi osnovne podatke/ }).click();
    await page.getByText('Djelatnik je dodan.').waitFor();
    await page.getByRole('heading', { name: 'Ivana Babić' }).waitFor();
    const row = list.getByRole('option', { name: /Ivana Babić/ });
    assert(
      (await row.innerText()).replace(/\s+/g, ' ').includes('D-001 Ivana Babić Prodaja · FIX 1.500,00 KM'),
      `list row: ${await row.innerText()}`,
    );
    equal(await row.getAttribute('aria-selected'), 'true', 'row selected');
    await cardTabs.getByRole('tab', { name: 'Postavke plaće' }).click();
    equal(await page.getByLabel('Fiksni prijevoz').inputValue(), '60,00', 'stored transport');
    equal(await page.getByLabel('Nedjelja').inputValue(), '25,00', 'stored Sunday bonus');
  });

  await check('employees: edit with Ctrl+S, new pay settings, change history', async () => {
    await cardTabs.getByRole('tab', { name: 'Osnovni podaci' }).click();
    await page.locator('#employee-last-name').fill('Babić Horvat');
    await page.keyboard.press('Control+s');
    await page.getByText('Osnovni podaci su spremljeni.').waitFor();
    await list.getByRole('option', { name: /Ivana Babić Horvat/ }).waitFor();

    await cardTabs.getByRole('tab', { name: 'Postavke plaće' }).click();
    await page.getByLabel('Vrsta obračuna *').selectOption('SAT');
    await page.getByLabel('Redovna satnica').fill('9,75');
    await page.keyboard.press('Control+s');
    await page.getByText('Postavke plaće su spremljene s datumom valjanosti.').waitFor();
    const row = list.getByRole('option', { name: /Ivana Babić Horvat/ });
    await row.getByText('9,75 KM').waitFor();
    await screenshots(page, '22-employee-pay');

    // A second employee for the list, through the program.
    await program.call('CreateEmployee', [
      {
        employee: {
          id: 0,
          code: 'D-002',
          firstName: 'Petar',
          lastName: 'Zorić',
          departmentId: 0,
          branchId: 0,
          payrollType: 'SAT',
        },
        settings: {
          validFrom: '2024-01-01',
          payrollType: 'SAT',
          regularRate: '8,00',
          sickRate: '',
          vacationRate: '',
          holidayRate: '',
          workFromHomeRate: '',
          waitingRate: '',
          fixedAmount: '',
          transport: '',
          transportMode: 'PER_DAY',
          mobileAllowance: '',
          sundayBonus: '',
          overtimeBonus: '',
          nightBonus: '',
        },
      },
    ]);

    await cardTabs.getByRole('tab', { name: 'Povijest' }).click();
    const history = page.locator('.audit-list li');
    await history.first().waitFor();
    const texts = (await history.allInnerTexts()).map((t) => t.split('\n')[0].trim());
    for (const want of ['Djelatnik je dodan', 'Osnovni podaci su izmijenjeni']) {
      assert(texts.includes(want), `history lacks "${want}": ${texts.join(', ')}`);
    }
    assert((await history.first().innerText()).includes('Marko Perić'), 'history names the operator');
    await screenshots(page, '23-employee-history');

    // Loans: a disbursement and a debt carried over, refused first in Croatian.
    await cardTabs.getByRole('tab', { name: 'Krediti' }).click();
    await page.getByText('Djelatnik nema evidentiranih kredita.').waitFor();
    await page.getByRole('button', { name: 'Evidentiraj kredit' }).click();
    equal(
      (await page.locator('#loan-principal-error').innerText()).trim(),
      'Polje „Iznos kredita” je obvezno.',
      'empty principal',
    );
    await page.getByLabel('Iznos kredita *').fill('1.000,00');
    await page.getByLabel('Planirana rata').fill('100');
    await page.getByLabel('Napomena').fill('Popravak automobila');
    await page.getByRole('button', { name: 'Evidentiraj kredit' }).click();
    await page.getByText('Kredit je evidentiran i bit će uključen u obračun mjeseca isplate.').waitFor();
    await page.getByRole('radio', { name: /Preneseni kredit/ }).check();
    await page.getByLabel('Preostali dug *').fill('250');
    await page.getByRole('button', { name: 'Evidentiraj kredit' }).click();
    await page.getByText('Preneseni kredit je evidentiran kao početni dug i neće povećati isplatu obračuna.').waitFor();
    const loanRows = page.getByRole('table', { name: 'Evidencija kredita' }).locator('tbody tr');
    equal(await loanRows.count(), 2, 'loans listed');
    const loanTexts = (await loanRows.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
    assert(
      loanTexts.some((t) => t.includes('1.000,00 KM') && t.includes('Popravak automobila')),
      `disbursement row: ${loanTexts.join(' | ')}`,
    );
    assert(
      loanTexts.some((t) => t.includes('250,00 KM')),
      `opening balance row: ${loanTexts.join(' | ')}`,
    );
    await screenshots(page, '24-employee-loans');
    await cardTabs.getByRole('tab', { name: 'Obračuni' }).click();
    await page.getByRole('heading', { name: 'Obračunska povijest djelatnika' }).waitFor();
    // No locked month yet: the program's "no finished entries" is the empty state.
    await page.getByText('Nema zaključenih obračuna').waitFor();
    await screenshots(page, '25-employee-payroll-history');
  });

  await check('employees: the search follows each key and reloads once', async () => {
    // Reopen the module so the list holds the employee added through the program.
    await nav.getByRole('button', { name: 'Pregled', exact: true }).click();
    await nav.getByRole('button', { name: 'Djelatnici', exact: true }).click();
    await list.getByRole('option', { name: /Petar Zorić/ }).waitFor();
    // Each row in the page says its place in the whole list.
    const places = async () =>
      list
        .getByRole('option')
        .evaluateAll((rows) => rows.map((r) => `${r.getAttribute('aria-posinset')}/${r.getAttribute('aria-setsize')}`));
    const all = await places();
    equal(JSON.stringify(all), JSON.stringify(all.map((_, i) => `${i + 1}/${all.length}`)), 'row places');
    assert(all.length > 1, 'several rows');
    const search = page.getByLabel('Pretraži djelatnike');
    // Hold the reload back: what the list shows meanwhile comes from the page.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const reloads = [];
    const hold = async (route) => {
      reloads.push(route.request().postData());
      await held;
      await route.continue();
    };
    await page.route('**/api/call/ListEmployees', hold);
    const asked = page.waitForRequest((r) => r.url().endsWith('/api/call/ListEmployees'));
    await search.pressSequentially('zor');
    await list.getByRole('option').first().getByText('Petar Zorić').waitFor();
    equal(await list.getByRole('option').count(), 1, 'rows while typing');
    equal(JSON.stringify(await places()), '["1/1"]', 'the one row found says so');
    await asked;
    const answered = page.waitForResponse((r) => r.url().endsWith('/api/call/ListEmployees'));
    release();
    await answered;
    await page.unroute('**/api/call/ListEmployees', hold);
    equal(JSON.stringify(reloads), JSON.stringify(['["zor",false]']), 'reloads after typing');
    equal((await page.locator('.list-count').innerText()).trim(), '1 zapisa', 'count');
    await search.fill('');
    await list.getByRole('option', { name: /Ivana/ }).waitFor();
  });

  await check('employees: unsaved edits are guarded; stay and discard', async () => {
    await list.getByRole('option', { name: /Ivana Babić Horvat/ }).click();
    await page.locator('#employee-first-name').fill('Ivana ');
    // A trailing blank is no change.
    await nav.getByRole('button', { name: 'Pregled', exact: true }).click();
    await page.getByRole('heading', { name: 'Pregled obračuna' }).waitFor();
    await nav.getByRole('button', { name: 'Djelatnici', exact: true }).click();
    await page.getByRole('heading', { name: 'Ivana Babić Horvat' }).waitFor();

    await page.locator('#employee-first-name').fill('Ivanka');
    await nav.getByRole('button', { name: 'Postavke', exact: true }).click();
    const unsaved = page.getByRole('alertdialog', { name: 'Želite li odbaciti unesene podatke?' });
    await unsaved.waitFor();
    assert((await unsaved.innerText()).includes('Osnovni podaci djelatnika'), 'dialog names the basic form');
    await screenshots(page, '26-unsaved');
    await unsaved.getByRole('button', { name: 'Ostani' }).click();
    await page.waitForFunction(() => document.activeElement?.id === 'employee-code');
    equal(await page.locator('#employee-first-name').inputValue(), 'Ivanka', 'edit kept');

    await list.getByRole('option', { name: /Petar Zorić/ }).click();
    await unsaved.waitFor();
    await unsaved.getByRole('button', { name: 'Odbaci promjene' }).click();
    await page.getByRole('heading', { name: 'Petar Zorić' }).waitFor();
    await list.getByRole('option', { name: /Ivana Babić Horvat/ }).click();
    await page.getByRole('heading', { name: 'Ivana Babić Horvat' }).waitFor();
    equal(await page.locator('#employee-first-name').inputValue(), 'Ivana', 'discarded');
  });

  await check('employees: deactivation needs a reason and keeps the history', async () => {
    await page.getByRole('button', { name: 'Deaktiviraj' }).click();
    const dialog = page.getByRole('dialog', { name: 'Deaktivacija djelatnika' });
    await dialog.waitFor();
    equal(await page.evaluate(() => document.activeElement?.id), 'employee-deactivate-reason', 'focus on the reason');
    await dialog.getByRole('button', { name: 'Deaktiviraj' }).click();
    equal((await dialog.locator('.field-error').innerText()).trim(), 'Polje „Razlog” je obvezno.', 'empty reason');
    await screenshots(page, '27-deactivate');
    await dialog.getByLabel('Razlog *').fill('Sporazumni prestanak rada');
    await dialog.getByRole('button', { name: 'Deaktiviraj' }).click();
    await dialog.waitFor({ state: 'hidden' });
    await page.getByText('Djelatnik je deaktiviran; povijest je sačuvana.').waitFor();
    await page.getByRole('heading', { name: 'Petar Zorić' }).waitFor();
    equal(await list.getByRole('option').count(), 1, 'rows without inactive');

    await page.getByLabel('Prikaži neaktivne').check();
    const inactive = list.getByRole('option', { name: /Ivana Babić Horvat/ });
    await inactive.click();
    await page.getByText('NEAKTIVAN').waitFor();
    await page.getByText('Neaktivni zapis ostaje dostupan samo za pregled.').waitFor();
    assert(
      await page.getByRole('button', { name: /Spremi osnovne podatke/ }).isDisabled(),
      'save enabled on an inactive employee',
    );
    await cardTabs.getByRole('tab', { name: 'Povijest' }).click();
    await page.getByText('Razlog: Sporazumni prestanak rada').waitFor();
    await screenshots(page, '28-inactive');
  });

  await check('no script errors on the page', async () => {
    equal(pageErrors.join(' | '), '', 'page errors');
  });
}

await runScript(main, { program, counts, browser: () => browser });
