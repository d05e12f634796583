// One screen's actions: a busy flag that lets one action run at a time, the
// error and success boxes (useMessages), and answers that arrive after the
// screen has closed dropped instead of applied.
//
// The rules live in ActionGate, which knows nothing of React; useAction
// holds one gate per mounted screen and mirrors its busy flag in state.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useMessages, type Messages } from './MessageBoxes';

// A promise that never settles: what an answer becomes once its screen is
// gone, so no `then` after it runs and no state of a closed screen is set.
function never<T>(): Promise<T> {
  return new Promise<T>(() => undefined);
}

export class ActionGate {
  private mounted = true;
  private running = false;

  constructor(private readonly onBusy: (busy: boolean) => void = () => undefined) {}

  get busy(): boolean {
    return this.running;
  }

  get open(): boolean {
    return this.mounted;
  }

  // The screen is on the page again (React mounts, and in development
  // remounts, the same component).
  mount(): void {
    this.mounted = true;
  }

  unmount(): void {
    this.mounted = false;
  }

  // Passes the answer on while the screen is open; after that it never
  // settles, so the steps chained to it never run.
  live<T>(work: Promise<T>): Promise<T> {
    return work.then(
      (value) => (this.mounted ? value : never<T>()),
      (failure: unknown) => (this.mounted ? Promise.reject(failure) : never<T>()),
    );
  }

  // Runs `work` under the busy flag; returns false without running it when
  // another action is still running. A failure goes to `onFailure`; neither
  // it nor the end of the busy flag is applied once the screen is closed.
  // The work awaits its answers through live(), so that its own later steps
  // stop there too.
  async run(work: () => Promise<unknown>, onFailure: (failure: unknown) => void): Promise<boolean> {
    if (this.running) return false;
    this.running = true;
    this.onBusy(true);
    try {
      await this.live(work());
    } catch (failure) {
      if (this.mounted) onFailure(failure);
    } finally {
      this.running = false;
      if (this.mounted) this.onBusy(false);
    }
    return true;
  }
}

export interface Action extends Messages {
  busy: boolean;
  // The busy flag as it is now, for handlers created before the last render.
  isBusy: () => boolean;
  // Runs one action at a time; an action started while another runs is
  // ignored. Both message boxes are cleared first unless keepMessages is
  // set; a failure is shown in the error box unless onFailure takes it.
  // The work awaits its answers through live().
  run: (
    work: () => Promise<unknown>,
    options?: { keepMessages?: boolean; onFailure?: (failure: unknown) => void },
  ) => Promise<boolean>;
  // Wraps an answer so that nothing chained to it runs after the screen
  // closed; for loads that do not hold the busy flag.
  live: <T>(work: Promise<T>) => Promise<T>;
}

// The gate of one mounted component.
function useGate(onBusy?: (busy: boolean) => void): ActionGate {
  const [gate] = useState(() => new ActionGate(onBusy));
  useEffect(() => {
    gate.mount();
    return () => gate.unmount();
  }, [gate]);
  return gate;
}

// live() alone, for a screen that keeps its own busy flags and messages.
export function useLive(): <T>(work: Promise<T>) => Promise<T> {
  const gate = useGate();
  return useCallback(<T>(work: Promise<T>) => gate.live(work), [gate]);
}

export function useAction(): Action {
  const [busy, setBusy] = useState(false);
  const gate = useGate(setBusy);
  const messages = useMessages();
  const isBusy = useCallback(() => gate.busy, [gate]);
  const live = useCallback(<T>(work: Promise<T>) => gate.live(work), [gate]);
  const { clear, fail } = messages;
  const run = useCallback(
    (
      work: () => Promise<unknown>,
      options: { keepMessages?: boolean; onFailure?: (failure: unknown) => void } = {},
    ) => {
      if (gate.busy) return Promise.resolve(false);
      if (!options.keepMessages) clear();
      return gate.run(work, options.onFailure ?? fail);
    },
    [gate, clear, fail],
  );
  return useMemo(() => ({ ...messages, busy, isBusy, run, live }), [messages, busy, isBusy, run, live]);
}
