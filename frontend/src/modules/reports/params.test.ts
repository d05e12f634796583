import { describe, expect, it } from 'vitest';
import type { PayrollPeriodView, ReportTypeCode } from '../../types';
import { countLabel, offeredPeriods, periodForType, periodOptionLabel, reportRequest, requestComplete } from './params';

function period(id: number, month: number, status: 'OPEN' | 'LOCKED'): PayrollPeriodView {
  return {
    id,
    year: 2026,
    month,
    label: `Mjesec ${month} 2026`,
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
const periods = [period(3, 3, 'OPEN'), period(2, 2, 'LOCKED'), period(1, 1, 'LOCKED')];
const openOnly = [period(3, 3, 'OPEN')];

describe('report request', () => {
  // Every type with all three ids chosen, and with the one id it needs missing.
  const cases: {
    type: ReportTypeCode;
    sent: [number, number, number];
    missing: 'periodId' | 'departmentId' | 'employeeId';
  }[] = [
    { type: 'MONTHLY_OVERVIEW', sent: [7, 0, 0], missing: 'periodId' },
    { type: 'DEPARTMENT_OVERVIEW', sent: [7, 8, 0], missing: 'departmentId' },
    { type: 'PAYSLIP', sent: [7, 0, 9], missing: 'employeeId' },
    { type: 'PAYSLIP_BATCH', sent: [7, 0, 0], missing: 'periodId' },
    { type: 'EMPLOYEE_CARD', sent: [0, 0, 9], missing: 'employeeId' },
    { type: 'CASH_ORDER', sent: [7, 0, 0], missing: 'periodId' },
  ];

  it.each(cases)('$type sends only the ids it uses and is incomplete without $missing', ({ type, sent, missing }) => {
    const full = { type, periodId: 7, departmentId: 8, employeeId: 9 };
    expect(reportRequest(full)).toEqual({ type, periodId: sent[0], departmentId: sent[1], employeeId: sent[2] });
    expect(requestComplete(full)).toBe(true);
    expect(requestComplete({ ...full, [missing]: 0 })).toBe(false);
  });

  it('ignores ids the type does not use when judging completeness', () => {
    expect(requestComplete({ type: 'EMPLOYEE_CARD', periodId: 0, departmentId: 0, employeeId: 4 })).toBe(true);
    expect(requestComplete({ type: 'MONTHLY_OVERVIEW', periodId: 3, departmentId: 0, employeeId: 0 })).toBe(true);
    expect(requestComplete({ type: 'PAYSLIP', periodId: 0, departmentId: 5, employeeId: 4 })).toBe(false);
  });
});

describe('months offered and the month kept on a type change', () => {
  it('offers open months only to the monthly overview', () => {
    expect(offeredPeriods('MONTHLY_OVERVIEW', periods).map((p) => p.id)).toEqual([3, 2, 1]);
    expect(offeredPeriods('CASH_ORDER', periods).map((p) => p.id)).toEqual([2, 1]);
    expect(offeredPeriods('PAYSLIP', openOnly)).toEqual([]);
  });

  const cases: { name: string; type: ReportTypeCode; current: number; list: PayrollPeriodView[]; want: number }[] = [
    { name: 'open month to payslip moves to the first locked', type: 'PAYSLIP', current: 3, list: periods, want: 2 },
    { name: 'locked month stays for the batch', type: 'PAYSLIP_BATCH', current: 1, list: periods, want: 1 },
    { name: 'open month stays for the overview', type: 'MONTHLY_OVERVIEW', current: 3, list: periods, want: 3 },
    { name: 'employee card always takes all months', type: 'EMPLOYEE_CARD', current: 2, list: periods, want: 0 },
    {
      name: 'from the card back to the overview takes the first',
      type: 'MONTHLY_OVERVIEW',
      current: 0,
      list: periods,
      want: 3,
    },
    { name: 'no locked month gives none', type: 'DEPARTMENT_OVERVIEW', current: 3, list: openOnly, want: 0 },
    { name: 'no months at all gives none', type: 'MONTHLY_OVERVIEW', current: 0, list: [], want: 0 },
  ];

  it.each(cases)('$name', ({ type, current, list, want }) => {
    expect(periodForType(type, current, list)).toBe(want);
  });
});

describe('labels', () => {
  it('marks open months in the month list', () => {
    expect(periodOptionLabel(period(3, 3, 'OPEN'))).toBe('Mjesec 3 2026 · otvoren');
    expect(periodOptionLabel(period(2, 2, 'LOCKED'))).toBe('Mjesec 2 2026');
  });

  it.each([
    [0, '0 zapisa'],
    [1, '1 zapis'],
    [2, '2 zapisa'],
    [5000, '5000 zapisa'],
  ])('counts %i entries as "%s"', (n, want) => {
    expect(countLabel(n)).toBe(want);
  });
});
