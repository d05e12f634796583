// One typed wrapper per bound operation of the program, with the arguments
// in the program's order. Each returns a promise of the decoded result; a
// failure rejects with a ProgramError carrying the program's error text and
// code. The wrappers are checked against the program's own wire module
// (wire.gen.ts, written from the C++ records): a name the program does not
// bind, an operation without a wrapper, or an argument or answer type with a
// key or a type the program's record does not have fails to compile.
import { call } from './bridge';
import type { OperationName, WireOperations } from './wire.gen';
import { trackOperation } from './shell/OperationActivity';
import type {
  AppInfo,
  AuditEntryView,
  BackupInfo,
  Branch,
  CreateEmployeeInput,
  CreateLoanInput,
  CreateOperatorInput,
  DataProtectionStatus,
  Department,
  EmployeeInput,
  EmployeeListItem,
  EmployeeLoanView,
  EmployeeView,
  LookupInput,
  OperatorSessionView,
  OrganizationSettings,
  OrganizationSettingsInput,
  PaySettingsInput,
  PayrollEmployeeCandidateView,
  PayrollEmployeeListItem,
  PayrollEntryInput,
  PayrollEntryView,
  PayrollPeriodLockResult,
  PayrollPeriodLockValidationView,
  PayrollPeriodReopenSummaryView,
  PayrollPeriodView,
  PayrollTransportEntryView,
  ReportExportResult,
  ReportFilterInput,
  ReportPreview,
  RestorePlan,
  UpdateOperatorInput,
} from './types';

function invoke<R, K extends OperationName = OperationName>(name: K, args: WireOperations[K]['args']): Promise<R> {
  return call<R>(name, args);
}

// Application and operators.

export function GetAppInfo(): Promise<AppInfo> {
  return invoke('GetAppInfo', []);
}

export function GetOperatorSession(): Promise<OperatorSessionView> {
  return invoke('GetOperatorSession', []);
}

export function CreateOperator(input: CreateOperatorInput): Promise<OperatorSessionView> {
  return invoke('CreateOperator', [input]);
}

export function UpdateOperator(input: UpdateOperatorInput): Promise<OperatorSessionView> {
  return invoke('UpdateOperator', [input]);
}

export function ActivateOperator(operatorId: number, pin: string): Promise<OperatorSessionView> {
  return invoke('ActivateOperator', [operatorId, pin]);
}

export function DeactivateOperator(operatorId: number, pin: string): Promise<OperatorSessionView> {
  return invoke('DeactivateOperator', [operatorId, pin]);
}

// Employee register, lookups and organization.

export function ListEmployees(search: string, includeInactive: boolean): Promise<EmployeeListItem[]> {
  return invoke('ListEmployees', [search, includeInactive]);
}

export function GetEmployee(employeeId: number): Promise<EmployeeView> {
  return invoke('GetEmployee', [employeeId]);
}

export function CreateEmployee(input: CreateEmployeeInput): Promise<EmployeeView> {
  return invoke('CreateEmployee', [input]);
}

export function UpdateEmployee(input: EmployeeInput): Promise<EmployeeView> {
  return invoke('UpdateEmployee', [input]);
}

export function SaveEmployeePaySettings(employeeId: number, input: PaySettingsInput): Promise<EmployeeView> {
  return invoke('SaveEmployeePaySettings', [employeeId, input]);
}

export async function DeactivateEmployee(employeeId: number, reason: string): Promise<void> {
  await invoke('DeactivateEmployee', [employeeId, reason]);
}

export function ListEmployeeAudit(employeeId: number): Promise<AuditEntryView[]> {
  return invoke('ListEmployeeAudit', [employeeId]);
}

export function ListDepartments(includeInactive: boolean): Promise<Department[]> {
  return invoke('ListDepartments', [includeInactive]);
}

export function SaveDepartment(input: LookupInput): Promise<Department> {
  return invoke('SaveDepartment', [input]);
}

export function ListBranches(includeInactive: boolean): Promise<Branch[]> {
  return invoke('ListBranches', [includeInactive]);
}

export function SaveBranch(input: LookupInput): Promise<Branch> {
  return invoke('SaveBranch', [input]);
}

export function GetOrganizationSettings(): Promise<OrganizationSettings> {
  return invoke('GetOrganizationSettings', []);
}

export function SaveOrganizationSettings(input: OrganizationSettingsInput): Promise<OrganizationSettings> {
  return invoke('SaveOrganizationSettings', [input]);
}

// Loans.

export function ListEmployeeLoans(employeeId: number): Promise<EmployeeLoanView[]> {
  return invoke('ListEmployeeLoans', [employeeId]);
}

export function CreateEmployeeLoan(employeeId: number, input: CreateLoanInput): Promise<EmployeeLoanView> {
  return invoke('CreateEmployeeLoan', [employeeId, input]);
}

// Payroll periods.

export function ListPayrollPeriods(): Promise<PayrollPeriodView[]> {
  return invoke('ListPayrollPeriods', []);
}

export function CreatePayrollPeriod(year: number, month: number): Promise<PayrollPeriodView> {
  return invoke('CreatePayrollPeriod', [year, month]);
}

export function ValidatePayrollPeriodLock(periodId: number): Promise<PayrollPeriodLockValidationView> {
  return invoke('ValidatePayrollPeriodLock', [periodId]);
}

// Makes and checks a backup before the lock, so it may run for a while.
export function LockPayrollPeriod(periodId: number, pin: string): Promise<PayrollPeriodLockResult> {
  return trackOperation('Sigurnosna kopija i zaključavanje mjeseca', invoke('LockPayrollPeriod', [periodId, pin]));
}

export function ReopenPayrollPeriod(periodId: number, reason: string, pin: string): Promise<PayrollPeriodView> {
  return invoke('ReopenPayrollPeriod', [periodId, reason, pin]);
}

export function GetPayrollPeriodReopenSummary(periodId: number): Promise<PayrollPeriodReopenSummaryView> {
  return invoke('GetPayrollPeriodReopenSummary', [periodId]);
}

export function ListPayrollPeriodAudit(periodId: number): Promise<AuditEntryView[]> {
  return invoke('ListPayrollPeriodAudit', [periodId]);
}

// Payroll entries.

export function ListPayrollEmployees(periodId: number): Promise<PayrollEmployeeListItem[]> {
  return invoke('ListPayrollEmployees', [periodId]);
}

export function ListAvailablePayrollEmployees(periodId: number): Promise<PayrollEmployeeCandidateView[]> {
  return invoke('ListAvailablePayrollEmployees', [periodId]);
}

export function ListPayrollTransportEntries(periodId: number): Promise<PayrollTransportEntryView[]> {
  return invoke('ListPayrollTransportEntries', [periodId]);
}

export async function SetPayrollEmployeeIncluded(
  periodId: number,
  employeeId: number,
  included: boolean,
): Promise<void> {
  await invoke('SetPayrollEmployeeIncluded', [periodId, employeeId, included]);
}

export function GetPayrollEntry(periodId: number, employeeId: number): Promise<PayrollEntryView> {
  return invoke('GetPayrollEntry', [periodId, employeeId]);
}

export function SavePayrollEntry(
  periodId: number,
  employeeId: number,
  input: PayrollEntryInput,
): Promise<PayrollEntryView> {
  return invoke('SavePayrollEntry', [periodId, employeeId, input]);
}

export function SavePayrollTransportDays(
  periodId: number,
  employeeId: number,
  days: string,
): Promise<PayrollTransportEntryView> {
  return invoke('SavePayrollTransportDays', [periodId, employeeId, days]);
}

// Reports.

export function PreviewReport(filter: ReportFilterInput): Promise<ReportPreview> {
  return invoke('PreviewReport', [filter]);
}

export function ExportReportPDF(filter: ReportFilterInput): Promise<ReportExportResult> {
  return invoke('ExportReportPDF', [filter]);
}

export function ExportReportExcel(filter: ReportFilterInput): Promise<ReportExportResult> {
  return invoke('ExportReportExcel', [filter]);
}

// Data protection.

export function GetDataProtectionStatus(): Promise<DataProtectionStatus> {
  return invoke('GetDataProtectionStatus', []);
}

// These three can run for a while; the shell shows them by name meanwhile.

export function CreateManualBackup(): Promise<BackupInfo> {
  return trackOperation('Izrada sigurnosne kopije', invoke('CreateManualBackup', []));
}

export function ValidateBackupFile(): Promise<BackupInfo> {
  return trackOperation('Provjera sigurnosne kopije', invoke('ValidateBackupFile', []));
}

export function PrepareDatabaseRestore(reason: string, pin: string): Promise<RestorePlan> {
  return trackOperation('Priprema restorea', invoke('PrepareDatabaseRestore', [reason, pin]));
}

export async function QuitAfterRestore(): Promise<void> {
  await invoke('QuitAfterRestore', []);
}

// The compile-time proof that the wrappers above are the program's operations.

// True when the page's type P is the program's type W, or narrows it (a union
// of literal texts for a text), with exactly W's keys at every depth.
type Fits<P, W> = unknown extends W
  ? true
  : [P] extends [W]
    ? [W] extends [null]
      ? true
      : null extends W
        ? Fits<NonNullable<P>, NonNullable<W>>
        : [W] extends [readonly (infer WItem)[]]
          ? [P] extends [readonly (infer PItem)[]]
            ? Fits<PItem, WItem>
            : false
          : [W] extends [object]
            ? [Exclude<keyof P, keyof W>, Exclude<keyof W, keyof P>] extends [never, never]
              ? AllTrue<{ [Key in keyof W]: Key extends keyof P ? Fits<P[Key], W[Key]> : false }[keyof W]>
              : false
            : true
    : false;

type AllTrue<B> = [B] extends [true] ? true : false;

type ArgumentsFit<P extends readonly unknown[], W extends readonly unknown[]> = [P['length'], W['length']] extends [
  W['length'],
  P['length'],
]
  ? AllTrue<{ [I in keyof W]: I extends keyof P ? Fits<P[I], W[I]> : false }[number]>
  : false;

type Wrappers = typeof import('./api');

// A wrapper that answers nothing (Promise<void>) stands for an answer of null.
type AnswerFits<P, W> = [P] extends [void] ? ([W] extends [null] ? true : false) : Fits<P, W>;

type WrapperFits<K extends OperationName> = K extends keyof Wrappers
  ? Wrappers[K] extends (...args: infer A) => Promise<infer R>
    ? AllTrue<ArgumentsFit<A, WireOperations[K]['args']> | AnswerFits<R, WireOperations[K]['result']>>
    : false
  : false;

type Proven<T extends true> = T;

// The operations of the program without a wrapper here, or whose wrapper's
// types have drifted from the program's: the compile error below names them.
type Drifted = { [K in OperationName]: WrapperFits<K> extends true ? never : K }[OperationName];
export type WrappersProven = Proven<[Drifted] extends [never] ? true : Drifted>;
