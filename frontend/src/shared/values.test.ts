import { describe, expect, it } from 'vitest';
import { valuesDiffer } from './values';

describe('valuesDiffer', () => {
  const cases: { name: string; saved: unknown; current: unknown; differ: boolean }[] = [
    { name: 'trailing blanks on a text', saved: { firstName: 'Ana' }, current: { firstName: 'Ana  ' }, differ: false },
    { name: 'leading tab and newline', saved: 'Ana', current: '\t\nAna', differ: false },
    {
      name: 'Windows line breaks inside a note',
      saved: { note: 'red 1\nred 2' },
      current: { note: 'red 1\r\nred 2' },
      differ: false,
    },
    { name: 'key order of an object', saved: { a: '1', b: '2' }, current: { b: '2', a: '1' }, differ: false },
    {
      name: 'key order inside nested list elements',
      saved: { loans: [{ loanId: 1, amount: '10,00' }] },
      current: { loans: [{ amount: '10,00 ', loanId: 1 }] },
      differ: false,
    },
    { name: 'changed letter', saved: { firstName: 'Ana' }, current: { firstName: 'Ena' }, differ: true },
    { name: 'blank inside a text is kept', saved: 'Ana Marija', current: 'AnaMarija', differ: true },
    { name: 'list order counts', saved: ['a', 'b'], current: ['b', 'a'], differ: true },
    { name: 'extra list element', saved: [{ loanId: 1 }], current: [{ loanId: 1 }, { loanId: 2 }], differ: true },
    { name: 'number against text of the number', saved: { id: 1 }, current: { id: '1' }, differ: true },
    { name: 'boolean flip', saved: { completed: false }, current: { completed: true }, differ: true },
    { name: 'added key', saved: { a: '1' }, current: { a: '1', b: '' }, differ: true },
    { name: 'null against empty object', saved: null, current: {}, differ: true },
  ];

  for (const c of cases) {
    it(c.name, () => {
      expect(valuesDiffer(c.saved, c.current), c.name).toBe(c.differ);
    });
  }
});
