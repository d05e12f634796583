// One typed wrapper per bound operation of the program, with the arguments
// in the program's order. Each returns a promise of the decoded result; a
// failure rejects with an Error carrying the program's error text.
import { call } from './bridge';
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

// Application and operators.

export function GetAppInfo(): Promise<AppInfo> {
  return call('GetAppInfo', []);
}

export function GetOperatorSession(): Promise<OperatorSessionView> {
  return call('GetOperatorSession', []);
}

export function CreateOperator(input: CreateOperatorInput): Promise<OperatorSessionView> {
  return call('CreateOperator', [input]);
}

export function UpdateOperator(input: UpdateOperatorInput): Promise<OperatorSessionView> {
  return call('UpdateOperator', [input]);
}

export function ActivateOperator(operatorId: number, pin: string): Promise<OperatorSessionView> {
  return call('ActivateOperator', [operatorId, pin]);
}

export function DeactivateOperator(operatorId: number, pin: string): Promise<OperatorSessionView> {
  return call('DeactivateOperator', [operatorId, pin]);
}

// Employee register, lookups and organization.

export function ListEmployees(search: string, includeInactive: boolean): Promise<EmployeeListItem[]> {
  return call('ListEmployees', [search, includeInactive]);
}

export function GetEmployee(employeeId: number): Promise<EmployeeView> {
  return call('GetEmployee', [employeeId]);
}

export function CreateEmployee(input: CreateEmployeeInput): Promise<EmployeeView> {
  return call('CreateEmployee', [input]);
}

export function UpdateEmployee(input: EmployeeInput): Promise<EmployeeView> {
  return call('UpdateEmployee', [input]);
}

export function SaveEmployeePaySettings(employeeId: number, input: PaySettingsInput): Promise<EmployeeView> {
  return call('SaveEmployeePaySettings', [employeeId, input]);
}

export async function DeactivateEmployee(employeeId: number, reason: string): Promise<void> {
  await call<unknown>('DeactivateEmployee', [employeeId, reason]);
}

export function ListEmployeeAudit(employeeId: number): Promise<AuditEntryView[]> {
  return call('ListEmployeeAudit', [employeeId]);
}

export function ListDepartments(includeInactive: boolean): Promise<Department[]> {
  return call('ListDepartments', [includeInactive]);
}

export function SaveDepartment(input: LookupInput): Promise<Department> {
  return call('SaveDepartment', [input]);
}

export function ListBranches(includeInactive: boolean): Promise<Branch[]> {
  return call('ListBranches', [includeInactive]);
}

export function SaveBranch(input: LookupInput): Promise<Branch> {
  return call('SaveBranch', [input]);
}

export function GetOrganizationSettings(): Promise<OrganizationSettings> {
  return call('GetOrganizationSettings', []);
}

export function SaveOrganizationSettings(input: OrganizationSettingsInput): Promise<OrganizationSettings> {
  return call('SaveOrganizationSettings', [input]);
}

// Loans.

export function ListEmployeeLoans(employeeId: number): Promise<EmployeeLoanView[]> {
  return call('ListEmployeeLoans', [employeeId]);
}

export function CreateEmployeeLoan(employeeId: number, input: CreateLoanInput): Promise<EmployeeLoanView> {
  return call('CreateEmployeeLoan', [employeeId, input]);
}

// Payroll periods.

export function ListPayrollPeriods(): Promise<PayrollPeriodView[]> {
  return call('ListPayrollPeriods', []);
}

export function CreatePayrollPeriod(year: number, month: number): Promise<PayrollPeriodView> {
  return call('CreatePayrollPeriod', [year, month]);
}

export function ValidatePayrollPeriodLock(periodId: number): Promise<PayrollPeriodLockValidationView> {
  return call('ValidatePayrollPeriodLock', [periodId]);
}

// Makes and checks a backup before the lock, so it may run for a while.
export function LockPayrollPeriod(periodId: number, pin: string): Promise<PayrollPeriodLockResult> {
  return trackOperation('Sigurnosna kopija i zaključavanje mjeseca', call('LockPayrollPeriod', [periodId, pin]));
}

export function ReopenPayrollPeriod(periodId: number, reason: string, pin: string): Promise<PayrollPeriodView> {
  return call('ReopenPayrollPeriod', [periodId, reason, pin]);
}

export function GetPayrollPeriodReopenSummary(periodId: number): Promise<PayrollPeriodReopenSummaryView> {
  return call('GetPayrollPeriodReopenSummary', [periodId]);
}

export function ListPayrollPeriodAudit(periodId: number): Promise<AuditEntryView[]> {
  return call('ListPayrollPeriodAudit', [periodId]);
}

// Payroll entries.

export function ListPayrollEmployees(periodId: number): Promise<PayrollEmployeeListItem[]> {
  return call('ListPayrollEmployees', [periodId]);
}

export function ListAvailablePayrollEmployees(periodId: number): Promise<PayrollEmployeeCandidateView[]> {
  return call('ListAvailablePayrollEmployees', [periodId]);
}

export function ListPayrollTransportEntries(periodId: number): Promise<PayrollTransportEntryView[]> {
  return call('ListPayrollTransportEntries', [periodId]);
}

export async function SetPayrollEmployeeIncluded(
  periodId: number,
  employeeId: number,
  included: boolean,
): Promise<void> {
  await call<unknown>('SetPayrollEmployeeIncluded', [periodId, employeeId, included]);
}

export function GetPayrollEntry(periodId: number, employeeId: number): Promise<PayrollEntryView> {
  return call('GetPayrollEntry', [periodId, employeeId]);
}

export function SavePayrollEntry(
  periodId: number,
  employeeId: number,
  input: PayrollEntryInput,
): Promise<PayrollEntryView> {
  return call('SavePayrollEntry', [periodId, employeeId, input]);
}

export function SavePayrollTransportDays(
  periodId: number,
  employeeId: number,
  days: string,
): Promise<PayrollTransportEntryView> {
  return call('SavePayrollTransportDays', [periodId, employeeId, days]);
}

// Reports.

export function PreviewReport(filter: ReportFilterInput): Promise<ReportPreview> {
  return call('PreviewReport', [filter]);
}

export function ExportReportPDF(filter: ReportFilterInput): Promise<ReportExportResult> {
  return call('ExportReportPDF', [filter]);
}

export function ExportReportExcel(filter: ReportFilterInput): Promise<ReportExportResult> {
  return call('ExportReportExcel', [filter]);
}

// Data protection.

export function GetDataProtectionStatus(): Promise<DataProtectionStatus> {
  return call('GetDataProtectionStatus', []);
}

// These three can run for a while; the shell shows them by name meanwhile.

export function CreateManualBackup(): Promise<BackupInfo> {
  return trackOperation('Izrada sigurnosne kopije', call('CreateManualBackup', []));
}

export function ValidateBackupFile(): Promise<BackupInfo> {
  return trackOperation('Provjera sigurnosne kopije', call('ValidateBackupFile', []));
}

export function PrepareDatabaseRestore(reason: string, pin: string): Promise<RestorePlan> {
  return trackOperation('Priprema restorea', call('PrepareDatabaseRestore', [reason, pin]));
}

export async function QuitAfterRestore(): Promise<void> {
  await call<unknown>('QuitAfterRestore', []);
}
