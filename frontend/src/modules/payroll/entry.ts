// Pure helpers of the entry workspace: the roster filter and counts, moving
// between supported employees, the live transport estimate, and the stored
// inputs' errors beside their fields.
import { kMaxHundredths, parseMoney, trimSpace } from '../../shared/validation';
import type { PayrollEmployeeListItem, PayrollEntryInput, PayrollEntryView } from '../../types';

export function filterRoster(rows: readonly PayrollEmployeeListItem[], search: string): PayrollEmployeeListItem[] {
  const needle = search.trim().toLocaleLowerCase('hr');
  if (needle === '') return [...rows];
  return rows.filter((r) => `${r.code} ${r.fullName}`.toLocaleLowerCase('hr').includes(needle));
}

export function countStatus(rows: readonly PayrollEmployeeListItem[], status: string): number {
  return rows.reduce((n, r) => (r.status === status ? n + 1 : n), 0);
}

// The preferred employee when listed, else the first supported row, else the
// first row, else none (0).
export function pickEmployee(rows: readonly PayrollEmployeeListItem[], preferred: number): number {
  if (preferred > 0 && rows.some((r) => r.employeeId === preferred)) return preferred;
  return (rows.find((r) => r.supported) ?? rows[0])?.employeeId ?? 0;
}

// The next (step 1) or previous (step -1) supported row after the selected
// one, wrapping around; 0 when no row is supported.
export function stepEmployee(rows: readonly PayrollEmployeeListItem[], selected: number, step: 1 | -1): number {
  const n = rows.length;
  if (n === 0) return 0;
  const at = rows.findIndex((r) => r.employeeId === selected);
  const start = at < 0 ? (step === 1 ? -1 : 0) : at;
  for (let i = 1; i <= n; i++) {
    const row = rows[(((start + step * i) % n) + n) % n];
    if (row?.supported) return row.employeeId;
  }
  return 0;
}

// The most transport days a month takes, as the program counts them.
const kMaxTransportDays = 31n;

// Typed transport days as the program reads them: digits after an optional
// sign, 0 to 31 (minus only before zero); null for anything else, blank
// included.
function transportDays(text: string): bigint | null {
  const match = /^([+-]?)([0-9]+)$/.exec(trimSpace(text));
  if (!match) return null;
  const days = BigInt(match[2] ?? '');
  if (days > kMaxTransportDays || (match[1] === '-' && days !== 0n)) return null;
  return days;
}

// Hundredths as the program writes an amount: "1.234,50 KM".
function formatKM(hundredths: bigint): string {
  const digits = (hundredths < 0n ? -hundredths : hundredths).toString().padStart(3, '0');
  const whole = digits.slice(0, -2).replace(/\B(?=(\d{3})+$)/g, '.');
  return `${hundredths < 0n ? '-' : ''}${whole},${digits.slice(-2)} KM`;
}

// Rate × days while the days are typed, exactly as the program calculates
// it; the server's amount wherever the program would refuse the days or
// could not calculate (an unreadable rate, a product beyond its range).
export function transportEstimate(rate: string, days: string, serverAmount: string): string {
  const count = transportDays(days);
  const hundredths = parseMoney(rate);
  if (count === null || hundredths === null) return serverAmount;
  const product = hundredths * count;
  if (product > kMaxHundredths || product < -kMaxHundredths - 1n) return serverAmount;
  return formatKM(product);
}

// The server's field errors of a form by input key, the first for a field
// kept.
export type EntryFieldErrors = Partial<Record<keyof PayrollEntryInput, string>>;

export function entryFieldErrors(view: PayrollEntryView | null): EntryFieldErrors {
  const errors: Record<string, string> = {};
  for (const e of view?.fieldErrors ?? []) errors[e.field] ??= e.message;
  return errors;
}

// A field's error goes once the user edits that field.
export function withoutEdited(errors: EntryFieldErrors, patch: Partial<PayrollEntryInput>): EntryFieldErrors {
  const keys = Object.keys(patch).filter((k) => k in errors);
  if (keys.length === 0) return errors;
  const next = { ...errors };
  for (const k of keys) delete next[k as keyof PayrollEntryInput];
  return next;
}

// An amount the server could not calculate comes as an empty text.
export function shownAmount(text: string, prefix = ''): string {
  return text === '' ? '—' : `${prefix}${text}`;
}
