import { describe, expect, it } from 'vitest';
import type { PayrollPeriodView } from '../../types';
import { groupByYear, monthCount, parseMonth, pickPeriod, shownPeriods } from './periods';

function period(id: number, year: number, month: number, status: 'OPEN' | 'LOCKED'): PayrollPeriodView {
  return {
    id,
    year,
    month,
    label: `${month}/${year}`,
    status,
    statusLabel: status,
    createdAt: '',
    lockedAt: '',
    lockedBy: '',
    lockedByOperatorId: 0,
    updatedAt: '',
    lastReopenReason: '',
  };
}

// Newest first, as the program lists them.
const all = [
  period(5, 2026, 2, 'OPEN'),
  period(4, 2026, 1, 'LOCKED'),
  period(3, 2025, 12, 'LOCKED'),
  period(2, 2025, 11, 'OPEN'),
  period(1, 2025, 10, 'LOCKED'),
];

describe('period page helpers', () => {
  it('shows one status per mode in the program order and picks the preferred month only when shown', () => {
    const open = shownPeriods(all, false);
    const locked = shownPeriods(all, true);
    expect(open.map((p) => p.id)).toEqual([5, 2]);
    expect(locked.map((p) => p.id)).toEqual([4, 3, 1]);
    expect(pickPeriod(open, 2)).toBe(2);
    expect(pickPeriod(open, 4)).toBe(5);
    expect(pickPeriod(open, 0)).toBe(5);
    expect(pickPeriod([], 4)).toBe(0);
  });

  it('groups the archive by year in list order and counts months in the right form', () => {
    const groups = groupByYear(shownPeriods(all, true));
    expect(groups.map((g) => [g.year, g.periods.map((p) => p.id)])).toEqual([
      [2026, [4]],
      [2025, [3, 1]],
    ]);
    expect([1, 2, 5].map(monthCount)).toEqual(['1 mjesec', '2 mjeseci', '5 mjeseci']);
  });

  it.each([
    ['2026-03', { year: 2026, month: 3 }],
    [' 2025-12 ', { year: 2025, month: 12 }],
    ['2026-13', null],
    ['2026-00', null],
    ['2026-3', null],
    ['', null],
  ])('reads the month field %j', (text, want) => {
    expect(parseMonth(text)).toEqual(want);
  });
});
