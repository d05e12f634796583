// The report workspace: the user picks a report type and its month,
// department or employee, previews the report and saves it as PDF (and the
// monthly overview as Excel). The preview is never refreshed by itself; any
// change of the parameters removes it.
import { useEffect, useMemo, useRef, useState } from 'react';
import {
  ExportReportExcel,
  ExportReportPDF,
  ListDepartments,
  ListEmployees,
  ListPayrollPeriods,
  PreviewReport,
} from '../../api';
import type { Department, EmployeeListItem, PayrollPeriodView, ReportPreview, ReportTypeCode } from '../../types';
import { BusyButton, SelectField, type Choice } from '../../shared/Fields';
import { MessageBoxes } from '../../shared/MessageBoxes';
import { useLive } from '../../shared/useAction';
import { ReportTable, ReportTotals } from '../../shared/ReportTable';
import {
  countLabel,
  emptyStateText,
  employeeHint,
  kAllLockedMonths,
  kExcelIncomplete,
  kPdfIncomplete,
  kReportTypes,
  offeredPeriods,
  periodForType,
  periodHint,
  periodOptionLabel,
  reportNeeds,
  reportRequest,
  requestComplete,
} from './params';
import './reports.css';

// This screen shows the program's error text as it came.
function receivedText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

const kTypeChoices: readonly Choice<ReportTypeCode>[] = kReportTypes.map((t) => ({ value: t.value, label: t.label }));

export function ReportsScreen() {
  const [periods, setPeriods] = useState<PayrollPeriodView[]>([]);
  const [departments, setDepartments] = useState<Department[]>([]);
  const [employees, setEmployees] = useState<EmployeeListItem[]>([]);
  const [type, setType] = useState<ReportTypeCode>('MONTHLY_OVERVIEW');
  const [periodId, setPeriodId] = useState(0);
  const [departmentId, setDepartmentId] = useState(0);
  const [employeeId, setEmployeeId] = useState(0);
  const [preview, setPreview] = useState<ReportPreview | null>(null);
  // Which answer the preview is: a new one starts scrolled to the top.
  const [previewKey, setPreviewKey] = useState(0);
  const [loading, setLoading] = useState(true);
  const [pdfBusy, setPdfBusy] = useState(false);
  const [excelBusy, setExcelBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');

  const live = useLive();
  // The type as last chosen, for the months that arrive after a change.
  const typeNow = useRef(type);
  // Bumped by every change of the parameters: a preview answer that arrives
  // afterwards belongs to parameters no longer shown and is dropped.
  const selection = useRef(0);
  useEffect(() => {
    live(Promise.all([ListPayrollPeriods(), ListDepartments(false), ListEmployees('', true)]))
      .then(([p, d, e]) => {
        setPeriods(p);
        setDepartments(d);
        setEmployees(e);
        setPeriodId(periodForType(typeNow.current, 0, p));
        setDepartmentId(d[0]?.id ?? 0);
        setEmployeeId(e[0]?.id ?? 0);
      })
      .catch((failure: unknown) => setError(receivedText(failure)))
      .finally(() => setLoading(false));
  }, [live]);

  const chosen = { type, periodId, departmentId, employeeId };
  const request = reportRequest(chosen);
  const complete = requestComplete(chosen);
  const needs = reportNeeds(type);
  const offered = useMemo(() => offeredPeriods(type, periods), [type, periods]);
  const selectedPeriod = periods.find((p) => p.id === periodId) ?? null;
  const periodOpen = selectedPeriod?.status === 'OPEN';
  const description = kReportTypes.find((t) => t.value === type)?.description ?? '';

  const periodChoices: Choice<number>[] = offered.map((p) => ({ value: p.id, label: periodOptionLabel(p) }));
  if (type === 'EMPLOYEE_CARD') periodChoices.unshift({ value: 0, label: kAllLockedMonths });

  const clearShown = (): void => {
    selection.current++;
    setPreview(null);
    setError('');
    setSuccess('');
  };
  const changeType = (next: ReportTypeCode): void => {
    clearShown();
    typeNow.current = next;
    setType(next);
    setPeriodId(periodForType(next, periodId, periods));
  };
  const changeId = (set: (id: number) => void, id: number): void => {
    clearShown();
    set(id);
  };

  const showPreview = (): void => {
    if (loading || !complete) return;
    setError('');
    setSuccess('');
    setLoading(true);
    const asked = ++selection.current;
    live(PreviewReport(request))
      .then(
        (answer) => {
          if (asked !== selection.current) return;
          setPreview(answer);
          setPreviewKey(asked);
        },
        (failure: unknown) => {
          if (asked !== selection.current) return;
          setPreview(null);
          setError(receivedText(failure));
        },
      )
      .finally(() => setLoading(false));
  };

  const exportFile = (
    incomplete: boolean,
    incompleteText: string,
    run: typeof ExportReportPDF,
    setBusy: (busy: boolean) => void,
    savedText: string,
  ): void => {
    setError('');
    setSuccess('');
    if (incomplete) {
      setError(incompleteText);
      return;
    }
    setBusy(true);
    live(run(request))
      .then(
        (result) => {
          // A cancelled save dialog is not news.
          if (result.saved) setSuccess(savedText + result.path);
        },
        (failure: unknown) => setError(receivedText(failure)),
      )
      .finally(() => setBusy(false));
  };
  const savePdf = (): void =>
    exportFile(!complete, kPdfIncomplete, ExportReportPDF, setPdfBusy, 'PDF je spremljen i evidentiran: ');
  const saveExcel = (): void =>
    exportFile(
      type !== 'MONTHLY_OVERVIEW' || !complete,
      kExcelIncomplete,
      ExportReportExcel,
      setExcelBusy,
      'Excel pregled je spremljen i evidentiran: ',
    );

  let content = null;
  if (!loading && offered.length === 0) {
    content = (
      <div className="empty-card report-state">
        <span className="empty-mark" aria-hidden="true">
          PDF
        </span>
        <strong>Nema dostupnih obračunskih mjeseci</strong>
        <p>{emptyStateText(type)}</p>
      </div>
    );
  } else if (preview) {
    content = <PreviewPanel key={previewKey} preview={preview} />;
  } else if (!loading) {
    content = (
      <div className="empty-card report-state">
        <span className="empty-mark" aria-hidden="true">
          01
        </span>
        <strong>Odaberite parametre izvještaja</strong>
        <p>Kliknite „Prikaži pregled” prije spremanja ili ispisa dokumenta.</p>
      </div>
    );
  }

  return (
    <section className="module-screen reports" aria-label="Izvještaji">
      <div className="reports-scroll">
        <div className="page-heading reports-heading">
          <div>
            <span className="eyebrow">Kontrola i arhiva obračuna</span>
            <h2>Izvještaji i PDF dokumenti</h2>
            <p>
              Otvoreni mjesec možete kontrolirati i izvesti kao kontrolni PDF ili Excel; zaključani mjesec ostaje
              službeni snapshot.
            </p>
          </div>
          <span className={`badge${periodOpen ? ' badge--control' : ' badge--snapshot'}`}>
            {periodOpen ? 'Kontrolni pregled' : 'Povijesni snapshot'}
          </span>
        </div>

        <section className="panel report-params" aria-label="Parametri izvještaja">
          <div className="report-fields">
            <SelectField
              id="report-type"
              label="Vrsta izvještaja"
              value={type}
              choices={kTypeChoices}
              onChange={changeType}
              hint={description}
            />
            <SelectField
              id="report-period"
              label="Obračunski mjesec"
              value={periodId}
              choices={periodChoices}
              onChange={(id) => changeId(setPeriodId, id)}
              disabled={type === 'EMPLOYEE_CARD'}
              hint={periodHint(type)}
            />
            {needs.department ? (
              <SelectField
                id="report-department"
                label="Odjel"
                value={departmentId}
                choices={departments.map((d) => ({ value: d.id, label: `${d.code} · ${d.name}` }))}
                onChange={(id) => changeId(setDepartmentId, id)}
                hint="Obuhvaća dovršene obračune odabranog odjela."
              />
            ) : null}
            {needs.employee ? (
              <SelectField
                id="report-employee"
                label="Djelatnik"
                value={employeeId}
                choices={employees.map((e) => ({ value: e.id, label: `${e.code} · ${e.fullName}` }))}
                onChange={(id) => changeId(setEmployeeId, id)}
                hint={employeeHint(type)}
              />
            ) : null}
          </div>
          <div className="report-actions">
            <BusyButton
              type="button"
              busy={loading}
              label="Prikaži pregled"
              busyLabel="Učitavanje…"
              disabled={!complete}
              onClick={showPreview}
            />
            <BusyButton
              type="button"
              kind="plain"
              busy={pdfBusy}
              label="Spremi PDF"
              busyLabel="Izrada PDF-a…"
              onClick={savePdf}
              title={periodOpen ? 'Izvoz kontrolnog PDF-a otvorenog mjeseca.' : undefined}
            />
            {type === 'MONTHLY_OVERVIEW' ? (
              <BusyButton
                type="button"
                kind="plain"
                busy={excelBusy}
                label="Spremi Excel"
                busyLabel="Izrada Excela…"
                onClick={saveExcel}
              />
            ) : null}
          </div>
        </section>

        <MessageBoxes error={error} success={success} />

        {content}
      </div>
    </section>
  );
}

function PreviewPanel({ preview }: { preview: ReportPreview }) {
  // The monthly overview closes with its total row; it stays in sight under
  // the rows instead of scrolling away with them.
  const overview = preview.type === 'MONTHLY_OVERVIEW';
  const last = preview.rows[preview.rows.length - 1];
  const totalRow = overview && last?.[0] === 'UKUPNO' ? last : null;
  const rows = useMemo(() => (totalRow ? preview.rows.slice(0, -1) : preview.rows), [preview.rows, totalRow]);

  return (
    <section className="panel report-preview" aria-label="Pregled izvještaja">
      {preview.locked ? null : (
        <div className="report-control" role="note">
          <strong>Kontrolni pregled otvorenog mjeseca</strong>
          <p>
            Prikazani su trenutačno dovršeni obračuni. Iznosi se mogu promijeniti do zaključavanja; PDF i Excel bit će
            označeni kao kontrolni izvoz.
          </p>
        </div>
      )}
      <header className="report-head">
        <div>
          <span className="eyebrow">Pregled dokumenta</span>
          <h3>{preview.title}</h3>
          <p>{preview.subtitle}</p>
        </div>
        <span className="badge">{countLabel(preview.entryCount)}</span>
      </header>
      <ReportTable
        label={preview.title}
        type={preview.type}
        columns={preview.columns}
        rows={rows}
        totalRow={totalRow}
        className={overview ? 'report-table--wide' : undefined}
        fill
      />
      <footer className="report-foot">
        {preview.note ? (
          <div className="report-note">
            <span className="eyebrow">Napomena obračuna</span>
            <p>{preview.note}</p>
          </div>
        ) : null}
        <ReportTotals totals={preview.totals} label="Zbirni iznosi" />
      </footer>
    </section>
  );
}
