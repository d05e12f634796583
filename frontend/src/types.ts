// Records exchanged with the program through the bound operations, by their
// JSON names. Amounts, times and dates travel as texts in their display or
// input forms; ids are integers (0 means "none").

// The records whose page form is exactly the program's are its generated
// types; those below narrow a program field (a code's known values).
export type {
  AppInfo,
  AuditEntryView,
  BackupInfo,
  CreateEmployeeInput,
  CreateLoanInput,
  CreateOperatorInput,
  DataProtectionAuditEntry,
  DataProtectionStatus,
  DatabaseStatus,
  EmployeeInput,
  EmployeeListItem,
  LookupInput,
  OperatorSessionView,
  OperatorView,
  OrganizationSettingsInput,
  PaySettingsInput,
  PayrollEmployeeCandidateView,
  PayrollEmployeeListItem,
  PayrollEntryFieldError,
  PayrollEntryInput,
  PayrollEntryView,
  PayrollLoanRepaymentInput,
  PayrollLoanView,
  PayrollPeriodReopenSummaryView,
  PayrollRatesView,
  PayrollResultView,
  PayrollTransportEntryView,
  ReportExportResult,
  ReportPreview,
  ReportValueView,
  RestorePlan,
  StaleEntryView,
  UpdateOperatorInput,
} from './wire.gen';
import type {
  PayrollPeriodLockBlocker,
  EmployeeInput,
  LookupInput,
  OrganizationSettingsInput,
  PaySettingsInput,
  StaleEntryView,
} from './wire.gen';

// Employee register.

export type PaySettingsView = PaySettingsInput;

export interface EmployeeView {
  employee: EmployeeInput;
  active: boolean;
  settings: PaySettingsView | null;
  // Filled by SaveEmployeePaySettings only: one item per open month.
  staleEntries: StaleEntryView[];
}

export type Department = LookupInput;
export type Branch = LookupInput;

export type OrganizationSettings = OrganizationSettingsInput;

// Loans.

export interface EmployeeLoanView {
  id: number;
  type: string;
  typeLabel: string;
  issuedOn: string;
  principal: string;
  plannedInstallment: string;
  repaid: string;
  remaining: string;
  status: 'ACTIVE' | 'REPAID';
  statusLabel: string;
  note: string;
}

// Payroll periods.

export interface PayrollPeriodView {
  id: number;
  year: number;
  month: number;
  label: string;
  status: 'OPEN' | 'LOCKED';
  statusLabel: string;
  createdAt: string;
  lockedAt: string;
  lockedBy: string;
  lockedByOperatorId: number;
  updatedAt: string;
  lastReopenReason: string;
}

export type PayrollPeriodLockBlockerView = PayrollPeriodLockBlocker;

export interface PayrollPeriodLockValidationView {
  ready: boolean;
  blockers: PayrollPeriodLockBlockerView[];
}

export interface PayrollPeriodLockResult {
  locked: boolean;
  period: PayrollPeriodView;
  blockers: PayrollPeriodLockBlockerView[];
  backupCreated: boolean;
  backupFileName: string;
}

// Reports.

export type ReportTypeCode =
  'PAYSLIP' | 'PAYSLIP_BATCH' | 'CASH_ORDER' | 'EMPLOYEE_CARD' | 'MONTHLY_OVERVIEW' | 'DEPARTMENT_OVERVIEW';

export interface ReportFilterInput {
  type: ReportTypeCode | string;
  periodId: number;
  departmentId: number;
  employeeId: number;
}
