// Records exchanged with the program through the bound operations, by their
// JSON names. Amounts, times and dates travel as texts in their display or
// input forms; ids are integers (0 means "none").

// Application info and operators.

export interface DatabaseStatus {
  ready: boolean;
  message: string;
  schemaVersion: number;
}

export interface AppInfo {
  name: string;
  version: string;
  database: DatabaseStatus;
}

export interface OperatorView {
  id: number;
  displayName: string;
  active: boolean;
  selected: boolean;
}

export interface OperatorSessionView {
  needsOnboarding: boolean;
  suggestedName: string;
  activeOperator: OperatorView | null;
  operators: OperatorView[];
}

export interface CreateOperatorInput {
  displayName: string;
  pin: string;
  pinConfirm: string;
  currentPin: string;
}

export interface UpdateOperatorInput {
  id: number;
  displayName: string;
  newPin: string;
  newPinConfirm: string;
  currentPin: string;
}

// Employee register.

export type PayrollTypeCode = 'SAT' | 'FIX' | 'SEZ';
export type TransportModeCode = 'FIXED' | 'PER_DAY';

export interface EmployeeInput {
  id: number;
  code: string;
  firstName: string;
  lastName: string;
  departmentId: number;
  branchId: number;
  payrollType: string;
}

export interface PaySettingsInput {
  validFrom: string;
  payrollType: string;
  regularRate: string;
  sickRate: string;
  vacationRate: string;
  holidayRate: string;
  workFromHomeRate: string;
  waitingRate: string;
  fixedAmount: string;
  transport: string;
  transportMode: string;
  mobileAllowance: string;
  sundayBonus: string;
  overtimeBonus: string;
  nightBonus: string;
}

export type PaySettingsView = PaySettingsInput;

export interface CreateEmployeeInput {
  employee: EmployeeInput;
  settings: PaySettingsInput;
}

// A saved entry of an open month calculated with pay settings that are no
// longer those in force for the month: it must be saved again.
export interface StaleEntryView {
  periodId: number;
  periodLabel: string;
}

export interface EmployeeView {
  employee: EmployeeInput;
  active: boolean;
  settings: PaySettingsView | null;
  // Filled by SaveEmployeePaySettings only: one item per open month.
  staleEntries: StaleEntryView[];
}

export interface EmployeeListItem {
  id: number;
  code: string;
  fullName: string;
  departmentName: string;
  branchName: string;
  payrollType: string;
  mainCompensation: string;
  active: boolean;
}

export interface AuditEntryView {
  createdAt: string;
  actor: string;
  actorId: number;
  action: string;
  reason: string;
}

export interface LookupInput {
  id: number;
  code: string;
  name: string;
  active: boolean;
}

export type Department = LookupInput;
export type Branch = LookupInput;

export interface OrganizationSettingsInput {
  employerName: string;
  employerAddress: string;
  employerTaxId: string;
  operatorName: string;
}

export type OrganizationSettings = OrganizationSettingsInput;

// Loans.

export interface CreateLoanInput {
  type: string;
  issuedOn: string;
  principal: string;
  plannedInstallment: string;
  note: string;
}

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

export interface PayrollPeriodLockBlockerView {
  code: string;
  employeeId: number;
  employeeCode: string;
  message: string;
}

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

export interface PayrollPeriodReopenSummaryView {
  period: PayrollPeriodView;
  finalizedCount: number;
  totalPayment: string;
  accountPayment: string;
  cashPayment: string;
  operator: string;
}

// Payroll entries.

export interface PayrollEmployeeListItem {
  employeeId: number;
  code: string;
  fullName: string;
  departmentName: string;
  payrollType: string;
  status: string;
  statusLabel: string;
  totalPayment: string;
  supported: boolean;
}

export interface PayrollEmployeeCandidateView {
  employeeId: number;
  code: string;
  fullName: string;
  departmentName: string;
  payrollType: string;
  hasSavedEntry: boolean;
  entryLabel: string;
}

export interface PayrollTransportEntryView {
  employeeId: number;
  employeeCode: string;
  employeeName: string;
  departmentName: string;
  dailyRate: string;
  transportDays: string;
  transportAmount: string;
  status: string;
  statusLabel: string;
  readOnly: boolean;
  // Why the row no longer calculates (its amount is then empty); empty when it does.
  error: string;
}

export interface PayrollLoanRepaymentInput {
  loanId: number;
  amount: string;
}

export interface PayrollEntryInput {
  regularTime: string;
  sundayTime: string;
  overtimeTime: string;
  nightTime: string;
  sickTime: string;
  vacationTime: string;
  holidayTime: string;
  workFromHomeTime: string;
  waitingTime: string;
  transportDays: string;
  mobileBill: string;
  advance: string;
  creditRepayment: string;
  drinks: string;
  otherDeduction: string;
  stimulation: string;
  destimulation: string;
  otherAllowance: string;
  accountPayment: string;
  // Null in the form of a payroll type the calculator does not serve yet.
  loanRepayments: PayrollLoanRepaymentInput[] | null;
  note: string;
  completed: boolean;
}

export interface PayrollRatesView {
  regularRate: string;
  sickRate: string;
  vacationRate: string;
  holidayRate: string;
  workFromHomeRate: string;
  waitingRate: string;
  fixedAmount: string;
  transport: string;
  mobileAllowance: string;
  transportMode: string;
  sundayBonus: string;
  overtimeBonus: string;
  nightBonus: string;
}

export interface PayrollResultView {
  regularAmount: string;
  sundayAmount: string;
  overtimeAmount: string;
  nightAmount: string;
  sickAmount: string;
  vacationAmount: string;
  holidayAmount: string;
  workFromHomeAmount: string;
  waitingAmount: string;
  fixedAmount: string;
  transportAmount: string;
  loanDisbursement: string;
  mobileDeduction: string;
  totalTime: string;
  hoursTotal: string;
  allowancesTotal: string;
  deductionsTotal: string;
  totalPayment: string;
  accountPayment: string;
  cashPayment: string;
}

export interface PayrollLoanView {
  loanId: number;
  type: string;
  typeLabel: string;
  issuedOn: string;
  principal: string;
  plannedInstallment: string;
  remainingBefore: string;
  currentRepayment: string;
  note: string;
}

// What a save of the stored inputs would refuse, beside the field with this
// input key ("accountPayment", "transportDays").
export interface PayrollEntryFieldError {
  field: string;
  message: string;
}

export interface PayrollEntryView {
  periodId: number;
  periodLabel: string;
  periodStatus: string;
  employeeId: number;
  employeeCode: string;
  employeeName: string;
  departmentName: string;
  payrollType: string;
  supported: boolean;
  readOnly: boolean;
  status: string;
  statusLabel: string;
  input: PayrollEntryInput;
  rates: PayrollRatesView;
  result: PayrollResultView;
  // Null when the payroll type is not supported (`supported` false).
  loans: PayrollLoanView[] | null;
  // Open month: the saved entry was calculated with other pay settings than
  // those in force, which the form shows.
  settingsChanged: boolean;
  // Open month: what a save of the stored inputs would refuse; amounts that
  // cannot be calculated are empty texts.
  fieldErrors: PayrollEntryFieldError[];
  formError: string;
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

export interface ReportValueView {
  label: string;
  value: string;
}

export interface ReportPreview {
  type: string;
  title: string;
  subtitle: string;
  columns: string[];
  rows: string[][];
  totals: ReportValueView[];
  note: string;
  entryCount: number;
  locked: boolean;
  pdfFileName: string;
  employerName: string;
  employerAddress: string;
  employerTaxId: string;
  operatorName: string;
  employeeCode: string;
  employeeName: string;
  departmentName: string;
  payrollType: string;
}

export interface ReportExportResult {
  saved: boolean;
  path: string;
}

// Data protection.

export interface BackupInfo {
  fileName: string;
  path: string;
  createdAt: string;
  reason: string;
  schemaVersion: number;
  sizeBytes: number;
  sha256: string;
  valid: boolean;
  managed: boolean;
}

export interface RestorePlan {
  backup: BackupInfo;
  safetyBackup: BackupInfo;
  stagedAt: string;
  reason: string;
}

export interface DataProtectionAuditEntry {
  createdAt: string;
  actor: string;
  actorId: number | null;
  action: string;
  reason: string;
}

export interface DataProtectionStatus {
  environment: string;
  databaseFile: string;
  databasePath: string;
  backupDirectory: string;
  retentionLimit: number;
  databaseValid: boolean;
  schemaVersion: number;
  pendingRestore: boolean;
  managedBackups: BackupInfo[];
  recentAudit: DataProtectionAuditEntry[];
  lastSuccessfulBackupAt: string;
  backupFresh: boolean;
  backupWarning: string;
  backupInProgress: boolean;
}
