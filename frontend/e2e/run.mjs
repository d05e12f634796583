#!/usr/bin/env node
// End-to-end checks of the interface against the real program in browser
// mode: starts `$KELMIRA_BIN --serve` on a fresh data folder, drives Debian's
// Chromium through playwright-core and prints "N passed, N failed".
// KELMIRA_SCREENSHOT_DIR=<dir> also saves screenshots of the main states.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const kChromium = '/usr/bin/chromium';
const kChromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];
const kMonths = [
  'Siječanj',
  'Veljača',
  'Ožujak',
  'Travanj',
  'Svibanj',
  'Lipanj',
  'Srpanj',
  'Kolovoz',
  'Rujan',
  'Listopad',
  'Studeni',
  'Prosinac',
];
const kModules = ['Pregled', 'Djelatnici', 'Obračun', 'Arhiva', 'Izvještaji', 'Postavke'];
const kWait = 15000;

const bin = process.env.KELMIRA_BIN;
const screenshotDir = process.env.KELMIRA_SCREENSHOT_DIR;

let passed = 0;
let failed = 0;
let program = null;
let browser = null;
const home = mkdtempSync(join(tmpdir(), 'kelmira-e2e-'));
const programOutput = [];

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

function equal(actual, expected, what) {
  if (actual !== expected) throw new Error(`${what}: got ${JSON.stringify(actual)}, want ${JSON.stringify(expected)}`);
}

async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok - ${name}`);
  } catch (failure) {
    failed++;
    console.log(`FAIL - ${name}: ${failure?.message ?? failure}`);
  }
}

function stopProgram() {
  if (program && program.exitCode === null && program.signalCode === null) {
    try {
      process.kill(-program.pid, 'SIGKILL');
    } catch {
      try {
        program.kill('SIGKILL');
      } catch {
        // already gone
      }
    }
  }
}

// Asks the program to stop (it shuts down cleanly on SIGTERM) and kills it
// when it has not gone within five seconds.
async function stopProgramGently() {
  if (!program || program.exitCode !== null || program.signalCode !== null) return;
  const gone = new Promise((resolve) => program.once('exit', resolve));
  try {
    process.kill(-program.pid, 'SIGTERM');
  } catch {
    program.kill('SIGTERM');
  }
  const timer = new Promise((resolve) => setTimeout(resolve, 5000));
  await Promise.race([gone, timer]);
  stopProgram();
}

process.on('exit', stopProgram);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    stopProgram();
    process.exit(1);
  });
}

// Starts the program and resolves with its address line's parts.
function startProgram() {
  const dataHome = join(home, 'data');
  mkdirSync(dataHome, { recursive: true });
  program = spawn(bin, ['--serve'], {
    cwd: home,
    env: { ...process.env, HOME: home, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  return new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => reject(new Error('no address line within 60 s')), 60000);
    const onData = (chunk) => {
      const text = chunk.toString('utf8');
      programOutput.push(text);
      buffer += text;
      const match = /^Kelmira Vantor: (http:\/\/127\.0\.0\.1:(\d+)\/)#token=(\S+)\s*$/m.exec(buffer);
      if (match) {
        clearTimeout(timer);
        resolve({
          url: match[0].slice('Kelmira Vantor: '.length).trim(),
          base: match[1],
          port: Number(match[2]),
          token: match[3],
        });
      }
    };
    program.stdout.on('data', onData);
    program.stderr.on('data', (chunk) => programOutput.push(chunk.toString('utf8')));
    program.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    program.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`program exited early (code ${code}, signal ${signal})`));
    });
  });
}

// A raw HTTP request, so the Host header can be set freely.
function httpRequest({ port, path, method = 'POST', headers = {}, body }) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path, method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    req.setTimeout(120000, () => req.destroy(new Error('request timed out')));
    if (body !== undefined) req.write(body);
    req.end();
  });
}

async function callProgram(app, name, args) {
  const reply = await httpRequest({
    port: app.port,
    path: `/api/call/${name}`,
    headers: {
      Host: `127.0.0.1:${app.port}`,
      Authorization: `Bearer ${app.token}`,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify(args),
  });
  equal(reply.status, 200, `${name} status`);
  const decoded = JSON.parse(reply.body);
  if (decoded.error !== undefined && decoded.error !== null) throw new Error(`${name}: ${decoded.error}`);
  return decoded.result;
}

async function screenshot(page, name) {
  if (!screenshotDir) return;
  mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: join(screenshotDir, `${name}.png`) });
}

async function sidebarWidth(page) {
  const box = await page.locator('aside.sidebar').boundingBox();
  return box ? Math.round(box.width) : -1;
}

async function main() {
  if (!bin) throw new Error('KELMIRA_BIN is not set');
  const app = await startProgram();
  console.log(`program at ${app.base}`);

  await check('API refuses a call without the token', async () => {
    const reply = await httpRequest({
      port: app.port,
      path: '/api/call/GetAppInfo',
      headers: { Host: `127.0.0.1:${app.port}` },
      body: '[]',
    });
    equal(reply.status, 403, 'status');
  });

  await check('API refuses a call with a wrong token', async () => {
    const reply = await httpRequest({
      port: app.port,
      path: '/api/call/GetAppInfo',
      headers: { Host: `127.0.0.1:${app.port}`, Authorization: 'Bearer 0000' },
      body: '[]',
    });
    equal(reply.status, 403, 'status');
  });

  await check('API refuses a foreign Host header even with the token', async () => {
    const reply = await httpRequest({
      port: app.port,
      path: '/api/call/GetAppInfo',
      headers: { Host: `kelmira.example:${app.port}`, Authorization: `Bearer ${app.token}` },
      body: '[]',
    });
    equal(reply.status, 403, 'status');
  });

  await check('API answers a call with the token', async () => {
    const info = await callProgram(app, 'GetAppInfo', []);
    equal(info.version, '1.3.7', 'version');
  });

  browser = await chromium.launch({ executablePath: kChromium, headless: true, args: kChromiumArgs });
  const context = await browser.newContext({ viewport: { width: 1360, height: 850 }, locale: 'hr-HR' });
  const page = await context.newPage();
  page.setDefaultTimeout(kWait);
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));

  // Hold the first session request back until the loading overlay has been
  // seen, however long the page takes to get there.
  let releaseSession = () => {};
  const sessionHeld = new Promise((resolve) => {
    releaseSession = resolve;
  });
  const holdSession = async (route) => {
    await sessionHeld;
    await route.continue();
  };
  await page.route('**/api/call/GetOperatorSession', holdSession);

  await check('loading overlay covers the window until the start-up checks answer', async () => {
    await page.goto(app.url);
    const overlay = page.locator('.overlay--loading');
    try {
      await overlay.waitFor({ state: 'visible' });
      equal((await overlay.innerText()).trim(), 'Provjera lokalnog operatora…', 'overlay text');
      await screenshot(page, '01-loading');
    } finally {
      releaseSession();
    }
    await overlay.waitFor({ state: 'hidden' });
  });
  await page.unroute('**/api/call/GetOperatorSession', holdSession);

  await check('token is removed from the visible address', async () => {
    assert(!page.url().includes('token='), `address still holds the token: ${page.url()}`);
  });

  const onboarding = page.getByRole('dialog', { name: 'Postavite prvog operatora' });

  await check('fresh database shows the first-operator setup', async () => {
    await onboarding.waitFor({ state: 'visible' });
    await page.getByText('Prvo pokretanje').waitFor();
    await screenshot(page, '02-onboarding');
  });

  await check('different PINs show "PIN operatora nije ispravan" and keep the overlay', async () => {
    await page.getByLabel('Ime i prezime / prikazno ime *').fill('Ana Kovač');
    await page.getByLabel('PIN (4–8 znamenki) *').fill('1234');
    await page.getByLabel('Ponovite PIN *').fill('4321');
    await page.getByRole('button', { name: 'Postavi operatora i nastavi' }).click();
    const alert = onboarding.getByRole('alert');
    await alert.waitFor();
    equal((await alert.innerText()).trim(), 'PIN operatora nije ispravan', 'error text');
    assert(await onboarding.isVisible(), 'overlay closed');
    equal(await page.getByLabel('Ime i prezime / prikazno ime *').inputValue(), 'Ana Kovač', 'name kept');
    await screenshot(page, '03-onboarding-error');
  });

  await check('first operator is set up and named in the top bar', async () => {
    await page.getByLabel('Ponovite PIN *').fill('1234');
    await page.getByRole('button', { name: 'Postavi operatora i nastavi' }).click();
    await onboarding.waitFor({ state: 'hidden' });
    equal((await page.locator('.operator-name').innerText()).trim(), 'Ana Kovač', 'operator in the top bar');
  });

  await check('overview shows the three status cards', async () => {
    const cards = page.locator('.status-card');
    equal(await cards.count(), 3, 'card count');
    const texts = (await cards.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
    assert(texts[0].startsWith('Sustav Spreman'), `system card: ${texts[0]}`);
    assert(texts[1].startsWith('Verzija aplikacije 1.3.7'), `version card: ${texts[1]}`);
    assert(texts[1].includes('Kelmira Vantor'), `version card name: ${texts[1]}`);
    assert(texts[2].startsWith('SQLite shema v13 Lokalna aplikacijska baza'), `schema card: ${texts[2]}`);
    equal((await page.locator('.sidebar-status-text').innerText()).trim(), 'Spreman', 'sidebar status');
    await screenshot(page, '04-overview');
  });

  await check('sidebar and top bar show the calendar month in Croatian', async () => {
    const now = new Date();
    const want = `${kMonths[now.getMonth()]} ${now.getFullYear()}`;
    equal((await page.locator('.sidebar-month-value').innerText()).trim(), want, 'sidebar month');
    equal((await page.locator('.topbar-month-value').innerText()).trim(), want, 'top bar month');
  });

  const organization = {
    employerName: 'Primjer Trgovina d.o.o.',
    employerAddress: 'Obala 12, Mostar',
    employerTaxId: '4227000000007',
    operatorName: 'Ana Kovač',
  };

  await check('about panel shows the organization saved through the API', async () => {
    await callProgram(app, 'SaveOrganizationSettings', [organization]);
    await page.getByRole('button', { name: 'O aplikaciji' }).click();
    const panel = page.getByRole('dialog', { name: 'Kelmira Vantor' });
    await panel.waitFor();
    await panel.getByText('Primjer Trgovina d.o.o.').waitFor();
    const facts = (await panel.locator('.facts').innerText()).replace(/\s+/g, ' ').trim();
    equal(
      facts,
      'Naziv Primjer Trgovina d.o.o. Sjedište Obala 12, Mostar ID broj 4227000000007 Aktivni operator Ana Kovač',
      'employer section',
    );
    await panel.getByText('Verzija 1.3.7').waitFor();
    await screenshot(page, '05-about');
  });

  await check('about panel closes on Escape, backdrop, "Zatvori" and "×"', async () => {
    const panel = page.locator('.overlay--about');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'hidden' });
    const closers = [
      async () => page.mouse.click(8, 8),
      async () => page.getByRole('button', { name: 'Zatvori', exact: true }).click(),
      async () => page.getByRole('button', { name: 'Zatvori informacije o aplikaciji' }).click(),
    ];
    for (const close of closers) {
      await page.getByRole('button', { name: 'O aplikaciji' }).click();
      await panel.getByText('Primjer Trgovina d.o.o.').waitFor();
      await close();
      await panel.waitFor({ state: 'hidden' });
    }
  });

  await check('six modules navigate and mark the current page', async () => {
    const nav = page.getByRole('navigation', { name: 'Glavna navigacija' });
    const labels = (await nav.getByRole('button').allInnerTexts()).map((t) => t.trim());
    equal(labels.join(','), kModules.join(','), 'module order');
    for (const label of [...kModules.slice(1), 'Pregled']) {
      await nav.getByRole('button', { name: label, exact: true }).click();
      equal((await page.locator('.topbar h1').innerText()).trim(), label, 'page title');
      equal(
        await nav
          .locator('[aria-current="page"]')
          .innerText()
          .then((t) => t.trim()),
        label,
        'current module',
      );
      if (label !== 'Pregled') {
        await page.getByRole('region', { name: label }).waitFor();
        if (label === 'Djelatnici') await screenshot(page, '06-module');
      }
    }
  });

  await check('overview and operator buttons open their modules', async () => {
    await page.getByRole('button', { name: 'Nastavi obračun' }).click();
    equal((await page.locator('.topbar h1').innerText()).trim(), 'Obračun', 'after "Nastavi obračun"');
    await page.getByTitle('Upravljanje operatorima').click();
    equal((await page.locator('.topbar h1').innerText()).trim(), 'Postavke', 'after the operator button');
    await page.getByRole('button', { name: 'Pregled', exact: true }).click();
    await page.getByRole('button', { name: /Pregledajte zaključane mjesece/ }).click();
    equal((await page.locator('.topbar h1').innerText()).trim(), 'Arhiva', 'after step 03');
    await page.getByRole('button', { name: 'Pregled', exact: true }).click();
  });

  await check('sidebar narrows to 204 px at 1050 px and below', async () => {
    const widths = [
      [1360, 214],
      [1051, 214],
      [1050, 204],
      [1000, 204],
    ];
    for (const [viewport, want] of widths) {
      await page.setViewportSize({ width: viewport, height: 850 });
      equal(await sidebarWidth(page), want, `sidebar at ${viewport} px`);
    }
    await screenshot(page, '07-narrow-1000');
  });

  await check('month group of the top bar hides at 1180 px and below', async () => {
    const visibility = [
      [1360, true],
      [1181, true],
      [1180, false],
      [1100, false],
    ];
    for (const [viewport, want] of visibility) {
      await page.setViewportSize({ width: viewport, height: 850 });
      equal(await page.locator('.topbar-month').isVisible(), want, `month group at ${viewport} px`);
      if (want) assert(await page.getByText('OBRAČUN · POTVRĐENE FORMULE').isVisible(), 'formula label');
    }
    await page.setViewportSize({ width: 1360, height: 850 });
  });

  await check('a reload keeps working with the remembered token', async () => {
    await page.reload();
    await page.locator('.overlay--loading').waitFor({ state: 'hidden' });
    await page.locator('.status-card').first().waitFor();
    equal((await page.locator('.operator-name').innerText()).trim(), 'Ana Kovač', 'operator after reload');
  });

  await check('a manual backup made through the save dialog is on disk with its manifest', async () => {
    const folder = join(home, 'usb');
    mkdirSync(folder, { recursive: true });
    const target = join(folder, 'kelmira-rucna-kopija.db');
    // The program asks for the file through the page, which answers it.
    const made = callProgram(app, 'CreateManualBackup', []);
    const prompt = page.getByRole('dialog', { name: 'Spremi sigurnosnu kopiju' });
    await prompt.waitFor();
    const field = prompt.getByLabel('Puna putanja datoteke');
    assert(/kelmira-backup-\d{8}-\d{6}\.db$/.test(await field.inputValue()), `suggested: ${await field.inputValue()}`);
    await field.fill(target);
    await prompt.getByRole('button', { name: 'Odaberi' }).click();
    const info = await made;
    equal(info.path, target, 'path');
    equal(info.reason, 'MANUAL', 'reason');
    equal(info.valid, true, 'valid');
    assert(existsSync(target), 'the copy is missing');
    const manifest = JSON.parse(readFileSync(`${target}.json`, 'utf8'));
    equal(manifest.sha256, info.sha256, 'manifest digest');
    equal(manifest.fileName, 'kelmira-rucna-kopija.db', 'manifest file name');
    equal(statSync(target).mode & 0o777, 0o600, 'copy permissions');
    equal(statSync(`${target}.json`).mode & 0o777, 0o600, 'manifest permissions');
    await prompt.waitFor({ state: 'hidden' });
  });

  await check('no script errors on the page', async () => {
    equal(pageErrors.join(' | '), '', 'page errors');
  });
}

try {
  await main();
} catch (failure) {
  failed++;
  console.log(`FAIL - run: ${failure?.message ?? failure}`);
  const output = programOutput.join('').trim();
  if (output) console.log(`program output:\n${output.slice(-4000)}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  await stopProgramGently();
  rmSync(home, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
