import { describe, expect, it } from 'vitest';
import { ActionGate } from './useAction';

// An answer the test settles by hand.
function pending<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

// Lets every settled promise run its steps.
const settle = () => new Promise<void>((done) => setTimeout(done, 0));

describe('ActionGate', () => {
  it('drops an answer, a failure and the end of busy that arrive after the screen closed', async () => {
    for (const outcome of ['answer', 'failure'] as const) {
      const busy: boolean[] = [];
      const gate = new ActionGate((b) => busy.push(b));
      const answer = pending<string>();
      const applied: string[] = [];
      const failures: unknown[] = [];
      void gate.run(
        async () => applied.push(await gate.live(answer.promise)),
        (f) => failures.push(f),
      );
      gate.unmount();
      if (outcome === 'answer') answer.resolve('saved');
      else answer.reject(new Error('refused'));
      await settle();
      expect(applied, outcome).toEqual([]);
      expect(failures, outcome).toEqual([]);
      expect(busy, outcome).toEqual([true]);
    }
  });

  it('applies the answer and shows a failure while the screen is open', async () => {
    const busy: boolean[] = [];
    const gate = new ActionGate((b) => busy.push(b));
    const failures: unknown[] = [];
    const applied: string[] = [];
    expect(
      await gate.run(
        async () => applied.push(await Promise.resolve('saved')),
        (f) => failures.push(f),
      ),
    ).toBe(true);
    expect(
      await gate.run(
        () => Promise.reject(new Error('refused')),
        (f) => failures.push(f),
      ),
    ).toBe(true);
    expect(applied).toEqual(['saved']);
    expect(failures).toEqual([new Error('refused')]);
    expect(busy).toEqual([true, false, true, false]);
    expect(gate.busy).toBe(false);
  });

  it('ignores an action started while another runs, and runs the next one after it', async () => {
    const gate = new ActionGate();
    const first = pending<void>();
    const ran: string[] = [];
    const running = gate.run(
      () => first.promise.then(() => void ran.push('first')),
      () => undefined,
    );
    expect(gate.busy).toBe(true);
    expect(
      await gate.run(
        async () => void ran.push('second'),
        () => undefined,
      ),
    ).toBe(false);
    first.resolve();
    await running;
    expect(
      await gate.run(
        async () => void ran.push('third'),
        () => undefined,
      ),
    ).toBe(true);
    expect(ran).toEqual(['first', 'third']);
  });

  it('passes answers on again after a remount, so a screen mounted twice keeps working', async () => {
    const gate = new ActionGate();
    gate.unmount();
    gate.mount();
    const seen: number[] = [];
    await gate.live(Promise.resolve(7)).then((n) => seen.push(n));
    expect(seen).toEqual([7]);
  });
});
