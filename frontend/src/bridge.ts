// The one road to the program. The desktop window defines
// window.kelmiraBridge before the page runs. Without it, browser mode
// (kelmira --serve) is spoken here: calls go over HTTP to 127.0.0.1 with the
// token from the address, program events arrive as a server-sent event
// stream read with fetch, and file dialogs are answered by the page's prompt.
// Program events are re-dispatched as window CustomEvents of the same name.
// The page runs on one thread; the bridge is created once.

export type BridgeEventHandler = (name: string, data: unknown) => void;

export interface Bridge {
  call(name: string, args: unknown[]): Promise<unknown>;
  onEvent(handler: BridgeEventHandler): void;
}

declare global {
  interface Window {
    kelmiraBridge?: Bridge;
  }
}

export interface DialogFilter {
  name: string;
  pattern: string;
}

// A file dialog that the program asks the page to show (browser mode only).
export interface DialogRequest {
  id: string;
  kind: 'save' | 'open';
  title: string;
  suggestedName: string;
  defaultPath?: string; // a full path proposal, when the program sends one
  filters: DialogFilter[];
}

export type DialogAnswer = { path: string } | { cancelled: true };

export const kDialogRequestEvent = 'dialog:request';
export const kDialogResolvedEvent = 'dialog:resolved';
export const kClosedEvent = 'kelmira:closed';

// Who shows browser-mode file dialogs: the shell's path prompt registers
// here. open() resolves with the path, or null when cancelled; dismiss()
// withdraws a request that was answered elsewhere (another tab).
export interface DialogPrompter {
  open(request: DialogRequest): Promise<string | null>;
  dismiss(id: string): void;
}

let prompter: DialogPrompter | null = null;
// Requests that came before the prompter was there (a dialog replayed at load).
const waiting: { request: DialogRequest; resolve: (path: string | null | PromiseLike<string | null>) => void }[] = [];

export function setDialogPrompter(next: DialogPrompter | null): void {
  prompter = next;
  if (next === null) return;
  for (const { request, resolve } of waiting.splice(0)) resolve(next.open(request));
}

function promptForPath(request: DialogRequest): Promise<string | null> {
  if (prompter) return prompter.open(request);
  return new Promise((resolve) => waiting.push({ request, resolve }));
}

// Reads a dialog:request event's data; null when it is not one.
export function parseDialogRequest(data: unknown): DialogRequest | null {
  if (data === null || typeof data !== 'object') return null;
  const v = data as Record<string, unknown>;
  if (typeof v.id !== 'string' && typeof v.id !== 'number') return null;
  const filters = Array.isArray(v.filters)
    ? v.filters
        .filter((f): f is Record<string, unknown> => f !== null && typeof f === 'object')
        .map((f) => ({ name: String(f.name ?? ''), pattern: String(f.pattern ?? '') }))
    : [];
  return {
    id: String(v.id),
    kind: v.kind === 'open' ? 'open' : 'save',
    title: typeof v.title === 'string' ? v.title : '',
    suggestedName: typeof v.suggestedName === 'string' ? v.suggestedName : '',
    defaultPath: typeof v.defaultPath === 'string' ? v.defaultPath : '',
    filters,
  };
}

export const kConnectionFailed = 'Veza s programom nije uspjela. Provjerite je li Kelmira Vantor pokrenuta.';
export const kInvalidReply = 'Odgovor programa nije ispravan.';

// A call or the event stream refused by the program for want of the address's
// token: retrying cannot help, only opening the address the program printed.
export class AccessDeniedError extends Error {}

// A bound operation that failed: the message is the program's error text,
// `code` its stable name ("EMPLOYEE_NOT_FOUND"), which the page branches on
// instead of the words. The desktop bridge rejects with a plain Error that
// carries the same `code` property.
export class ProgramError extends Error {
  readonly code: string;

  constructor(message: string, code: string) {
    super(message);
    this.code = code;
  }
}

export function isAccessDenied(failure: unknown): boolean {
  return failure instanceof AccessDeniedError;
}

export function httpFailureText(status: number): string {
  if (status === 401 || status === 403) {
    return `Program je odbio pristup (HTTP ${status}). Otvorite adresu koju je program ispisao pri pokretanju.`;
  }
  return `Program je vratio neočekivan odgovor (HTTP ${status}).`;
}

export interface ServerSentEvent {
  event: string;
  data: string;
}

// Splits a server-sent event stream into events; chunks may end anywhere.
export class EventStreamParser {
  private buffer = '';
  private eventName = '';
  private dataLines: string[] = [];

  push(chunk: string): ServerSentEvent[] {
    this.buffer += chunk;
    const out: ServerSentEvent[] = [];
    for (;;) {
      const match = /\r\n|\r|\n/.exec(this.buffer);
      if (!match) break;
      // A lone \r at the very end may be the first half of \r\n.
      if (match[0] === '\r' && match.index === this.buffer.length - 1) break;
      const line = this.buffer.slice(0, match.index);
      this.buffer = this.buffer.slice(match.index + match[0].length);
      this.line(line, out);
    }
    return out;
  }

  private line(line: string, out: ServerSentEvent[]): void {
    if (line === '') {
      if (this.dataLines.length > 0) {
        out.push({ event: this.eventName || 'message', data: this.dataLines.join('\n') });
      }
      this.eventName = '';
      this.dataLines = [];
      return;
    }
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') this.eventName = value;
    else if (field === 'data') this.dataLines.push(value);
  }
}

function decodeEventData(data: string): unknown {
  try {
    return JSON.parse(data) as unknown;
  } catch {
    return data;
  }
}

export interface BrowserBridgeOptions {
  token: string;
  fetch?: typeof fetch;
  reconnectDelayMs?: number;
}

// Browser mode: POST /api/call/<name> with the positional arguments as a JSON
// array; 200 answers {"result": value} or {"error": "text", "code": "CODE"}.
export class BrowserBridge implements Bridge {
  private readonly token: string;
  private readonly fetchFn: typeof fetch;
  private readonly reconnectDelayMs: number;
  private readonly handlers: BridgeEventHandler[] = [];
  private readonly dialogsSeen = new Set<string>();
  private readonly dialogsResolved = new Set<string>();
  private streaming = false;
  private closed = false;
  private denied = false; // the program refused the token: stop asking

  constructor(options: BrowserBridgeOptions) {
    this.token = options.token;
    this.fetchFn = options.fetch ?? ((input, init) => fetch(input, init));
    this.reconnectDelayMs = options.reconnectDelayMs ?? 1500;
  }

  private headers(): Record<string, string> {
    return { Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json' };
  }

  async call(name: string, args: unknown[]): Promise<unknown> {
    const body = await this.post(`/api/call/${encodeURIComponent(name)}`, args);
    if (body === null || typeof body !== 'object' || Array.isArray(body)) {
      throw new Error(kInvalidReply);
    }
    const reply = body as { result?: unknown; error?: unknown; code?: unknown };
    if ('error' in reply && reply.error !== undefined && reply.error !== null) {
      throw new ProgramError(
        typeof reply.error === 'string' ? reply.error : JSON.stringify(reply.error),
        typeof reply.code === 'string' ? reply.code : '',
      );
    }
    return reply.result;
  }

  // Answers a file dialog that the program asked for.
  async answerDialog(id: string, answer: DialogAnswer): Promise<void> {
    await this.post(`/api/dialog/${encodeURIComponent(id)}`, answer);
  }

  onEvent(handler: BridgeEventHandler): void {
    this.handlers.push(handler);
    if (!this.streaming) {
      this.streaming = true;
      void this.readEvents();
    }
  }

  private async post(path: string, payload: unknown): Promise<unknown> {
    let response: Response;
    try {
      response = await this.fetchFn(path, {
        method: 'POST',
        headers: this.headers(),
        body: JSON.stringify(payload),
        cache: 'no-store',
      });
    } catch {
      throw new Error(kConnectionFailed);
    }
    if (response.status === 401 || response.status === 403) {
      this.denied = true;
      throw new AccessDeniedError(httpFailureText(response.status));
    }
    if (response.status !== 200) {
      throw new Error(httpFailureText(response.status));
    }
    const text = await response.text();
    if (text.trim() === '') return {};
    try {
      return JSON.parse(text) as unknown;
    } catch {
      throw new Error(kInvalidReply);
    }
  }

  private emit(name: string, data: unknown): void {
    if (name === kDialogRequestEvent) {
      const request = parseDialogRequest(data);
      if (request) void this.showDialog(request);
      return;
    }
    if (name === kDialogResolvedEvent) {
      const id = parseDialogRequest(data)?.id;
      if (id !== undefined) {
        this.dialogsResolved.add(id);
        prompter?.dismiss(id);
      }
      return;
    }
    if (name === kClosedEvent) this.closed = true;
    for (const handler of this.handlers) handler(name, data);
  }

  // A request is replayed on every reconnect while it waits; show it once.
  private async showDialog(request: DialogRequest): Promise<void> {
    if (this.dialogsSeen.has(request.id)) return;
    this.dialogsSeen.add(request.id);
    const path = await promptForPath(request);
    if (this.dialogsResolved.has(request.id)) return;
    const answer: DialogAnswer = path !== null && path.trim() !== '' ? { path: path.trim() } : { cancelled: true };
    try {
      await this.answerDialog(request.id, answer);
    } catch {
      // The program gave up on the dialog; its operation reports that itself.
    }
  }

  // Reads /api/events until the program closes, reconnecting after a short
  // pause whenever the stream ends or cannot be opened. A page without a
  // token, or one the program refuses, never asks (again).
  private async readEvents(): Promise<void> {
    if (this.token === '') this.denied = true;
    while (!this.closed && !this.denied) {
      try {
        const response = await this.fetchFn('/api/events', {
          headers: { Authorization: `Bearer ${this.token}`, Accept: 'text/event-stream' },
          cache: 'no-store',
        });
        if (response.status === 401 || response.status === 403) {
          this.denied = true;
          break;
        }
        if (response.status === 200 && response.body) {
          const reader = response.body.getReader();
          const decoder = new TextDecoder();
          const parser = new EventStreamParser();
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            for (const event of parser.push(decoder.decode(value, { stream: true }))) {
              this.emit(event.event, decodeEventData(event.data));
            }
          }
        }
      } catch {
        // The stream dropped; try again below.
      }
      if (!this.closed && !this.denied) await new Promise((resolve) => setTimeout(resolve, this.reconnectDelayMs));
    }
  }
}

const kTokenKey = 'kelmira.token';

// Reads the browser-mode token from "#token=…" once, keeps it for reloads in
// sessionStorage and removes it from the visible address.
export function takeToken(): string {
  const match = /(?:^#|[#&])token=([^&]*)/.exec(window.location.hash);
  if (match) {
    const token = decodeURIComponent(match[1] ?? '');
    try {
      window.sessionStorage.setItem(kTokenKey, token);
    } catch {
      // Storage may be unavailable; the token still works for this page.
    }
    window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search);
    return token;
  }
  try {
    return window.sessionStorage.getItem(kTokenKey) ?? '';
  } catch {
    return '';
  }
}

let activeBridge: Bridge | null = null;

export function bridge(): Bridge {
  if (activeBridge === null) {
    activeBridge = window.kelmiraBridge ?? new BrowserBridge({ token: takeToken() });
  }
  return activeBridge;
}

// Calls a bound operation; the result is the decoded JSON, a failure an Error
// whose message is the program's error text.
export async function call<T>(name: string, args: unknown[]): Promise<T> {
  return (await bridge().call(name, args)) as T;
}

let connected = false;

// Starts forwarding program events as window CustomEvents (detail = data).
// Called once the start-up checks have answered, so that the event stream
// never competes with them for the program's attention; events sent before
// are kept by the program and arrive then. Later calls do nothing.
export function connectProgram(): void {
  if (connected) return;
  connected = true;
  bridge().onEvent((name, data) => {
    window.dispatchEvent(new CustomEvent(name, { detail: data }));
  });
}
