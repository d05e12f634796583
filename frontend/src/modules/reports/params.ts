// The report workspace's parameter rules: which inputs a report type needs,
// which months it may use, when a request is complete and the texts that
// depend on the type. Pure functions; no state.
import type { PayrollPeriodView, ReportFilterInput, ReportTypeCode } from '../../types';

export interface ReportTypeInfo {
  value: ReportTypeCode;
  label: string;
  description: string;
}

// In menu order.
export const kReportTypes: readonly ReportTypeInfo[] = [
  {
    value: 'MONTHLY_OVERVIEW',
    label: 'Mjesečni pregled',
    description: 'Svi dovršeni obračuni i zbirni iznosi mjeseca.',
  },
  {
    value: 'DEPARTMENT_OVERVIEW',
    label: 'Pregled po odjelu',
    description: 'Mjesečni pregled ograničen na odabrani odjel.',
  },
  { value: 'PAYSLIP', label: 'Platni listić', description: 'Detaljan obračun jednog djelatnika.' },
  {
    value: 'PAYSLIP_BATCH',
    label: 'Skupni platni listići',
    description: 'Jedan PDF sa zasebnim platnim listićem za svakog djelatnika.',
  },
  {
    value: 'EMPLOYEE_CARD',
    label: 'Kartica djelatnika',
    description: 'Povijest djelatnika kroz sve zaključane mjesece.',
  },
  { value: 'CASH_ORDER', label: 'Blagajnički nalog', description: 'Popis isplata u gotovini za odabrani mjesec.' },
];

export const kAllLockedMonths = 'Svi zaključani mjeseci';
export const kPdfIncomplete = 'Odaberite sve potrebne podatke za izvoz PDF-a.';
export const kExcelIncomplete = 'Odaberite obračunski mjesec za izvoz Excela.';

export interface ReportNeeds {
  period: boolean;
  department: boolean;
  employee: boolean;
}

export function reportNeeds(type: ReportTypeCode): ReportNeeds {
  return {
    period: type !== 'EMPLOYEE_CARD',
    department: type === 'DEPARTMENT_OVERVIEW',
    employee: type === 'PAYSLIP' || type === 'EMPLOYEE_CARD',
  };
}

// The months a type may use: every month for the monthly overview (an open
// one gives a control printout), otherwise only locked ones.
export function offeredPeriods(type: ReportTypeCode, periods: readonly PayrollPeriodView[]): PayrollPeriodView[] {
  return type === 'MONTHLY_OVERVIEW' ? [...periods] : periods.filter((p) => p.status === 'LOCKED');
}

export interface ReportSelection {
  type: ReportTypeCode;
  periodId: number;
  departmentId: number;
  employeeId: number;
}

// The request sent to the program: ids the type does not use are 0.
export function reportRequest(s: ReportSelection): ReportFilterInput {
  const needs = reportNeeds(s.type);
  return {
    type: s.type,
    periodId: needs.period ? s.periodId : 0,
    departmentId: needs.department ? s.departmentId : 0,
    employeeId: needs.employee ? s.employeeId : 0,
  };
}

export function requestComplete(s: ReportSelection): boolean {
  const needs = reportNeeds(s.type);
  return (
    (!needs.period || s.periodId > 0) &&
    (!needs.department || s.departmentId > 0) &&
    (!needs.employee || s.employeeId > 0)
  );
}

// The month after the type changed: none for the employee card; the current
// month when the new type offers it; else the first offered; else none.
export function periodForType(type: ReportTypeCode, currentId: number, periods: readonly PayrollPeriodView[]): number {
  if (type === 'EMPLOYEE_CARD') return 0;
  const offered = offeredPeriods(type, periods);
  if (offered.some((p) => p.id === currentId)) return currentId;
  return offered[0]?.id ?? 0;
}

export function periodOptionLabel(period: PayrollPeriodView): string {
  return period.status === 'OPEN' ? `${period.label} · otvoren` : period.label;
}

export function periodHint(type: ReportTypeCode): string {
  if (type === 'MONTHLY_OVERVIEW') return 'Otvoreni mjesec dostupan je za kontrolni pregled.';
  if (type === 'EMPLOYEE_CARD') return 'Kartica obuhvaća cijelu zaključanu povijest.';
  return 'Dostupni su samo zaključani mjeseci.';
}

export function employeeHint(type: ReportTypeCode): string {
  return type === 'EMPLOYEE_CARD'
    ? 'Kartica obuhvaća cijelu zaključanu povijest.'
    : 'Platni listić odabranog djelatnika.';
}

export function emptyStateText(type: ReportTypeCode): string {
  return type === 'MONTHLY_OVERVIEW'
    ? 'Otvorite obračunski mjesec kako biste prikazali kontrolni pregled.'
    : 'Dovršite i zaključajte obračunski mjesec kako bi izvještaji postali dostupni.';
}

export function countLabel(entries: number): string {
  return `${entries} ${entries === 1 ? 'zapis' : 'zapisa'}`;
}
