import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { PayrollEmployeeListItem, PayrollEntryView } from '../../types';
import {
  countStatus,
  entryFieldErrors,
  filterRoster,
  pickEmployee,
  shownAmount,
  stepEmployee,
  transportEstimate,
  withoutEdited,
} from './entry';

function row(
  employeeId: number,
  code: string,
  fullName: string,
  supported = true,
  status = 'EMPTY',
): PayrollEmployeeListItem {
  return {
    employeeId,
    code,
    fullName,
    departmentName: '',
    payrollType: 'SAT',
    status,
    statusLabel: status,
    totalPayment: '0,00 KM',
    supported,
  };
}

const roster = [
  row(1, 'A-1', 'Šime Ćorić', false),
  row(2, 'A-2', 'Ivana Babić', true, 'DRAFT'),
  row(3, 'B-1', 'Petar Zorić', false),
  row(4, 'B-2', 'Ana Kovač', true, 'COMPLETED'),
];

describe('entry workspace helpers', () => {
  it('filters by code and name without regard to case, Croatian letters included', () => {
    expect(filterRoster(roster, 'ŠIME').map((r) => r.employeeId)).toEqual([1]);
    expect(filterRoster(roster, 'b-').map((r) => r.employeeId)).toEqual([3, 4]);
    expect(filterRoster(roster, '  ').length).toBe(4);
    expect([countStatus(roster, 'DRAFT'), countStatus(roster, 'COMPLETED')]).toEqual([1, 1]);
  });

  it('selects the first supported employee and steps over unsupported ones, wrapping', () => {
    expect(pickEmployee(roster, 0)).toBe(2);
    expect(pickEmployee(roster, 3)).toBe(3);
    expect(pickEmployee([row(9, 'X', 'X', false)], 0)).toBe(9);
    expect(pickEmployee([], 5)).toBe(0);
    expect(stepEmployee(roster, 2, 1)).toBe(4);
    expect(stepEmployee(roster, 4, 1)).toBe(2);
    expect(stepEmployee(roster, 2, -1)).toBe(4);
    expect(stepEmployee(roster, 0, 1)).toBe(2);
    expect(stepEmployee([row(1, 'A', 'A', false)], 1, 1)).toBe(0);
  });

  it.each([
    ['7,50 KM', '20', '0,00 KM', '150,00 KM'],
    ['1.250,00 KM', '2', '0,00 KM', '2.500,00 KM'],
    ['7,50 KM', '40', '99,00 KM', '99,00 KM'],
    ['7,50 KM', '2,5', '99,00 KM', '99,00 KM'],
    ['7,50 KM', '', '12,00 KM', '12,00 KM'],
    ['nije iznos', '3', '5,00 KM', '5,00 KM'],
  ])('estimates transport at %s for %j days', (rate, days, server, want) => {
    expect(transportEstimate(rate, days, server)).toBe(want);
  });
});

describe('stored inputs that no longer calculate', () => {
  const view = {
    fieldErrors: [
      { field: 'accountPayment', message: 'iznos na račun ne može biti veći od ukupne isplate' },
      { field: 'transportDays', message: 'mjesečni obračun nije ispravan: unesite broj dana prijevoza' },
      { field: 'accountPayment', message: 'druga poruka' },
    ],
  } as PayrollEntryView;

  it('keeps the first message of each field and drops a field once it is edited', () => {
    const errors = entryFieldErrors(view);
    expect(errors).toEqual({
      accountPayment: 'iznos na račun ne može biti veći od ukupne isplate',
      transportDays: 'mjesečni obračun nije ispravan: unesite broj dana prijevoza',
    });
    expect(withoutEdited(errors, { accountPayment: '1.000,00' })).toEqual({
      transportDays: 'mjesečni obračun nije ispravan: unesite broj dana prijevoza',
    });
    expect(withoutEdited(errors, { note: 'x' })).toBe(errors);
    expect(entryFieldErrors(null)).toEqual({});
  });

  it('shows a dash for an amount that could not be calculated', () => {
    expect(shownAmount('')).toBe('—');
    expect(shownAmount('', '+ ')).toBe('—');
    expect(shownAmount('100,00 KM', '+ ')).toBe('+ 100,00 KM');
  });
});

// The program's answers to typed transport days (its binder tests read the
// same table): the estimate shows them, or keeps the last answer where the
// program refuses.
interface TransportCase {
  rate: string;
  days: string;
  amount: string | null;
}
const transportCases = (
  JSON.parse(readFileSync(new URL('../../../../testdata/cases/transport_estimate.json', import.meta.url), 'utf8')) as {
    cases: TransportCase[];
  }
).cases;

describe('transport estimate against the program', () => {
  for (const c of transportCases) {
    it(`${c.rate} for ${JSON.stringify(c.days)} days`, () => {
      expect(transportEstimate(c.rate, c.days, 'ZADNJI ODGOVOR')).toBe(c.amount ?? 'ZADNJI ODGOVOR');
    });
  }
});
