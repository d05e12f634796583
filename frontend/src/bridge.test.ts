import { afterEach, describe, expect, it } from 'vitest';
import {
  BrowserBridge,
  EventStreamParser,
  httpFailureText,
  isAccessDenied,
  kConnectionFailed,
  kInvalidReply,
  ProgramError,
  setDialogPrompter,
  type DialogRequest,
} from './bridge';
import { errorCode } from './shared/errorText';

interface Recorded {
  url: string;
  init: RequestInit | undefined;
}

function fakeFetch(reply: () => Response | Promise<Response>) {
  const calls: Recorded[] = [];
  const fn = (async (input: RequestInfo | URL, init?: RequestInit) => {
    calls.push({ url: String(input), init });
    return reply();
  }) as typeof fetch;
  return { fn, calls };
}

describe('BrowserBridge.call', () => {
  it('posts the positional arguments with the token and returns the result', async () => {
    const f = fakeFetch(() => new Response(JSON.stringify({ result: { name: 'Kelmira Vantor', version: '1.3.7' } })));
    const bridge = new BrowserBridge({ token: 'tok123', fetch: f.fn });

    const result = await bridge.call('ListEmployees', ['ana', true]);

    expect(result).toEqual({ name: 'Kelmira Vantor', version: '1.3.7' });
    expect(f.calls).toHaveLength(1);
    const [call] = f.calls;
    expect(call?.url).toBe('/api/call/ListEmployees');
    expect(call?.init?.method).toBe('POST');
    expect(call?.init?.headers).toMatchObject({ Authorization: 'Bearer tok123', 'Content-Type': 'application/json' });
    expect(call?.init?.body).toBe('["ana",true]');
  });

  // A program error without a code (an older program) has the code ''.
  const outcomes: { name: string; reply: () => Response; result?: unknown; error?: string; code?: string }[] = [
    { name: 'null result of an operation without one', reply: () => new Response('{"result":null}'), result: null },
    { name: 'list result', reply: () => new Response('{"result":[]}'), result: [] },
    { name: 'false is a result, not an error', reply: () => new Response('{"result":false}'), result: false },
    {
      name: 'program error text',
      reply: () => new Response('{"error":"PIN operatora nije ispravan"}'),
      error: 'PIN operatora nije ispravan',
      code: '',
    },
    { name: 'empty program error still fails', reply: () => new Response('{"error":""}'), error: '', code: '' },
    { name: 'forbidden', reply: () => new Response('forbidden', { status: 403 }), error: httpFailureText(403) },
    {
      name: 'server failure',
      reply: () => new Response('{"error":"x"}', { status: 500 }),
      error: httpFailureText(500),
    },
    { name: 'reply that is not JSON', reply: () => new Response('<html>'), error: kInvalidReply },
    { name: 'reply that is a bare list', reply: () => new Response('[1,2]'), error: kInvalidReply },
  ];

  it('gives a program error its code beside the text', async () => {
    const reply = () =>
      new Response('{"error":"nema dovršenih obračuna za odabrani izvještaj","code":"NO_FINISHED_ENTRIES"}');
    const failure = await new BrowserBridge({ token: 't', fetch: fakeFetch(reply).fn })
      .call('PreviewReport', [])
      .catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ProgramError);
    expect((failure as ProgramError).message).toBe('nema dovršenih obračuna za odabrani izvještaj');
    expect(errorCode(failure)).toBe('NO_FINISHED_ENTRIES');
  });

  for (const c of outcomes) {
    it(c.name, async () => {
      const bridge = new BrowserBridge({ token: 't', fetch: fakeFetch(c.reply).fn });
      const outcome = bridge.call('GetAppInfo', []);
      if (c.error !== undefined) {
        await expect(outcome, c.name).rejects.toThrow(
          c.code !== undefined ? new ProgramError(c.error, c.code) : new Error(c.error),
        );
      } else {
        await expect(outcome, c.name).resolves.toEqual(c.result);
      }
    });
  }

  it('marks a refused token as access denied, other failures not', async () => {
    const refused = new BrowserBridge({
      token: '',
      fetch: fakeFetch(() => new Response('{"error":"pristup odbijen"}', { status: 403 })).fn,
    });
    const broken = new BrowserBridge({ token: 't', fetch: fakeFetch(() => new Response('', { status: 500 })).fn });
    expect(isAccessDenied(await refused.call('GetAppInfo', []).catch((e: unknown) => e))).toBe(true);
    expect(isAccessDenied(await broken.call('GetAppInfo', []).catch((e: unknown) => e))).toBe(false);
  });

  it('turns a failed connection into the Croatian connection text', async () => {
    const bridge = new BrowserBridge({
      token: 't',
      fetch: fakeFetch(() => {
        throw new TypeError('Failed to fetch');
      }).fn,
    });
    await expect(bridge.call('GetAppInfo', [])).rejects.toThrow(new Error(kConnectionFailed));
  });

  it('answers a file dialog with the chosen path or a cancel', async () => {
    const f = fakeFetch(() => new Response('{}'));
    const bridge = new BrowserBridge({ token: 'tok', fetch: f.fn });
    await bridge.answerDialog('7', { path: '/home/ana/izvoz.pdf' });
    await bridge.answerDialog('8', { cancelled: true });
    expect(f.calls.map((c) => [c.url, c.init?.body])).toEqual([
      ['/api/dialog/7', '{"path":"/home/ana/izvoz.pdf"}'],
      ['/api/dialog/8', '{"cancelled":true}'],
    ]);
    expect(f.calls[0]?.init?.headers).toMatchObject({ Authorization: 'Bearer tok' });
  });
});

describe('EventStreamParser', () => {
  it('assembles events split across chunks and line-break styles', () => {
    const parser = new EventStreamParser();
    const stream =
      ': keep-alive\r\nevent: data-protection:updated\r\ndata: {"ok"\r\ndata: :true}\r\n\r\nevent: dialog:request\ndata: {"id":"3"}\n\ndata: plain\n\n';
    const events = [];
    // Feed it in awkward pieces, splitting \r\n pairs too.
    for (let i = 0; i < stream.length; i += 5) events.push(...parser.push(stream.slice(i, i + 5)));
    expect(events).toEqual([
      { event: 'data-protection:updated', data: '{"ok"\n:true}' },
      { event: 'dialog:request', data: '{"id":"3"}' },
      { event: 'message', data: 'plain' },
    ]);
  });

  it('drops an event without data', () => {
    const parser = new EventStreamParser();
    expect(parser.push('event: ping\n\n')).toEqual([]);
  });
});

// A fake server: the n-th request for /api/events gets the n-th stream text
// (the last one again after that); every POST is recorded and answered {}.
function fakeServer(...streams: string[]) {
  const posts: { url: string; body: unknown }[] = [];
  let eventRequests = 0;
  const fn = (async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    if (url === '/api/events') {
      const bytes = new TextEncoder().encode(streams[Math.min(eventRequests, streams.length - 1)]);
      eventRequests++;
      return new Response(
        new ReadableStream({
          start(controller) {
            controller.enqueue(bytes);
            controller.close();
          },
        }),
      );
    }
    posts.push({ url, body: JSON.parse(String(init?.body)) });
    return new Response('{}');
  }) as typeof fetch;
  return { fn, posts, eventRequests: () => eventRequests };
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe('BrowserBridge events and file dialogs', () => {
  afterEach(() => setDialogPrompter(null));

  const request = (id: string) =>
    `event: dialog:request\ndata: {"id":"${id}","kind":"save","title":"Spremi PDF izvještaj","suggestedName":"a.pdf","filters":[{"name":"PDF dokument (*.pdf)","pattern":"*.pdf"}]}\n\n`;

  it('shows a replayed request once, answers with the trimmed path and passes other events on', async () => {
    const shown: DialogRequest[] = [];
    setDialogPrompter({
      open: async (r) => {
        shown.push(r);
        return '  /home/ana/a.pdf ';
      },
      dismiss: () => {},
    });
    const server = fakeServer(request('5') + request('5') + 'event: data-protection:updated\ndata: {"fresh":true}\n\n');
    const events: [string, unknown][] = [];
    const bridge = new BrowserBridge({ token: 't', fetch: server.fn, reconnectDelayMs: 10_000 });
    bridge.onEvent((name, data) => events.push([name, data]));
    await sleep(30);

    expect(shown.map((r) => [r.id, r.kind, r.title, r.filters[0]?.pattern])).toEqual([
      ['5', 'save', 'Spremi PDF izvještaj', '*.pdf'],
    ]);
    expect(server.posts).toEqual([{ url: '/api/dialog/5', body: { path: '/home/ana/a.pdf' } }]);
    expect(events).toEqual([['data-protection:updated', { fresh: true }]]);
  });

  it('a blank path is a cancel', async () => {
    setDialogPrompter({ open: async () => '   ', dismiss: () => {} });
    const server = fakeServer(request('6'));
    new BrowserBridge({ token: 't', fetch: server.fn, reconnectDelayMs: 10_000 }).onEvent(() => {});
    await sleep(30);
    expect(server.posts).toEqual([{ url: '/api/dialog/6', body: { cancelled: true } }]);
  });

  it('a request answered elsewhere is withdrawn without an answer', async () => {
    const dismissed: string[] = [];
    let resolveOpen: (path: string | null) => void = () => {};
    setDialogPrompter({
      open: () => new Promise((resolve) => (resolveOpen = resolve)),
      dismiss: (id) => {
        dismissed.push(id);
        resolveOpen(null);
      },
    });
    const server = fakeServer(request('7') + 'event: dialog:resolved\ndata: {"id":"7"}\n\n');
    new BrowserBridge({ token: 't', fetch: server.fn, reconnectDelayMs: 10_000 }).onEvent(() => {});
    await sleep(30);
    expect(dismissed).toEqual(['7']);
    expect(server.posts).toEqual([]);
  });

  it('never reconnects once the program refused the token, nor opens a stream without one', async () => {
    let requests = 0;
    const refusing = (async () => {
      requests++;
      return new Response('{"error":"pristup odbijen"}', { status: 403 });
    }) as typeof fetch;
    new BrowserBridge({ token: 'stale', fetch: refusing, reconnectDelayMs: 5 }).onEvent(() => {});
    new BrowserBridge({ token: '', fetch: refusing, reconnectDelayMs: 5 }).onEvent(() => {});
    await sleep(60);
    expect(requests).toBe(1);
  });

  it('reconnects after a dropped stream until the program closes', async () => {
    const closed = 'event: kelmira:closed\ndata: null\n\n';
    const server = fakeServer(': connected\n\n', 'event: data-protection:updated\ndata: {}\n\n', closed);
    const events: string[] = [];
    new BrowserBridge({ token: 't', fetch: server.fn, reconnectDelayMs: 5 }).onEvent((name) => events.push(name));
    await sleep(80);
    expect(server.eventRequests()).toBe(3);
    expect(events).toEqual(['data-protection:updated', 'kelmira:closed']);
  });
});
