// Shared by the screen checks and the benchmark: starts `$KELMIRA_BIN
// --serve` on a fresh data folder, talks to its API, launches Debian's
// Chromium through playwright-core, and records "ok"/"FAIL" lines.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const kChromium = '/usr/bin/chromium';
export const kChromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function equal(actual, expected, what) {
  if (actual !== expected) throw new Error(`${what}: got ${JSON.stringify(actual)}, want ${JSON.stringify(expected)}`);
}

// Counts checks and prints one line per check.
export function createChecks() {
  const counts = { passed: 0, failed: 0 };
  async function check(name, fn) {
    try {
      await fn();
      counts.passed++;
      console.log(`ok - ${name}`);
    } catch (failure) {
      counts.failed++;
      console.log(`FAIL - ${name}: ${failure?.message ?? failure}`);
    }
  }
  return { check, counts };
}

// The two window sizes every screen is pictured at.
export const kScreenSizes = [
  [1360, 850],
  [1080, 680],
];

// What the screen scripts share: checks that leave a picture of the page when
// they fail, pictures of a screen at both window sizes, and pages that wait
// `wait` ms for what they look for and, in development, take app.js and
// app.css from KELMIRA_E2E_DIST instead of the copies compiled into the
// program. Pictures go to KELMIRA_SCREENSHOT_DIR when it is set, named
// `${prefix}${name}-${width}.png` and `${prefix}failed-${n}.png`; `page` is
// the page a failed check pictures.
export function createScreenScript(prefix, { wait }) {
  const screenshotDir = process.env.KELMIRA_SCREENSHOT_DIR;
  const distOverride = process.env.KELMIRA_E2E_DIST;
  const checks = createChecks();
  let failureShots = 0;
  const script = {
    counts: checks.counts,
    screenshotDir,
    page: null,
    async check(name, fn) {
      const before = checks.counts.failed;
      await checks.check(name, fn);
      if (checks.counts.failed > before && screenshotDir && script.page) {
        mkdirSync(screenshotDir, { recursive: true });
        await script.page
          .screenshot({ path: join(screenshotDir, `${prefix}failed-${++failureShots}.png`) })
          .catch(() => {});
      }
    },
    // `reveal`: a locator scrolled into view at each size.
    async screenshots(page, name, reveal = null) {
      if (!screenshotDir) return;
      mkdirSync(screenshotDir, { recursive: true });
      const before = page.viewportSize();
      for (const [width, height] of kScreenSizes) {
        await page.setViewportSize({ width, height });
        if (reveal) await reveal.scrollIntoViewIfNeeded();
        await page.screenshot({ path: join(screenshotDir, `${prefix}${name}-${width}.png`) });
      }
      await page.setViewportSize(before);
    },
    async newPage(context) {
      const page = await context.newPage();
      page.setDefaultTimeout(wait);
      if (distOverride) {
        for (const [path, type] of [
          ['assets/app.js', 'text/javascript'],
          ['assets/app.css', 'text/css'],
        ]) {
          await page.route(`**/${path}`, (route) =>
            route.fulfill({ body: readFileSync(join(distOverride, path)), contentType: type }),
          );
        }
      }
      return page;
    },
  };
  return script;
}

// Runs a script's checks: a failure outside them counts as one, with the end
// of the program's output; the browser (from `browser()`) and the program are
// closed whatever happened, and the closing line and exit code follow.
export async function runScript(main, { program, counts, browser }) {
  try {
    await main();
  } catch (failure) {
    counts.failed++;
    console.log(`FAIL - run: ${failure?.message ?? failure}`);
    const output = program.output.join('').trim();
    if (output) console.log(`program output:\n${output.slice(-4000)}`);
  } finally {
    await browser()
      ?.close()
      .catch(() => {});
    await program.stop();
  }
  console.log(`${counts.passed} passed, ${counts.failed} failed`);
  process.exitCode = counts.failed === 0 ? 0 : 1;
}

// One running program on its own fresh data folder.
export class Program {
  constructor(bin) {
    this.bin = bin;
    this.home = mkdtempSync(join(tmpdir(), 'kelmira-screens-'));
    this.output = [];
    this.child = null;
  }

  // Resolves with { url, base, port, token } from the address line.
  start() {
    const dataHome = join(this.home, 'data');
    mkdirSync(dataHome, { recursive: true });
    this.child = spawn(this.bin, ['--serve'], {
      cwd: this.home,
      env: { ...process.env, HOME: this.home, XDG_DATA_HOME: dataHome },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    const child = this.child;
    return new Promise((resolve, reject) => {
      let buffer = '';
      const timer = setTimeout(() => reject(new Error('no address line within 60 s')), 60000);
      child.stdout.on('data', (chunk) => {
        const text = chunk.toString('utf8');
        this.output.push(text);
        buffer += text;
        const match = /^Kelmira Vantor: (http:\/\/127\.0\.0\.1:(\d+)\/)#token=(\S+)\s*$/m.exec(buffer);
        if (match) {
          clearTimeout(timer);
          this.app = {
            url: match[0].slice('Kelmira Vantor: '.length).trim(),
            base: match[1],
            port: Number(match[2]),
            token: match[3],
          };
          resolve(this.app);
        }
      });
      child.stderr.on('data', (chunk) => this.output.push(chunk.toString('utf8')));
      child.on('error', (error) => {
        clearTimeout(timer);
        reject(error);
      });
      child.on('exit', (code, signal) => {
        clearTimeout(timer);
        reject(new Error(`program exited early (code ${code}, signal ${signal})`));
      });
    });
  }

  // Resolves with { code, signal } once the program has ended by itself (for
  // example when the page asked it to close). The data folder stays, so
  // start() may run the program again on the same data.
  exited() {
    const child = this.child;
    if (child.exitCode !== null || child.signalCode !== null)
      return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
    return new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  }

  alive() {
    return this.child && this.child.exitCode === null && this.child.signalCode === null;
  }

  kill() {
    if (!this.alive()) return;
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch {
      this.child.kill('SIGKILL');
    }
  }

  // SIGTERM, then SIGKILL when it has not gone within five seconds.
  async stop() {
    if (this.alive()) {
      const gone = new Promise((resolve) => this.child.once('exit', resolve));
      try {
        process.kill(-this.child.pid, 'SIGTERM');
      } catch {
        this.child.kill('SIGTERM');
      }
      await Promise.race([gone, new Promise((resolve) => setTimeout(resolve, 5000))]);
      this.kill();
    }
    rmSync(this.home, { recursive: true, force: true });
  }

  // Calls a bound operation; rejects with the program's error text.
  async call(name, args) {
    const { port, token } = this.app;
    const body = JSON.stringify(args);
    const reply = await new Promise((resolve, reject) => {
      const req = request(
        {
          host: '127.0.0.1',
          port,
          path: `/api/call/${name}`,
          method: 'POST',
          headers: { Host: `127.0.0.1:${port}`, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
          agent: false,
        },
        (res) => {
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
        },
      );
      req.on('error', reject);
      req.setTimeout(60000, () => req.destroy(new Error('request timed out')));
      req.end(body);
    });
    equal(reply.status, 200, `${name} status`);
    const decoded = JSON.parse(reply.body);
    if (decoded.error !== undefined && decoded.error !== null) throw new Error(`${name}: ${decoded.error}`);
    return decoded.result;
  }
}

export function launchBrowser() {
  return chromium.launch({ executablePath: kChromium, headless: true, args: kChromiumArgs });
}

// A SavePayrollEntry input saved as completed: every field blank but those
// given (regularTime, accountPayment, note, ...).
export function entryInput(fields = {}) {
  const input = { loanRepayments: [], note: '', completed: true };
  for (const key of [
    'regularTime',
    'sundayTime',
    'overtimeTime',
    'nightTime',
    'sickTime',
    'vacationTime',
    'holidayTime',
    'workFromHomeTime',
    'waitingTime',
    'transportDays',
    'mobileBill',
    'advance',
    'creditRepayment',
    'drinks',
    'otherDeduction',
    'stimulation',
    'destimulation',
    'otherAllowance',
    'accountPayment',
  ]) {
    input[key] = '';
  }
  return { ...input, ...fields };
}

// One timing line of a benchmark script: the median and the slowest.
export function printTimings(name, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(
    `${name}: median ${median.toFixed(1)} ms, slowest ${sorted[sorted.length - 1].toFixed(1)} ms (${values.length} runs)`,
  );
}

// An employee input with pay settings for CreateEmployee.
export function employeeInput(
  code,
  firstName,
  lastName,
  { departmentId = 0, regularRate = '10,00', payrollType = 'SAT' } = {},
) {
  return {
    employee: { id: 0, code, firstName, lastName, departmentId, branchId: 0, payrollType },
    settings: {
      validFrom: '2024-01-01',
      payrollType,
      regularRate,
      sickRate: '0,00',
      vacationRate: '0,00',
      holidayRate: '0,00',
      workFromHomeRate: '0,00',
      waitingRate: '0,00',
      fixedAmount: '0,00',
      transport: '0,00',
      transportMode: 'PER_DAY',
      mobileAllowance: '0,00',
      sundayBonus: '0,00',
      overtimeBonus: '0,00',
      nightBonus: '0,00',
    },
  };
}
