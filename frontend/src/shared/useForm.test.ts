import { describe, expect, it } from 'vitest';
import { formStep, isDirty, type FormChange, type FormState } from './useForm';

interface Person {
  code: string;
  name: string;
}

const kLoaded: FormState<Person> = {
  values: { code: 'D01', name: 'Ana' },
  saved: { code: 'D01', name: 'Ana' },
  errors: {},
};

function after(state: FormState<Person>, ...changes: FormChange<Person>[]): FormState<Person> {
  return changes.reduce(formStep<Person>, state);
}

describe('formStep', () => {
  it('is dirty exactly while the values differ from the saved ones', () => {
    const cases: { name: string; changes: FormChange<Person>[]; dirty: boolean }[] = [
      { name: 'nothing edited', changes: [], dirty: false },
      { name: 'one field edited', changes: [{ kind: 'edit', field: 'name', patch: { name: 'Ana M.' } }], dirty: true },
      {
        name: 'typed back to the saved text',
        changes: [
          { kind: 'edit', field: 'name', patch: { name: 'Ana M.' } },
          { kind: 'edit', field: 'name', patch: { name: 'Ana' } },
        ],
        dirty: false,
      },
      {
        name: 'discarded',
        changes: [{ kind: 'edit', field: 'code', patch: { code: 'X' } }, { kind: 'discard' }],
        dirty: false,
      },
      {
        name: 'saved values loaded after an edit',
        changes: [
          { kind: 'edit', field: 'code', patch: { code: 'D02' } },
          { kind: 'load', values: { code: 'D02', name: 'Ana' } },
        ],
        dirty: false,
      },
      {
        name: 'saved moved on, edit kept',
        changes: [
          { kind: 'edit', field: 'name', patch: { name: 'Ana M.' } },
          {
            kind: 'update',
            change: (values, saved) => ({ values: { ...values, code: 'D09' }, saved: { ...saved, code: 'D09' } }),
          },
        ],
        dirty: true,
      },
    ];
    for (const c of cases) expect(isDirty(after(kLoaded, ...c.changes)), c.name).toBe(c.dirty);
  });

  it('clears only the edited field error, and all errors on load and discard', () => {
    const failed = after(kLoaded, {
      kind: 'errors',
      errors: { 'person-code': 'Upišite šifru.', 'person-name': 'Upišite ime.' },
    });
    expect(after(failed, { kind: 'edit', field: 'person-code', patch: { code: 'D1' } }).errors).toEqual({
      'person-name': 'Upišite ime.',
    });
    expect(after(failed, { kind: 'edit', field: 'person-other', patch: {} }).errors).toBe(failed.errors);
    expect(after(failed, { kind: 'discard' }).errors).toEqual({});
    expect(after(failed, { kind: 'load', values: kLoaded.values }).errors).toEqual({});
  });
});
