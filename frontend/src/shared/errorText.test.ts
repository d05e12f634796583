import { describe, expect, it } from 'vitest';
import { errorCode, errorText } from './errorText';

const unexpected = 'Dogodila se neočekivana pogreška.';

describe('errorText', () => {
  const cases: { name: string; failure: unknown; text: string }[] = [
    {
      name: 'program text unchanged',
      failure: new Error('popis djelatnika: djelatnik nije pronađen'),
      text: 'popis djelatnika: djelatnik nije pronađen',
    },
    {
      name: 'leading Error: removed',
      failure: new Error('Error: PIN operatora nije ispravan'),
      text: 'PIN operatora nije ispravan',
    },
    { name: 'upper case ERROR: and extra blanks', failure: 'ERROR:   razlog je obvezan', text: 'razlog je obvezan' },
    { name: 'lower case error: without blank', failure: 'error:operator nije aktivan', text: 'operator nije aktivan' },
    { name: 'Error: in the middle stays', failure: 'izvoz: Error: disk', text: 'izvoz: Error: disk' },
    { name: 'only one leading Error: removed', failure: 'Error: Error: x', text: 'Error: x' },
    { name: 'empty message', failure: new Error(''), text: unexpected },
    { name: 'Error: and nothing else', failure: 'Error:   ', text: unexpected },
    { name: 'blank string', failure: '  ', text: unexpected },
    { name: 'undefined', failure: undefined, text: unexpected },
    { name: 'null', failure: null, text: unexpected },
    {
      name: 'object with message',
      failure: { message: 'Error: obračunski mjesec je zaključan' },
      text: 'obračunski mjesec je zaključan',
    },
    { name: 'number turned into text', failure: 404, text: '404' },
  ];

  for (const c of cases) {
    it(c.name, () => {
      expect(errorText(c.failure), c.name).toBe(c.text);
    });
  }
});

describe('errorCode', () => {
  const cases: { name: string; failure: unknown; code: string }[] = [
    {
      name: 'code of a program error',
      failure: Object.assign(new Error('djelatnik nije pronađen'), { code: 'EMPLOYEE_NOT_FOUND' }),
      code: 'EMPLOYEE_NOT_FOUND',
    },
    { name: 'plain error has none', failure: new Error('nema dovršenih obračuna za odabrani izvještaj'), code: '' },
    { name: 'code that is not text', failure: { code: 404 }, code: '' },
    { name: 'text', failure: 'NO_FINISHED_ENTRIES', code: '' },
    { name: 'null', failure: null, code: '' },
  ];

  for (const c of cases) {
    it(c.name, () => {
      expect(errorCode(c.failure), c.name).toBe(c.code);
    });
  }
});
