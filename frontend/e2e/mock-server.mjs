#!/usr/bin/env node
// Development stand-in for `kelmira --serve`: serves a built interface folder
// and answers the browser-mode protocol (bound calls, event stream, file
// dialogs) with a small in-memory state. Not used by the test suite.
//
//   npm run build && node e2e/mock-server.mjs [--serve] [--dist DIR] [--port N]
//   KELMIRA_BIN=e2e/mock-server.mjs node e2e/run.mjs   (the end-to-end script against it)
// KELMIRA_MOCK_DELAY_MS sets the answer delay; KELMIRA_MOCK_FAIL=Op1,Op2 makes
// those operations fail.
import { randomBytes } from 'node:crypto';
import { readFile, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && args[i + 1] ? args[i + 1] : fallback;
}
const distDir = resolve(option('--dist', process.env.KELMIRA_MOCK_DIST ?? join(here, '..', 'dist')));
const requestedPort = Number(option('--port', '0'));
const delayMs = Number(process.env.KELMIRA_MOCK_DELAY_MS ?? '250');
// Operations that always fail, to see how the interface copes (comma list).
const failing = new Set((process.env.KELMIRA_MOCK_FAIL ?? '').split(',').filter(Boolean));
const token = randomBytes(24).toString('hex');

const files = {
  '/': ['index.html', 'text/html; charset=utf-8'],
  '/index.html': ['index.html', 'text/html; charset=utf-8'],
  '/assets/app.js': ['assets/app.js', 'text/javascript; charset=utf-8'],
  '/assets/app.css': ['assets/app.css', 'text/css; charset=utf-8'],
  '/icon.png': ['icon.png', 'image/png'],
};

// In-memory program state.
const state = {
  operators: [], // { id, displayName, active, pin }
  activeId: 0,
  nextId: 1,
  org: { employerName: '', employerAddress: '', employerTaxId: '', operatorName: '' },
};

class Failure extends Error {}

function session() {
  const views = state.operators.map((o) => ({
    id: o.id,
    displayName: o.displayName,
    active: o.active,
    selected: o.id === state.activeId,
  }));
  const active = views.find((v) => v.selected) ?? null;
  return {
    needsOnboarding: active === null,
    suggestedName: active === null ? state.org.operatorName.trim() : '',
    activeOperator: active ? { ...active } : null,
    operators: views,
  };
}

function requireOperator() {
  if (state.activeId === 0) throw new Failure('prije rada potrebno je postaviti aktivnog operatora');
}

function checkPin(pin) {
  if (typeof pin !== 'string' || !/^[0-9]{4,8}$/.test(pin)) throw new Failure('PIN operatora nije ispravan');
}

function localStamp(date) {
  const p = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}${p(date.getMonth() + 1)}${p(date.getDate())}-${p(date.getHours())}${p(date.getMinutes())}${p(date.getSeconds())}`;
}

const emptyBackup = {
  fileName: '',
  path: '',
  createdAt: '',
  reason: '',
  schemaVersion: 0,
  sizeBytes: 0,
  sha256: '',
  valid: false,
  managed: false,
};

// Open event streams and file dialogs waiting for the page's answer.
const streams = new Set();
const dialogs = new Map();
let nextDialog = 1;

function sendEvent(name, data) {
  const frame = `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
  for (const res of streams) res.write(frame);
}

function askForPath(kind, title, suggestedName, filters) {
  const id = String(nextDialog++);
  return new Promise((resolvePath) => {
    dialogs.set(id, resolvePath);
    sendEvent('dialog:request', { id, kind, title, suggestedName, filters });
  });
}

const operations = {
  GetAppInfo: () => ({
    name: 'Kelmira Vantor',
    version: '1.3.7',
    database: { ready: true, message: 'Baza podataka je spremna.', schemaVersion: 13 },
  }),
  GetOperatorSession: () => session(),
  CreateOperator: (input) => {
    const name = String(input?.displayName ?? '').trim();
    if ([...name].length < 2 || [...name].length > 120) throw new Failure('operator nije ispravan');
    if (input.pin !== input.pinConfirm) throw new Failure('PIN operatora nije ispravan');
    checkPin(input.pin);
    if (state.operators.length > 0) {
      requireOperator();
      const active = state.operators.find((o) => o.id === state.activeId);
      if (active?.pin !== input.currentPin) throw new Failure('PIN operatora nije ispravan');
    }
    if (state.operators.some((o) => o.displayName.toLowerCase() === name.toLowerCase())) {
      throw new Failure('šifra ili naziv već postoji');
    }
    const op = { id: state.nextId++, displayName: name, active: true, pin: input.pin };
    state.operators.push(op);
    if (state.activeId === 0) state.activeId = op.id;
    return session();
  },
  GetOrganizationSettings: () => ({ ...state.org }),
  SaveOrganizationSettings: (input) => {
    const org = {
      employerName: String(input?.employerName ?? '').trim(),
      employerAddress: String(input?.employerAddress ?? '').trim(),
      employerTaxId: String(input?.employerTaxId ?? '').trim(),
      operatorName: String(input?.operatorName ?? '').trim(),
    };
    if (org.employerName === '') throw new Failure('organizacijske postavke nisu ispravne');
    requireOperator();
    state.org = org;
    return { ...org };
  },
  ListEmployees: () => [],
  ListDepartments: () => [],
  ListBranches: () => [],
  ListPayrollPeriods: () => [],
  CreateManualBackup: async () => {
    const path = await askForPath('save', 'Spremi sigurnosnu kopiju', `kelmira-backup-${localStamp(new Date())}.db`, [
      { name: 'Kelmira SQLite backup (*.db)', pattern: '*.db' },
    ]);
    if (!path) return { ...emptyBackup };
    requireOperator();
    await writeFile(path, 'mock backup\n', { flag: 'wx', mode: 0o600 });
    const fileName = path.split('/').pop();
    return {
      ...emptyBackup,
      fileName,
      path,
      createdAt: new Date().toISOString(),
      reason: 'manual',
      schemaVersion: 13,
      valid: true,
    };
  },
};

function sendJson(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(JSON.stringify(body));
}

function forbidden(res) {
  res.writeHead(403, { 'Content-Type': 'text/plain; charset=utf-8' });
  res.end('forbidden');
}

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

const server = createServer(async (req, res) => {
  const { port } = server.address();
  const allowedHosts = new Set([`127.0.0.1:${port}`, `localhost:${port}`]);
  if (!allowedHosts.has(req.headers.host ?? '')) return forbidden(res);
  const url = new URL(req.url ?? '/', `http://127.0.0.1:${port}`);

  if (!url.pathname.startsWith('/api/')) {
    const entry = req.method === 'GET' ? files[url.pathname] : undefined;
    if (!entry) {
      res.writeHead(404);
      return res.end();
    }
    try {
      const bytes = await readFile(join(distDir, entry[0]));
      res.writeHead(200, { 'Content-Type': entry[1], 'Cache-Control': 'no-store' });
      return res.end(bytes);
    } catch {
      res.writeHead(404);
      return res.end();
    }
  }

  if (req.headers.authorization !== `Bearer ${token}`) return forbidden(res);

  if (url.pathname === '/api/events' && req.method === 'GET') {
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store', Connection: 'keep-alive' });
    res.write(': connected\n\n');
    streams.add(res);
    const keepAlive = setInterval(() => res.write(': keep-alive\n\n'), 15000);
    const firstUpdate = setTimeout(() => res.write('event: data-protection:updated\ndata: {}\n\n'), 1500);
    req.on('close', () => {
      clearInterval(keepAlive);
      clearTimeout(firstUpdate);
      streams.delete(res);
    });
    return undefined;
  }

  if (req.method !== 'POST') return forbidden(res);

  const dialogMatch = /^\/api\/dialog\/([^/]+)$/.exec(url.pathname);
  if (dialogMatch) {
    const waiting = dialogs.get(decodeURIComponent(dialogMatch[1]));
    if (!waiting) return sendJson(res, 404, { error: 'dijalog nije pronađen' });
    dialogs.delete(decodeURIComponent(dialogMatch[1]));
    let answer = {};
    try {
      answer = JSON.parse(await readBody(req));
    } catch {
      // treated as cancelled
    }
    waiting(answer.cancelled ? '' : String(answer.path ?? ''));
    return sendJson(res, 200, {});
  }

  const callMatch = /^\/api\/call\/([A-Za-z]+)$/.exec(url.pathname);
  if (!callMatch) return sendJson(res, 404, { error: 'nepoznata adresa' });
  let callArgs;
  try {
    callArgs = JSON.parse(await readBody(req));
  } catch {
    return sendJson(res, 400, { error: 'argumenti nisu ispravni' });
  }
  if (!Array.isArray(callArgs)) return sendJson(res, 400, { error: 'argumenti nisu ispravni' });
  await new Promise((r) => setTimeout(r, delayMs));
  if (failing.has(callMatch[1])) return sendJson(res, 200, { error: 'Error: baza podataka trenutačno nije dostupna' });
  const operation = operations[callMatch[1]];
  if (!operation)
    return sendJson(res, 200, { error: `operacija ${callMatch[1]} nije dostupna u probnom poslužitelju` });
  try {
    return sendJson(res, 200, { result: (await operation(...callArgs)) ?? null });
  } catch (failure) {
    if (failure instanceof Failure) return sendJson(res, 200, { error: failure.message });
    return sendJson(res, 200, { error: `Error: ${String(failure?.message ?? failure)}` });
  }
});

server.listen(requestedPort, '127.0.0.1', () => {
  const { port } = server.address();
  process.stdout.write(`Kelmira Vantor: http://127.0.0.1:${port}/#token=${token}\n`);
});

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const res of streams) res.end();
    server.close();
    process.exit(0);
  });
}
