import { beforeEach, describe, expect, it } from 'vitest';
import { createUnsavedRegister, otherUnsavedSentence, type UnsavedRegister, type UnsavedSource } from './unsaved';

// A register whose "next turn" runs only when the test says so, and whose
// focus calls are recorded.
function fixture() {
  const later: (() => void)[] = [];
  const focused: string[] = [];
  const discarded: string[] = [];
  const register = createUnsavedRegister({
    later: (fn) => later.push(fn),
    focus: (selector) => focused.push(selector),
  });
  const source = (key: string, label: string): UnsavedSource => ({
    key,
    label,
    focusTarget: `#${key}-field`,
    discard: () => discarded.push(key),
  });
  const runLater = (): void => {
    for (const fn of later.splice(0)) fn();
  };
  return { register, source, later, focused, discarded, runLater };
}

describe('unsaved-changes register', () => {
  let f: ReturnType<typeof fixture>;
  let register: UnsavedRegister;
  let ran: string[];

  beforeEach(() => {
    f = fixture();
    register = f.register;
    ran = [];
  });

  it('runs the action at once when nothing is dirty', () => {
    expect(register.guardNavigation(() => ran.push('go'))).toBe(true);
    expect(ran).toEqual(['go']);
    expect(register.getState().pending).toBeNull();
  });

  it('lists a source once and only while dirty', () => {
    register.registerUnsaved(f.source('employee', 'Osnovni podaci djelatnika'), true);
    register.registerUnsaved(f.source('employee', 'Osnovni podaci djelatnika'), true);
    expect(register.getState().sources.map((s) => s.key)).toEqual(['employee']);
    register.registerUnsaved(f.source('employee', 'Osnovni podaci djelatnika'), false);
    expect(register.hasUnsavedChanges()).toBe(false);
  });

  const dirtyCounts = [
    { name: 'one dirty form', count: 1, sentence: '' },
    { name: 'two dirty forms', count: 2, sentence: 'Još 1 obrazac ima nespremljene promjene.' },
    { name: 'three dirty forms', count: 3, sentence: 'Još 2 obrasca imaju nespremljene promjene.' },
  ];

  for (const c of dirtyCounts) {
    it(`postpones navigation and discards all with ${c.name}`, () => {
      const keys = ['employee', 'settings', 'lookup'].slice(0, c.count);
      for (const key of keys) register.registerUnsaved(f.source(key, `obrazac ${key}`), true);

      expect(
        register.guardNavigation(() => ran.push('first')),
        c.name,
      ).toBe(false);
      // A second navigation while one is pending does not replace it.
      expect(
        register.guardNavigation(() => ran.push('second')),
        c.name,
      ).toBe(false);
      expect(ran, c.name).toEqual([]);

      const state = register.getState();
      expect(state.sources[0]?.label, c.name).toBe('obrazac employee');
      expect(otherUnsavedSentence(state.sources.length - 1), c.name).toBe(c.sentence);

      register.discardAllChanges();
      expect(f.discarded, c.name).toEqual(keys);
      expect(ran, c.name).toEqual(['first']);
      expect(register.getState(), c.name).toEqual({ sources: [], pending: null });
    });
  }

  it('stays on the form: forgets the action and focuses the first form on the next turn', () => {
    register.registerUnsaved(f.source('employee', 'Osnovni podaci djelatnika'), true);
    register.registerUnsaved(f.source('settings', 'Postavke plaće'), true);
    register.guardNavigation(() => ran.push('go'));

    register.stayOnForm();
    expect(register.getState().pending).toBeNull();
    expect(f.focused).toEqual([]); // not before the next turn
    f.runLater();
    expect(f.focused).toEqual(['#employee-field']);
    expect(ran).toEqual([]);
    expect(register.hasUnsavedChanges()).toBe(true);

    // Once the forms are clean, navigation runs again at once.
    register.removeUnsaved('employee');
    register.removeUnsaved('settings');
    expect(register.guardNavigation(() => ran.push('later'))).toBe(true);
    expect(ran).toEqual(['later']);
  });

  // A form whose save lands while its navigation is held (the save answered
  // before the form said it was clean) lets that navigation go, once, and
  // leaves no held action behind to surface at the next edit.
  it('runs a held navigation when the last dirty form becomes clean', () => {
    register.registerUnsaved(f.source('entry', 'Obračun: Ana'), true);
    register.registerUnsaved(f.source('employee', 'Osnovni podaci'), true);
    register.guardNavigation(() => ran.push('next'));

    register.registerUnsaved(f.source('entry', 'Obračun: Ana'), false);
    expect(ran).toEqual([]); // another form is still dirty
    register.removeUnsaved('employee');
    expect(ran).toEqual(['next']);
    expect(register.getState()).toEqual({ sources: [], pending: null });

    register.registerUnsaved(f.source('entry', 'Obračun: Ana'), true);
    expect(register.getState().pending).toBeNull();
    register.registerUnsaved(f.source('entry', 'Obračun: Ana'), false);
    expect(ran).toEqual(['next']);
  });

  it('re-registering a dirty source moves it behind the others', () => {
    register.registerUnsaved(f.source('employee', 'A'), true);
    register.registerUnsaved(f.source('settings', 'B'), true);
    register.registerUnsaved(f.source('employee', 'A'), true);
    expect(register.getState().sources.map((s) => s.key)).toEqual(['settings', 'employee']);
  });

  it('tells subscribers about changes only', () => {
    let calls = 0;
    register.subscribe(() => calls++);
    register.registerUnsaved(f.source('employee', 'A'), false);
    register.removeUnsaved('missing');
    expect(calls).toBe(0);
    register.registerUnsaved(f.source('employee', 'A'), true);
    expect(calls).toBe(1);
  });
});
