// The unsaved-changes register: which forms hold edits that are not saved,
// and at most one navigation postponed until the user decides about them.
// One instance lives in the shell's store; the page runs on one thread.

export interface UnsavedSource {
  key: string; // unique per form
  label: string; // the form's name shown to the user
  focusTarget: string; // selector of the field to focus when the user stays
  discard: () => void; // restores the form's last saved values
}

export interface UnsavedState {
  readonly sources: readonly UnsavedSource[];
  readonly pending: (() => void) | null;
}

export interface UnsavedRegister {
  getState(): UnsavedState;
  subscribe(listener: () => void): () => void;
  registerUnsaved(source: UnsavedSource, dirty: boolean): void;
  removeUnsaved(key: string): void;
  hasUnsavedChanges(): boolean;
  // Runs the action at once and returns true when no form is dirty;
  // otherwise keeps it as the pending action (unless one is pending already)
  // and returns false.
  guardNavigation(action: () => void): boolean;
  // Forgets the pending action and, on the next turn, focuses the first
  // dirty form's focus target.
  stayOnForm(): void;
  // Discards every dirty form, empties the register, then runs the pending action.
  discardAllChanges(): void;
}

export interface UnsavedRegisterDeps {
  later: (fn: () => void) => void;
  focus: (selector: string) => void;
}

const defaultDeps: UnsavedRegisterDeps = {
  later: (fn) => {
    setTimeout(fn, 0);
  },
  focus: (selector) => {
    const el = document.querySelector(selector);
    if (el instanceof HTMLElement) el.focus();
  },
};

export function createUnsavedRegister(deps: UnsavedRegisterDeps = defaultDeps): UnsavedRegister {
  let state: UnsavedState = { sources: [], pending: null };
  const listeners = new Set<() => void>();

  function update(next: UnsavedState): void {
    state = next;
    for (const listener of listeners) listener();
  }

  // A form left the register. When it was the last dirty one, a navigation
  // that waited for it has nothing left to wait for and runs now: a save
  // that lands while the question is being asked must not strand it.
  function settle(sources: readonly UnsavedSource[]): void {
    const { pending } = state;
    if (sources.length > 0 || pending === null) {
      update({ ...state, sources });
      return;
    }
    update({ sources, pending: null });
    pending();
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    registerUnsaved(source, dirty) {
      const others = state.sources.filter((s) => s.key !== source.key);
      if (!dirty && others.length === state.sources.length) return;
      if (dirty) update({ ...state, sources: [...others, source] });
      else settle(others);
    },
    removeUnsaved(key) {
      const others = state.sources.filter((s) => s.key !== key);
      if (others.length === state.sources.length) return;
      settle(others);
    },
    hasUnsavedChanges: () => state.sources.length > 0,
    guardNavigation(action) {
      if (state.sources.length === 0) {
        action();
        return true;
      }
      if (state.pending === null) update({ ...state, pending: action });
      return false;
    },
    stayOnForm() {
      const target = state.sources[0]?.focusTarget;
      update({ ...state, pending: null });
      if (target) deps.later(() => deps.focus(target));
    },
    discardAllChanges() {
      const { sources, pending } = state;
      for (const source of sources) source.discard();
      update({ sources: [], pending: null });
      pending?.();
    },
  };
}

// The dialog's extra sentence about the other dirty forms; empty when there
// are none.
export function otherUnsavedSentence(otherCount: number): string {
  if (otherCount <= 0) return '';
  const verb = otherCount === 1 ? 'obrazac ima' : 'obrasca imaju';
  return `Još ${otherCount} ${verb} nespremljene promjene.`;
}
