// Pure helpers of the period page: which months a mode shows, the archive's
// year groups, the time and month texts, and the month field's check.
import type { PayrollPeriodView } from '../../types';

export function shownPeriods(all: readonly PayrollPeriodView[], archive: boolean): PayrollPeriodView[] {
  const status = archive ? 'LOCKED' : 'OPEN';
  return all.filter((p) => p.status === status);
}

// The preferred month when it is shown, else the first shown, else none (0).
export function pickPeriod(shown: readonly PayrollPeriodView[], preferred: number): number {
  if (preferred > 0 && shown.some((p) => p.id === preferred)) return preferred;
  return shown[0]?.id ?? 0;
}

export interface YearGroup {
  year: number;
  periods: PayrollPeriodView[];
}

// Consecutive months of one year form a group, in list order.
export function groupByYear(periods: readonly PayrollPeriodView[]): YearGroup[] {
  const groups: YearGroup[] = [];
  for (const p of periods) {
    const last = groups[groups.length - 1];
    if (last && last.year === p.year) last.periods.push(p);
    else groups.push({ year: p.year, periods: [p] });
  }
  return groups;
}

export function monthCount(n: number): string {
  return `${n} ${n === 1 ? 'mjesec' : 'mjeseci'}`;
}

// The month as YYYY-MM for the month field.
export function monthValue(date: Date): string {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}`;
}

// Year and month of a YYYY-MM text, or null when it is not one.
export function parseMonth(value: string): { year: number; month: number } | null {
  const match = /^([0-9]{4})-([0-9]{2})$/.exec(value.trim());
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  if (year < 1 || month < 1 || month > 12) return null;
  return { year, month };
}

export const kMonthMessage = 'Polje „Mjesec”: odaberite mjesec (u obliku GGGG-MM, npr. 2026-03).';
