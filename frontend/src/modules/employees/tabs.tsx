// The five tabs of the employee card below its header: basic data, pay
// settings, loans, payroll history and change history.
import type { FormEvent, ReactNode } from 'react';
import type {
  AuditEntryView,
  Branch,
  CreateLoanInput,
  Department,
  EmployeeInput,
  EmployeeLoanView,
  PaySettingsInput,
  ReportPreview,
} from '../../types';
import { AuditList, auditItems } from '../../shared/AuditList';
import { DataTable, type Column } from '../../shared/DataTable';
import {
  AmountField,
  BusyButton,
  DateField,
  SelectField,
  TextAreaField,
  TextField,
  type Choice,
} from '../../shared/Fields';
import { ErrorBox } from '../../shared/MessageBoxes';
import { ReportTable, ReportTotals } from '../../shared/ReportTable';
import type { FieldErrors } from '../../shared/validation';
import { kBaseMoney, kBonuses, kSpecialRates, settingsFieldId, transportLabel } from './forms';

const kPayrollTypes: readonly Choice<string>[] = [
  { value: 'SAT', label: 'SAT' },
  { value: 'FIX', label: 'FIX' },
  { value: 'SEZ', label: 'SEZ' },
];

const kTransportModes: readonly Choice<string>[] = [
  { value: 'PER_DAY', label: 'Po danu dolaska' },
  { value: 'FIXED', label: 'Fiksni mjesečni iznos' },
];

function Section({ title, line, children }: { title: string; line?: string; children: ReactNode }) {
  return (
    <section className="form-section">
      <header>
        <h3>{title}</h3>
        {line ? <p>{line}</p> : null}
      </header>
      {children}
    </section>
  );
}

function submitting(action: () => void) {
  return (event: FormEvent): void => {
    event.preventDefault();
    action();
  };
}

export function BasicTab({
  form,
  errors,
  departments,
  branches,
  active,
  saved,
  busy,
  onEdit,
  onSave,
  onDeactivate,
}: {
  form: EmployeeInput;
  errors: FieldErrors;
  departments: readonly Department[];
  branches: readonly Branch[];
  active: boolean;
  saved: boolean;
  busy: boolean;
  onEdit: (id: string, patch: Partial<EmployeeInput>) => void;
  onSave: () => void;
  onDeactivate: () => void;
}) {
  const departmentChoices: Choice<number>[] = [
    { value: 0, label: 'Bez odjela' },
    ...departments.map((d) => ({ value: d.id, label: d.active ? d.name : `${d.name} (neaktivan)` })),
  ];
  const branchChoices: Choice<number>[] = [
    { value: 0, label: 'Bez poslovnice' },
    ...branches.map((b) => ({ value: b.id, label: b.active ? b.name : `${b.name} (neaktivna)` })),
  ];
  const readOnly = !active;
  return (
    <form noValidate className="card-form" onSubmit={submitting(onSave)}>
      <Section title="Identifikacija" line="Interna šifra i osnovni podaci djelatnika.">
        <div className="form-grid form-grid--3">
          <TextField
            id="employee-code"
            label="Šifra *"
            value={form.code}
            maxLength={50}
            disabled={readOnly}
            error={errors['employee-code']}
            onChange={(code) => onEdit('employee-code', { code })}
          />
          <TextField
            id="employee-first-name"
            label="Ime *"
            value={form.firstName}
            maxLength={100}
            disabled={readOnly}
            error={errors['employee-first-name']}
            onChange={(firstName) => onEdit('employee-first-name', { firstName })}
          />
          <TextField
            id="employee-last-name"
            label="Prezime *"
            value={form.lastName}
            maxLength={100}
            disabled={readOnly}
            error={errors['employee-last-name']}
            onChange={(lastName) => onEdit('employee-last-name', { lastName })}
          />
        </div>
      </Section>
      <Section title="Organizacija" line="Odjel i poslovnica mogu ostati prazni.">
        <div className="form-grid form-grid--2">
          <SelectField
            id="employee-department"
            label="Odjel"
            value={form.departmentId}
            choices={departmentChoices}
            disabled={readOnly}
            onChange={(departmentId) => onEdit('employee-department', { departmentId })}
          />
          <SelectField
            id="employee-branch"
            label="Poslovnica"
            value={form.branchId}
            choices={branchChoices}
            disabled={readOnly}
            onChange={(branchId) => onEdit('employee-branch', { branchId })}
          />
        </div>
      </Section>
      <div className="form-actions">
        {readOnly ? <p className="read-only-note">Neaktivni zapis ostaje dostupan samo za pregled.</p> : null}
        {saved && active ? (
          <button type="button" className="link-button link-button--danger" onClick={onDeactivate}>
            Deaktiviraj
          </button>
        ) : null}
        <BusyButton
          busy={busy}
          label="Spremi osnovne podatke"
          busyLabel="Spremanje..."
          disabled={readOnly}
          hint="Ctrl+S"
        />
      </div>
    </form>
  );
}

export function PayTab({
  form,
  errors,
  active,
  isNew,
  busy,
  onEdit,
  onSave,
}: {
  form: PaySettingsInput;
  errors: FieldErrors;
  active: boolean;
  isNew: boolean;
  busy: boolean;
  onEdit: (id: string, patch: Partial<PaySettingsInput>) => void;
  onSave: () => void;
}) {
  const readOnly = !active;
  const amount = (key: keyof PaySettingsInput, label: string, unit: 'KM' | '%') => {
    const id = settingsFieldId(key);
    return (
      <AmountField
        key={key}
        id={id}
        label={label}
        unit={unit}
        value={form[key]}
        disabled={readOnly}
        error={errors[id]}
        onChange={(value) => onEdit(id, { [key]: value })}
      />
    );
  };
  return (
    <form noValidate className="card-form" onSubmit={submitting(onSave)}>
      <Section
        title="Osnovica"
        line="Za obračun određenog mjeseca datum mora biti unutar tog mjeseca ili ranije. Promjena na noviji datum stvara novu vremensku verziju postavki."
      >
        <div className="form-grid form-grid--4">
          <DateField
            id={settingsFieldId('validFrom')}
            label="Vrijedi od *"
            value={form.validFrom}
            disabled={readOnly}
            error={errors[settingsFieldId('validFrom')]}
            onChange={(validFrom) => onEdit(settingsFieldId('validFrom'), { validFrom })}
          />
          <SelectField
            id={settingsFieldId('payrollType')}
            label="Vrsta obračuna *"
            value={form.payrollType}
            choices={kPayrollTypes}
            disabled={readOnly}
            onChange={(payrollType) => onEdit(settingsFieldId('payrollType'), { payrollType })}
          />
          {kBaseMoney.map(({ key, label }) => amount(key, label, 'KM'))}
          <SelectField
            id={settingsFieldId('transportMode')}
            label="Obračun prijevoza"
            value={form.transportMode}
            choices={kTransportModes}
            disabled={readOnly}
            onChange={(transportMode) => onEdit(settingsFieldId('transportMode'), { transportMode })}
          />
          {amount('transport', transportLabel(form.transportMode), 'KM')}
          {amount('mobileAllowance', 'Dopušteni mobitel', 'KM')}
        </div>
      </Section>
      <Section title="Posebne satnice">
        <div className="form-grid form-grid--5">{kSpecialRates.map(({ key, label }) => amount(key, label, 'KM'))}</div>
      </Section>
      <Section title="Bonusi" line="Unos u postotku; najviše dvije decimale.">
        <div className="form-grid form-grid--3">{kBonuses.map(({ key, label }) => amount(key, label, '%'))}</div>
      </Section>
      <div className="form-actions">
        {readOnly ? <p className="read-only-note">Neaktivni zapis ostaje dostupan samo za pregled.</p> : null}
        <BusyButton
          busy={busy}
          label={isNew ? 'Dodaj djelatnika' : 'Spremi postavke plaće'}
          busyLabel="Spremanje..."
          disabled={readOnly}
          hint="Ctrl+S"
        />
      </div>
    </form>
  );
}

export interface LoansState {
  loading: boolean;
  error: string;
  loans: EmployeeLoanView[];
}

const kLoanColumns: readonly Column<EmployeeLoanView>[] = [
  { title: 'Datum', render: (l) => l.issuedOn },
  {
    title: 'Vrsta',
    render: (l) => <span className={l.type === 'OPENING_BALANCE' ? 'tag tag--opening' : 'tag'}>{l.typeLabel}</span>,
  },
  {
    title: 'Kredit / početni dug',
    align: 'right',
    render: (l) => (
      <>
        <strong>{l.principal}</strong>
        {l.note ? <span className="cell-note">{l.note}</span> : null}
      </>
    ),
  },
  { title: 'Planirana rata', align: 'right', render: (l) => l.plannedInstallment },
  { title: 'Vraćeno', align: 'right', render: (l) => l.repaid },
  { title: 'Preostalo', align: 'right', render: (l) => <strong>{l.remaining}</strong> },
  {
    title: 'Status',
    render: (l) => <span className={l.status === 'REPAID' ? 'status status--done' : 'status'}>{l.statusLabel}</span>,
  },
];

export function LoansTab({
  form,
  errors,
  state,
  active,
  busy,
  onEdit,
  onSave,
}: {
  form: CreateLoanInput;
  errors: FieldErrors;
  state: LoansState;
  active: boolean;
  busy: boolean;
  onEdit: (id: string, patch: Partial<CreateLoanInput>) => void;
  onSave: () => void;
}) {
  const opening = form.type === 'OPENING_BALANCE';
  const off = !active;
  const kinds = [
    { value: 'DISBURSEMENT', title: 'Nova isplata', line: 'Iznos se isplaćuje kroz obračun' },
    { value: 'OPENING_BALANCE', title: 'Preneseni kredit', line: 'Početni dug iz stare evidencije' },
  ];
  return (
    <div className="tab-stack">
      <form noValidate className="card-form" onSubmit={submitting(onSave)}>
        <Section
          title="Evidentiraj kredit"
          line={
            opening
              ? 'Unosi se samo dug prenesen iz stare evidencije; ne povećava isplatu obračuna.'
              : 'Nova isplata povećava ukupnu isplatu u obračunu mjeseca odabranog datuma.'
          }
        >
          <div className="choice-cards" role="radiogroup" aria-label="Vrsta kredita">
            {kinds.map((k) => (
              <label key={k.value} className={form.type === k.value ? 'choice-card choice-card--on' : 'choice-card'}>
                <input
                  type="radio"
                  name="loan-type"
                  value={k.value}
                  checked={form.type === k.value}
                  disabled={off}
                  onChange={() => onEdit('loan-type', { type: k.value })}
                />
                <span>
                  <strong>{k.title}</strong>
                  <span>{k.line}</span>
                </span>
              </label>
            ))}
          </div>
          <div className="form-grid form-grid--3">
            <DateField
              id="loan-issued-on"
              label={opening ? 'Stanje na datum *' : 'Datum isplate *'}
              value={form.issuedOn}
              disabled={off}
              error={errors['loan-issued-on']}
              onChange={(issuedOn) => onEdit('loan-issued-on', { issuedOn })}
            />
            <AmountField
              id="loan-principal"
              label={opening ? 'Preostali dug *' : 'Iznos kredita *'}
              unit="KM"
              value={form.principal}
              disabled={off}
              error={errors['loan-principal']}
              onChange={(principal) => onEdit('loan-principal', { principal })}
            />
            <AmountField
              id="loan-installment"
              label="Planirana rata"
              unit="KM"
              value={form.plannedInstallment}
              disabled={off}
              error={errors['loan-installment']}
              onChange={(plannedInstallment) => onEdit('loan-installment', { plannedInstallment })}
            />
          </div>
          <TextAreaField
            id="loan-note"
            label="Napomena"
            rows={2}
            maxLength={500}
            value={form.note}
            disabled={off}
            error={errors['loan-note']}
            onChange={(note) => onEdit('loan-note', { note })}
          />
        </Section>
        <div className="form-actions">
          <BusyButton busy={busy} label="Evidentiraj kredit" busyLabel="Spremanje..." disabled={off} />
        </div>
      </form>
      <section className="form-section">
        <header>
          <h3>Evidencija kredita</h3>
          <p>Saldo se automatski računa iz povrata spremljenih u mjesečnim obračunima.</p>
        </header>
        {state.loading ? (
          <p className="empty-line">Učitavanje kredita…</p>
        ) : state.error ? (
          <ErrorBox text={state.error} />
        ) : (
          <DataTable
            label="Evidencija kredita"
            columns={kLoanColumns}
            rows={state.loans}
            rowKey={(l) => l.id}
            empty="Djelatnik nema evidentiranih kredita."
          />
        )}
      </section>
    </div>
  );
}

export interface HistoryState {
  loading: boolean;
  preview: ReportPreview | null;
  error: string;
}

export function PayrollHistoryTab({ state }: { state: HistoryState }) {
  const preview = state.preview;
  let body;
  if (state.loading) {
    body = <p className="empty-line">Učitavanje obračunske povijesti…</p>;
  } else if (state.error) {
    body = <ErrorBox text={state.error} />;
  } else if (preview === null || preview.rows.length === 0) {
    body = (
      <div className="empty-card">
        <span className="empty-mark" aria-hidden="true">
          O
        </span>
        <strong>Nema zaključenih obračuna</strong>
        <p>Tekući unos radi se u modulu Obračun. Ovdje će se pojaviti nakon zaključavanja mjeseca.</p>
      </div>
    );
  } else {
    body = (
      <>
        <ReportTable
          label="Obračunska povijest djelatnika"
          type={preview.type}
          className="report-table--fit"
          columns={preview.columns}
          rows={[...preview.rows].reverse()}
        />
        <ReportTotals totals={preview.totals} />
      </>
    );
  }
  return (
    <section className="form-section">
      <header className="section-head">
        <div>
          <span className="eyebrow">Zaključani mjeseci</span>
          <h3>Obračunska povijest djelatnika</h3>
          <p>Prikazane vrijednosti dolaze iz nepromjenjivih obračunskih snimki.</p>
        </div>
        {preview && !state.loading && !state.error ? (
          <span className="tag">{`${preview.entryCount} obračuna`}</span>
        ) : null}
      </header>
      {body}
    </section>
  );
}

export function AuditTab({ entries }: { entries: readonly AuditEntryView[] }) {
  return (
    <section className="form-section">
      <header className="section-head">
        <div>
          <span className="eyebrow">Poslovni audit</span>
          <h3>Povijest važnih promjena</h3>
        </div>
        <span className="tag">{`${entries.length} događaja`}</span>
      </header>
      <AuditList items={auditItems(entries)} empty="Još nema audit događaja za ovaj zapis." />
    </section>
  );
}
