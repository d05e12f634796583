// The employee card's forms: their defaults, the page's own checks and the
// list search as the page applies it between two reloads.
import type { CreateLoanInput, EmployeeInput, EmployeeListItem, PaySettingsInput, StaleEntryView } from '../../types';
import {
  collectErrors,
  date,
  money,
  percent,
  requiredMoney,
  requiredText,
  optionalText,
  type FieldErrors,
} from '../../shared/validation';

// Today's calendar date in UTC, YYYY-MM-DD.
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function newBasic(): EmployeeInput {
  return { id: 0, code: '', firstName: '', lastName: '', departmentId: 0, branchId: 0, payrollType: 'SAT' };
}

export function newPaySettings(): PaySettingsInput {
  return {
    validFrom: todayUtc(),
    payrollType: 'SAT',
    regularRate: '0,00',
    sickRate: '0,00',
    vacationRate: '0,00',
    holidayRate: '0,00',
    workFromHomeRate: '0,00',
    waitingRate: '0,00',
    fixedAmount: '0,00',
    transport: '0,00',
    transportMode: 'PER_DAY',
    mobileAllowance: '0,00',
    sundayBonus: '0,00',
    overtimeBonus: '0,00',
    nightBonus: '0,00',
  };
}

export function newLoan(): CreateLoanInput {
  return { type: 'DISBURSEMENT', issuedOn: todayUtc(), principal: '', plannedInstallment: '', note: '' };
}

// Field ids and labels of the pay-settings form, in the form's order.
export type MoneyKey =
  | 'regularRate'
  | 'fixedAmount'
  | 'transport'
  | 'mobileAllowance'
  | 'sickRate'
  | 'vacationRate'
  | 'holidayRate'
  | 'workFromHomeRate'
  | 'waitingRate';
export type PercentKey = 'sundayBonus' | 'overtimeBonus' | 'nightBonus';

export const kBaseMoney: readonly { key: MoneyKey; label: string }[] = [
  { key: 'regularRate', label: 'Redovna satnica' },
  { key: 'fixedAmount', label: 'Fiksni dio' },
];
export const kSpecialRates: readonly { key: MoneyKey; label: string }[] = [
  { key: 'sickRate', label: 'Bolovanje' },
  { key: 'vacationRate', label: 'Godišnji odmor' },
  { key: 'holidayRate', label: 'Blagdani' },
  { key: 'workFromHomeRate', label: 'Rad od kuće' },
  { key: 'waitingRate', label: 'Čekanje' },
];
export const kBonuses: readonly { key: PercentKey; label: string }[] = [
  { key: 'sundayBonus', label: 'Nedjelja' },
  { key: 'overtimeBonus', label: 'Prekovremeni' },
  { key: 'nightBonus', label: 'Noćni rad' },
];

export function transportLabel(mode: string): string {
  return mode === 'FIXED' ? 'Fiksni prijevoz' : 'Cijena prijevoza po danu';
}

export function settingsFieldId(key: keyof PaySettingsInput): string {
  const ids: Partial<Record<keyof PaySettingsInput, string>> = { validFrom: 'employee-settings-valid-from' };
  return ids[key] ?? `employee-settings-${key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;
}

export function checkBasic(form: EmployeeInput): FieldErrors {
  return collectErrors([
    ['employee-code', requiredText('Šifra *', form.code, 50)],
    ['employee-first-name', requiredText('Ime *', form.firstName, 100)],
    ['employee-last-name', requiredText('Prezime *', form.lastName, 100)],
  ]);
}

export function checkPaySettings(form: PaySettingsInput): FieldErrors {
  const amounts = [
    ...kBaseMoney,
    { key: 'transport' as const, label: transportLabel(form.transportMode) },
    { key: 'mobileAllowance' as const, label: 'Dopušteni mobitel' },
    ...kSpecialRates,
  ];
  return collectErrors([
    [settingsFieldId('validFrom'), date('Vrijedi od *', form.validFrom)],
    ...amounts.map(({ key, label }) => [settingsFieldId(key), money(label, form[key])] as const),
    ...kBonuses.map(({ key, label }) => [settingsFieldId(key), percent(label, form[key])] as const),
  ]);
}

export function checkLoan(form: CreateLoanInput): FieldErrors {
  const opening = form.type === 'OPENING_BALANCE';
  return collectErrors([
    ['loan-issued-on', date(opening ? 'Stanje na datum *' : 'Datum isplate *', form.issuedOn)],
    ['loan-principal', requiredMoney(opening ? 'Preostali dug *' : 'Iznos kredita *', form.principal)],
    ['loan-installment', money('Planirana rata', form.plannedInstallment)],
    ['loan-note', optionalText('Napomena', form.note, 500)],
  ]);
}

// The month label inside a sentence: "ožujak 2025".
function monthInSentence(label: string): string {
  return label.charAt(0).toLocaleLowerCase('hr') + label.slice(1);
}

// "2 spremljena obračuna izračunata su", with the Croatian forms for the count.
function staleCount(n: number): string {
  const last = n % 10;
  const lastTwo = n % 100;
  if (last === 1 && lastTwo !== 11) return `${n} spremljeni obračun izračunat je`;
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return `${n} spremljena obračuna izračunata su`;
  return `${n} spremljenih obračuna izračunato je`;
}

// The success text of a pay-settings save; when the new settings apply to
// open months whose entries were saved with the old ones, it says how many
// entries of which months must be saved again.
export function paySettingsSavedMessage(stale: readonly StaleEntryView[]): string {
  const saved = 'Postavke plaće su spremljene s datumom valjanosti.';
  const [only] = stale;
  if (only === undefined) return saved;
  if (stale.length === 1) {
    return `${saved} Spremljeni obračun za mjesec ${monthInSentence(only.periodLabel)} izračunat je s prijašnjim postavkama: otvorite ga u modulu Obračun i spremite ponovno.`;
  }
  const months = stale.map((s) => monthInSentence(s.periodLabel)).join(', ');
  return `${saved} ${staleCount(stale.length)} s prijašnjim postavkama (${months}): otvorite ih u modulu Obračun i spremite ponovno.`;
}

// The list search as the program applies it (trimmed, "%" and "_" as
// wildcards, ASCII letters without regard to case, on the code or the full
// name), so the list can follow each key before the reload answers.
export function searchMatcher(search: string): (item: EmployeeListItem) => boolean {
  const text = search.trim();
  if (text === '') return () => true;
  const pattern = [...text]
    .map((c) => (c === '%' ? '.*' : c === '_' ? '.' : c.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')))
    .join('');
  const lower = (s: string) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());
  const re = new RegExp(lower(pattern), 's');
  return (item) => re.test(lower(item.code)) || re.test(lower(item.fullName));
}
