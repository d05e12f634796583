// The month's entry workspace: the roster on the left, the chosen employee's
// entry form with the calculated result on the right. Keyboard first: Enter
// moves to the next field, PageDown/PageUp to the next/previous employee,
// Ctrl+S saves a draft, and Enter in "Na račun" saves the entry as completed
// and moves on to the next employee.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import {
  GetPayrollEntry,
  ListAvailablePayrollEmployees,
  ListPayrollEmployees,
  ListPayrollTransportEntries,
  SavePayrollEntry,
  SetPayrollEmployeeIncluded,
} from '../../api';
import type {
  PayrollEmployeeCandidateView,
  PayrollEmployeeListItem,
  PayrollEntryInput,
  PayrollEntryView,
  PayrollPeriodView,
  PayrollTransportEntryView,
} from '../../types';
import { Dialog } from '../../shared/Dialog';
import { BusyButton } from '../../shared/Fields';
import { useKeys } from '../../shared/keys';
import { MessageBoxes, useMessages } from '../../shared/MessageBoxes';
import { selectOnFocus } from '../../shared/selectOnFocus';
import { VirtualList } from '../../shared/VirtualList';
import { guardNavigation, useUnsavedForm } from '../../shell/store';
import { TransportGrid } from './TransportGrid';
import {
  countStatus,
  entryFieldErrors,
  filterRoster,
  pickEmployee,
  shownAmount,
  stepEmployee,
  transportEstimate,
  withoutEdited,
  type EntryFieldErrors,
} from './entry';

const kRowHeight = 58;
const kUnsavedKey = 'payroll-entry';

interface EntryWorkspaceProps {
  period: PayrollPeriodView;
  onBack: () => void;
}

export function EntryWorkspace({ period, onBack }: EntryWorkspaceProps) {
  const [roster, setRoster] = useState<PayrollEmployeeListItem[]>([]);
  const [search, setSearch] = useState('');
  const [selectedId, setSelectedId] = useState(0);
  const [view, setView] = useState<PayrollEntryView | null>(null);
  const [loaded, setLoaded] = useState<PayrollEntryInput | null>(null);
  const [edited, setEdited] = useState<PayrollEntryInput | null>(null);
  // What a save of the stored inputs would refuse, until the field is edited.
  const [fieldErrors, setFieldErrors] = useState<EntryFieldErrors>({});
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [candidates, setCandidates] = useState<PayrollEmployeeCandidateView[] | null>(null);
  const [leaving, setLeaving] = useState<PayrollEmployeeListItem | null>(null);
  const [grid, setGrid] = useState<PayrollTransportEntryView[] | null>(null);
  const messages = useMessages();
  const editable = period.status !== 'LOCKED';
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const readOnly = view === null || view.readOnly || !view.supported;
  useUnsavedForm({
    key: kUnsavedKey,
    label: view ? `Obračun: ${view.employeeName}` : 'Obračun po djelatniku',
    focusTarget: '#entry-regularTime',
    saved: readOnly ? null : loaded,
    current: readOnly ? null : edited,
    discard: () => {
      setEdited(loaded);
      setFieldErrors(entryFieldErrors(view));
    },
  });

  // Each entry answer is kept only if its employee is still the chosen one.
  const entryFor = useRef(0);
  const loadEntry = useCallback(
    (employeeId: number): Promise<void> => {
      entryFor.current = employeeId;
      if (employeeId === 0) {
        setView(null);
        setLoaded(null);
        setEdited(null);
        setFieldErrors({});
        return Promise.resolve();
      }
      return GetPayrollEntry(period.id, employeeId).then(
        (next) => {
          if (!alive.current || entryFor.current !== employeeId) return;
          setView(next);
          setLoaded(next.input);
          setEdited(next.input);
          setFieldErrors(entryFieldErrors(next));
        },
        (failure: unknown) => {
          if (!alive.current || entryFor.current !== employeeId) return;
          setView(null);
          setLoaded(null);
          setEdited(null);
          setFieldErrors({});
          messages.fail(failure);
        },
      );
    },
    [period.id, messages.fail],
  );

  const loadRoster = useCallback(
    (preferred: number): Promise<void> => {
      setLoading(true);
      messages.clearError();
      return ListPayrollEmployees(period.id)
        .then((rows) => {
          if (!alive.current) return undefined;
          setRoster(rows);
          const id = pickEmployee(rows, preferred);
          setSelectedId(id);
          return loadEntry(id);
        })
        .catch((failure: unknown) => {
          if (alive.current) messages.fail(failure);
        })
        .finally(() => alive.current && setLoading(false));
    },
    [period.id, loadEntry, messages.clearError, messages.fail],
  );

  useEffect(() => {
    void loadRoster(0);
    // Loads once when the workspace opens.
  }, []);

  const shown = useMemo(() => filterRoster(roster, search), [roster, search]);
  const completed = countStatus(roster, 'COMPLETED');
  const drafts = countStatus(roster, 'DRAFT');

  // Latest values for the key table and the stable callbacks below.
  const state = useRef({ busy, selectedId, roster, view, edited, readOnly });
  state.current = { busy, selectedId, roster, view, edited, readOnly };

  // Set when the next entry shown should take the focus in its first field,
  // once it is on screen. The field element is reused between employees, so
  // when it has the focus already its new text is selected here.
  const focusOnShow = useRef(false);
  useEffect(() => {
    if (!focusOnShow.current || !view) return;
    focusOnShow.current = false;
    const field = document.getElementById('entry-regularTime');
    if (field instanceof HTMLInputElement && !field.disabled) {
      // The next employee's form starts at its top, with the person's name
      // in view above the first field.
      const pane = field.closest('.entry-pane');
      if (pane) pane.scrollTop = 0;
      // A field that gains the focus selects its text itself, a turn later.
      const already = document.activeElement === field;
      field.focus({ preventScroll: true });
      if (already) field.select();
    }
  }, [view]);

  // `success` is shown again once the next entry is loaded.
  const select = useCallback(
    (employeeId: number, focus = false, success = ''): void => {
      const s = state.current;
      if (s.busy || employeeId === 0 || employeeId === s.selectedId) return;
      guardNavigation(() => {
        setSelectedId(employeeId);
        messages.clear();
        focusOnShow.current = focus;
        void loadEntry(employeeId).then(() => {
          if (success && alive.current) messages.succeed(success);
        });
      });
    },
    [loadEntry, messages.clear, messages.succeed],
  );

  const step = useCallback(
    (direction: 1 | -1, focus = false): void => {
      const s = state.current;
      select(stepEmployee(s.roster, s.selectedId, direction), focus);
    },
    [select],
  );

  const save = useCallback(
    (done: boolean, moveOn = false): void => {
      const s = state.current;
      if (!s.view || !s.edited || s.busy || s.readOnly) return;
      const employeeId = s.view.employeeId;
      messages.clear();
      setBusy(true);
      SavePayrollEntry(period.id, employeeId, { ...s.edited, completed: done })
        .then(
          (next) => {
            if (!alive.current) return;
            setView(next);
            setLoaded(next.input);
            setEdited(next.input);
            setFieldErrors(entryFieldErrors(next));
            const saved = done ? 'Obračun je spremljen i označen kao dovršen.' : 'Skica obračuna je spremljena.';
            messages.succeed(saved);
            ListPayrollEmployees(period.id).then(
              (rows) => {
                if (!alive.current) return;
                setRoster(rows);
                if (!moveOn) return;
                const nextId = stepEmployee(rows, employeeId, 1);
                if (nextId !== employeeId) {
                  // The save is over; the render that says so may not have
                  // happened yet, and select() reads these.
                  state.current = { ...state.current, busy: false, roster: rows };
                  // The next form says what happened to the one left behind.
                  select(nextId, true, saved);
                }
              },
              (failure: unknown) => alive.current && messages.fail(failure),
            );
          },
          (failure: unknown) => alive.current && messages.fail(failure),
        )
        .finally(() => alive.current && setBusy(false));
    },
    [period.id, messages.clear, messages.succeed, messages.fail, select],
  );

  useKeys([
    { keys: 'Mod+S', action: () => save(false) },
    { keys: 'PageDown', action: () => step(1, true) },
    { keys: 'PageUp', action: () => step(-1, true) },
  ]);

  const back = (): void => {
    guardNavigation(onBack);
  };

  // The transport-days grid.
  const openGrid = (): void => {
    if (busy) return;
    guardNavigation(() => {
      messages.clear();
      setBusy(true);
      ListPayrollTransportEntries(period.id)
        .then(
          (rows) => alive.current && setGrid(rows),
          (failure: unknown) => alive.current && messages.fail(failure),
        )
        .finally(() => alive.current && setBusy(false));
    });
  };
  const gridSaved = (count: number): void => {
    setGrid(null);
    const text = count === 1 ? 'Spremljen je prijevoz za jednog djelatnika.' : `Spremljen je prijevoz za ${count} djelatnika.`;
    void loadRoster(selectedId).then(() => alive.current && messages.succeed(text));
  };

  // Adding an employee back and leaving one out of the month.
  const startAdd = (): void => {
    if (busy) return;
    guardNavigation(() => {
      messages.clear();
      setBusy(true);
      ListAvailablePayrollEmployees(period.id)
        .then(
          (rows) => alive.current && setCandidates(rows),
          (failure: unknown) => alive.current && messages.fail(failure),
        )
        .finally(() => alive.current && setBusy(false));
    });
  };
  const add = (candidate: PayrollEmployeeCandidateView): void => {
    if (busy) return;
    setBusy(true);
    SetPayrollEmployeeIncluded(period.id, candidate.employeeId, true)
      .then(
        () => {
          if (!alive.current) return;
          setCandidates(null);
          void loadRoster(candidate.employeeId).then(
            () => alive.current && messages.succeed(`${candidate.fullName} je dodan u obračun za ${period.label}.`),
          );
        },
        (failure: unknown) => {
          if (!alive.current) return;
          setCandidates(null);
          messages.fail(failure);
        },
      )
      .finally(() => alive.current && setBusy(false));
  };
  const startLeave = useCallback(
    (row: PayrollEmployeeListItem): void => {
      if (state.current.busy) return;
      guardNavigation(() => {
        messages.clear();
        setLeaving(row);
      });
    },
    [messages.clear],
  );
  const leave = (): void => {
    if (!leaving || busy) return;
    const row = leaving;
    setBusy(true);
    SetPayrollEmployeeIncluded(period.id, row.employeeId, false)
      .then(
        () => {
          if (!alive.current) return;
          setLeaving(null);
          const preferred = selectedId === row.employeeId ? 0 : selectedId;
          void loadRoster(preferred).then(
            () => alive.current && messages.succeed(`${row.fullName} je označen da nije radio u mjesecu ${period.label}.`),
          );
        },
        (failure: unknown) => {
          if (!alive.current) return;
          setLeaving(null);
          messages.fail(failure);
        },
      )
      .finally(() => alive.current && setBusy(false));
  };

  return (
    <section className="module-screen entry-workspace" aria-label="Obračun po djelatniku">
      <div className="list-pane">
        <header className="pane-head entry-head">
          <button type="button" className="button button--small" aria-label="Povratak na periode" onClick={back}>
            ←
          </button>
          <div>
            <span className="eyebrow">Obračun po djelatniku</span>
            <h2>{period.label}</h2>
          </div>
        </header>
        <div className="entry-grid-row">
          <button type="button" className="button button--small" disabled={busy} onClick={openGrid}>
            Prijevoz · brzi unos
          </button>
        </div>
        <div className="entry-progress">
          <span>{`${completed} dovršeno`}</span>
          <span>{`${drafts} u tijeku`}</span>
          <span className={`status${period.status === 'LOCKED' ? ' status--done' : ''}`}>{period.statusLabel}</span>
        </div>
        {editable ? (
          <div className="entry-toolbar">
            <strong>Popis za mjesec</strong>
            <span>{`${roster.length} uključenih`}</span>
            <button type="button" className="button button--small" disabled={busy} onClick={startAdd}>
              + Dodaj
            </button>
          </div>
        ) : null}
        <div className="list-filters">
          <input
            type="search"
            className="search-input"
            aria-label="Pretraži djelatnike"
            placeholder="Pretraži šifru ili ime..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        {loading && roster.length === 0 ? (
          <p className="empty-line">Učitavanje djelatnika...</p>
        ) : (
          <RosterList rows={shown} selectedId={selectedId} onChoose={(r) => select(r.employeeId)} onLeave={editable ? startLeave : null} />
        )}
        <footer className="list-count">{`${roster.length} djelatnika · ${completed} dovršeno`}</footer>
      </div>

      <div className="card-pane entry-pane">
        <div className="entry-messages">
          <MessageBoxes error={messages.error} success={messages.success} />
        </div>
        {!view || !edited ? (
          <div className="empty-card empty-card--page">
            <span className="empty-mark" aria-hidden="true">
              O
            </span>
            <strong>Odaberite djelatnika</strong>
            <p>Odaberite djelatnika s lijeve strane za mjesečni unos.</p>
          </div>
        ) : (
          <EntryForm
            view={view}
            input={edited}
            errors={fieldErrors}
            busy={busy}
            onChange={(patch) => {
              messages.clearError();
              setEdited((e) => (e ? { ...e, ...patch } : e));
              setFieldErrors((f) => withoutEdited(f, patch));
            }}
            onSave={save}
            onStep={step}
          />
        )}
      </div>

      {grid ? <TransportGrid period={period} initialRows={grid} onSaved={gridSaved} onClose={() => setGrid(null)} onBusy={setBusy} /> : null}

      {candidates ? (
        <Dialog className="period-dialog" labelledBy="entry-add-title" onCancel={() => !busy && setCandidates(null)}>
          <span className="eyebrow">Mjesečni popis</span>
          <h2 id="entry-add-title">{`Dodaj djelatnika · ${period.label}`}</h2>
          <p className="dialog-text">Prikazani su aktivni djelatnici koji su označeni da nisu radili ovaj mjesec.</p>
          {candidates.length === 0 ? (
            <p className="empty-line">Svi aktivni djelatnici već su uključeni u ovaj mjesec.</p>
          ) : (
            <ul className="candidate-list">
              {candidates.map((c) => (
                <li key={c.employeeId}>
                  <button type="button" className={`candidate${c.hasSavedEntry ? ' candidate--saved' : ''}`} disabled={busy} onClick={() => add(c)}>
                    <span className="employee-code">{c.code}</span>
                    <span className="employee-name">
                      <strong>{c.fullName}</strong>
                      <span>{`${c.departmentName || 'Bez odjela'} · ${c.payrollType}`}</span>
                    </span>
                    <span className="entry-status">{c.entryLabel}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div className="dialog-actions">
            <button type="button" className="button" disabled={busy} onClick={() => setCandidates(null)}>
              Zatvori
            </button>
          </div>
        </Dialog>
      ) : null}

      {leaving ? (
        <Dialog className="period-dialog" labelledBy="entry-leave-title" onCancel={() => !busy && setLeaving(null)}>
          <span className="eyebrow">Mjesečni popis</span>
          <h2 id="entry-leave-title">{`Nije radio: ${leaving.fullName}`}</h2>
          <p className="dialog-text">
            Djelatnik će biti uklonjen samo iz obračuna za <strong>{period.label}</strong>. Njegova kartica i ostali mjeseci ostaju nepromijenjeni.
          </p>
          {leaving.status === 'DRAFT' || leaving.status === 'COMPLETED' ? (
            <p className="dialog-text">Spremljeni obračun neće biti obrisan. Neće ući u zaključavanje ni izvještaje, a vratit će se ako djelatnika ponovno dodate.</p>
          ) : null}
          <div className="dialog-actions">
            <button type="button" className="button" disabled={busy} onClick={() => setLeaving(null)}>
              Odustani
            </button>
            <BusyButton busy={busy} type="button" kind="danger" label="Nije radio ovaj mjesec" busyLabel="Spremanje..." onClick={leave} />
          </div>
        </Dialog>
      ) : null}
    </section>
  );
}

const RosterList = memo(function RosterList({
  rows,
  selectedId,
  onChoose,
  onLeave,
}: {
  rows: PayrollEmployeeListItem[];
  selectedId: number;
  onChoose: (row: PayrollEmployeeListItem) => void;
  onLeave: ((row: PayrollEmployeeListItem) => void) | null; // none in a locked month
}) {
  return (
    <VirtualList
      label="Popis djelatnika u mjesecu"
      className="employee-list"
      rows={rows}
      rowHeight={kRowHeight}
      rowKey={(r) => r.employeeId}
      selectedKey={selectedId}
      onChoose={onChoose}
      empty="Nema djelatnika za odabrani filter."
      renderRow={(r) => (
        <>
          <span className="employee-code">{r.code}</span>
          <span className="employee-name">
            <strong>{r.fullName}</strong>
            <span>
              <span className="roster-code">{`${r.code} · `}</span>
              {`${r.departmentName || 'Bez odjela'} · `}
              <span className={`type-badge type-badge--${r.payrollType.toLowerCase()}`}>{r.payrollType}</span>
            </span>
          </span>
          <span className="employee-pay">
            <span className={`entry-status entry-status--${r.status.toLowerCase()}`}>{r.statusLabel}</span>
            <span>{r.totalPayment}</span>
          </span>
          {onLeave ? (
            <button
              type="button"
              className="leave-button"
              title="Nije radio ovaj mjesec"
              aria-label={`Označi da ${r.fullName} nije radio ovaj mjesec`}
              onClick={(event) => {
                event.stopPropagation();
                onLeave(r);
              }}
            >
              ×
            </button>
          ) : null}
        </>
      )}
    />
  );
});

type TimeKey =
  | 'regularTime'
  | 'sundayTime'
  | 'overtimeTime'
  | 'nightTime'
  | 'sickTime'
  | 'vacationTime'
  | 'holidayTime'
  | 'workFromHomeTime'
  | 'waitingTime';

type MoneyKey = 'advance' | 'stimulation' | 'otherAllowance' | 'mobileBill' | 'creditRepayment' | 'drinks' | 'destimulation' | 'otherDeduction' | 'accountPayment';

interface EntryFormProps {
  view: PayrollEntryView;
  input: PayrollEntryInput;
  errors: EntryFieldErrors;
  busy: boolean;
  onChange: (patch: Partial<PayrollEntryInput>) => void;
  onSave: (completed: boolean, moveOn?: boolean) => void;
  onStep: (direction: 1 | -1, focus?: boolean) => void;
}

function EntryForm({ view, input, errors, busy, onChange, onSave, onStep }: EntryFormProps) {
  const { rates, result } = view;
  const disabled = view.readOnly;
  const timeRows: [TimeKey, string, string, string][] = [
    ['regularTime', 'Redovni rad', rates.regularRate, result.regularAmount],
    ['sundayTime', 'Nedjelja', `${rates.regularRate} + ${rates.sundayBonus}`, result.sundayAmount],
    ['overtimeTime', 'Prekovremeni', `${rates.regularRate} + ${rates.overtimeBonus}`, result.overtimeAmount],
    ['nightTime', 'Noćni rad', `${rates.regularRate} + ${rates.nightBonus}`, result.nightAmount],
    ['sickTime', 'Bolovanje', rates.sickRate, result.sickAmount],
    ['vacationTime', 'Godišnji odmor', rates.vacationRate, result.vacationAmount],
    ['holidayTime', 'Blagdani', rates.holidayRate, result.holidayAmount],
    ['workFromHomeTime', 'Rad od kuće', rates.workFromHomeRate, result.workFromHomeAmount],
    ['waitingTime', 'Čekanje', rates.waitingRate, result.waitingAmount],
  ];
  const perDay = rates.transportMode === 'PER_DAY' && /[1-9]/.test(rates.transport);
  const fixedTransport = rates.transportMode === 'FIXED';

  const submit = (event: FormEvent): void => {
    event.preventDefault();
    onSave(false);
  };

  // Enter moves to the next field in reading order; in the last field
  // ("Na račun") it saves the entry as completed and moves on.
  const onKeyDown = (event: KeyboardEvent<HTMLFormElement>): void => {
    if (event.key !== 'Enter' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
    // Shift+Enter still breaks a line in the note.
    const target = event.target;
    if (!(target instanceof HTMLInputElement) && !(target instanceof HTMLTextAreaElement)) return;
    event.preventDefault();
    if (target.id === 'entry-accountPayment') {
      onSave(true, true);
      return;
    }
    const fields = [...event.currentTarget.querySelectorAll<HTMLElement>('input:not(:disabled), textarea:not(:disabled)')];
    fields[fields.indexOf(target) + 1]?.focus();
  };

  const money = (key: MoneyKey, label: string, hint?: string) => (
    <EntryField
      id={`entry-${key}`}
      label={label}
      hint={hint}
      unit="KM"
      inputMode="decimal"
      value={input[key]}
      error={errors[key]}
      disabled={disabled}
      onChange={(v) => onChange({ [key]: v })}
    />
  );

  const banner =
    view.payrollType === 'FIX'
      ? ['FIX obračun', 'Fiksni iznos je osnovica. Naknade i akontacija se dodaju, a obustave i povrat kredita oduzimaju.']
      : view.payrollType === 'SEZ'
        ? ['SEZ obračun', 'Iznos se računa iz unesenih sati, sezonske satnice i pripadajućih dodataka.']
        : ['SAT obračun', ''];

  return (
    <div className="entry-card">
      <header className="card-head entry-person">
        <div>
          <span className="eyebrow">{`${view.employeeCode} · ${view.departmentName || 'Bez odjela'}`}</span>
          <h2>{view.employeeName}</h2>
        </div>
        <div className="entry-person-actions">
          <span className={`type-badge type-badge--${view.payrollType.toLowerCase()}`}>{view.payrollType}</span>
          <span className={`entry-status entry-status--${view.status.toLowerCase()}`}>{view.statusLabel}</span>
          <button type="button" className="button button--small" disabled={busy} onClick={() => onStep(-1)} aria-keyshortcuts="PageUp">
            Prethodni
          </button>
          <button type="button" className="button button--small" disabled={busy} onClick={() => onStep(1)} aria-keyshortcuts="PageDown">
            Sljedeći
          </button>
        </div>
      </header>
      <p className="key-line" aria-label="Tipke">
        <kbd>Enter</kbd> sljedeće polje · <kbd>PgDn</kbd>/<kbd>PgUp</kbd> sljedeći/prethodni djelatnik · <kbd>Ctrl + S</kbd> skica · <kbd>Enter</kbd> u „Na
        račun”: dovršeno i dalje
      </p>
      {!view.supported ? (
        <div className="empty-card">
          <span className="empty-mark" aria-hidden="true">
            {view.payrollType}
          </span>
          <strong>Vrsta obračuna nije podržana</strong>
          <p>Provjerite postavke djelatnika. SAT, FIX i SEZ koriste zasebne verzionirane kalkulatore.</p>
        </div>
      ) : (
        <form className="entry-form" noValidate onSubmit={submit} onKeyDown={onKeyDown}>
          {view.readOnly ? (
            <div className="notice notice--plain">
              <strong>Zaključani mjesec</strong> Podaci su dostupni samo za pregled. Za izmjene je potrebno ponovno otvoriti mjesec.
            </div>
          ) : null}
          {view.settingsChanged ? (
            <div className="notice notice--plain" role="status">
              <strong>Postavke plaće promijenjene su nakon unosa.</strong> Iznosi su izračunati prema postavkama koje sada vrijede. Provjerite unose i
              spremite obračun ponovno – do tada se mjesec ne može zaključati.
            </div>
          ) : null}
          {view.formError ? (
            <div className="message message--error" role="alert">
              {`Spremljeni unosi više se ne mogu obračunati: ${view.formError}. Ispravite sate ili iznose i spremite obračun.`}
            </div>
          ) : null}
          <div className="calc-banner">
            <strong>{banner[0]}</strong>
            {banner[1] ? <span>{banner[1]}</span> : null}
          </div>
          <div className="entry-columns">
            <div>
              <section className="entry-section" aria-label="Rad i odsutnosti">
                <header>
                  <h3>Rad i odsutnosti</h3>
                  <span>Sati i minute · Format: sati:minute</span>
                </header>
                {timeRows.map(([key, label, hint, amount]) => (
                  <EntryField
                    key={key}
                    id={`entry-${key}`}
                    label={label}
                    hint={hint}
                    inputMode="numeric"
                    placeholder="0:00"
                    value={input[key]}
                    error={errors[key]}
                    disabled={disabled}
                    amount={shownAmount(amount)}
                    onChange={(v) => onChange({ [key]: v })}
                  />
                ))}
              </section>
              <section className="entry-section" aria-label="Naknade">
                <header>
                  <h3>Naknade</h3>
                  <span>Dodaci</span>
                </header>
                {perDay ? (
                  <>
                    <EntryField
                      id="entry-transportDays"
                      label="Prijevoz"
                      hint={`${rates.transport} po danu`}
                      unit="dana"
                      inputMode="numeric"
                      placeholder="dani"
                      value={input.transportDays}
                      error={errors.transportDays}
                      disabled={disabled}
                      onChange={(v) => onChange({ transportDays: v })}
                    />
                    <p className="entry-line">
                      <span>Iznos prijevoza</span>
                      <strong>{shownAmount(transportEstimate(rates.transport, input.transportDays, result.transportAmount))}</strong>
                    </p>
                  </>
                ) : (
                  <p className="entry-line">
                    <span>
                      Prijevoz <small>{fixedTransport ? 'fiksni iznos iz postavki' : 'nema dnevne naknade'}</small>
                    </span>
                    <strong>{fixedTransport ? rates.transport : '0,00 KM'}</strong>
                  </p>
                )}
                {result.loanDisbursement !== '' && result.loanDisbursement !== '0,00 KM' ? (
                  <p className="entry-line">
                    <span>
                      Isplata kredita <small>evidentirano na kartici djelatnika</small>
                    </span>
                    <strong>{`+ ${result.loanDisbursement}`}</strong>
                  </p>
                ) : null}
                {money('advance', 'Akontacija', 'dodatna isplata')}
                {money('stimulation', 'Stimulacija')}
                {money('otherAllowance', 'Ostali dodaci')}
              </section>
              <section className="entry-section" aria-label="Obustave">
                <header>
                  <h3>Obustave</h3>
                  <span>Odbitci</span>
                </header>
                {money('mobileBill', 'Račun mobitela', `dopušteno ${rates.mobileAllowance}`)}
                <p className="entry-line">
                  <span>Automatski odbitak telefona</span>
                  <strong>{shownAmount(result.mobileDeduction)}</strong>
                </p>
                {view.loans && view.loans.length > 0
                  ? view.loans.map((loan) => {
                      const repayment = input.loanRepayments?.find((r) => r.loanId === loan.loanId)?.amount ?? '';
                      return (
                        <EntryField
                          key={loan.loanId}
                          id={`entry-loan-${loan.loanId}`}
                          label={`Povrat kredita · ${loan.typeLabel} · ${loan.issuedOn}`}
                          hint={`preostalo ${loan.remainingBefore} · planirana rata ${loan.plannedInstallment}`}
                          unit="KM"
                          inputMode="decimal"
                          value={repayment}
                          disabled={disabled}
                          onChange={(amount) => {
                            // Kept in place, so typing a value back leaves the form unchanged.
                            const list = input.loanRepayments ?? [];
                            const next = list.some((r) => r.loanId === loan.loanId)
                              ? list.map((r) => (r.loanId === loan.loanId ? { ...r, amount } : r))
                              : [...list, { loanId: loan.loanId, amount }];
                            onChange({ loanRepayments: next });
                          }}
                        />
                      );
                    })
                  : money('creditRepayment', 'Povrat kredita', 'stari nepovezani unos')}
                {money('drinks', 'Piće')}
                {money('destimulation', 'Destimulacija')}
                {money('otherDeduction', 'Ostali odbitci')}
              </section>
              <section className="entry-section" aria-label="Napomena obračuna">
                <header>
                  <h3>Napomena obračuna</h3>
                  <span>Interna bilješka</span>
                </header>
                <textarea
                  id="entry-note"
                  aria-label="Napomena obračuna"
                  rows={2}
                  maxLength={2000}
                  placeholder="Neobvezna napomena uz mjesečni obračun"
                  value={input.note}
                  disabled={disabled}
                  onChange={(e) => onChange({ note: e.target.value })}
                />
              </section>
            </div>
            <aside className="entry-summary" aria-label="Rekapitulacija">
              <h3>Rekapitulacija</h3>
              <dl>
                <dt>Ukupno sati</dt>
                <dd>{result.totalTime}</dd>
                <dt>Fiksni dio</dt>
                <dd>{shownAmount(result.fixedAmount)}</dd>
                <dt>Obračunati sati</dt>
                <dd>{shownAmount(result.hoursTotal)}</dd>
                <dt>Naknade</dt>
                <dd>{shownAmount(result.allowancesTotal, '+ ')}</dd>
                <dt>Obustave</dt>
                <dd className="negative">{shownAmount(result.deductionsTotal, '− ')}</dd>
              </dl>
              <p className="entry-total">
                <span>UKUPNO ZA ISPLATU</span>
                <strong data-testid="entry-total">{shownAmount(result.totalPayment)}</strong>
              </p>
              <EntryField
                id="entry-accountPayment"
                label="Na račun"
                unit="KM"
                inputMode="decimal"
                value={input.accountPayment}
                error={errors.accountPayment}
                disabled={disabled}
                onChange={(v) => onChange({ accountPayment: v })}
              />
              <p className="entry-line">
                <span>Gotovina</span>
                <strong>{shownAmount(result.cashPayment)}</strong>
              </p>
              <p className="dialog-note">Gotovina se izračunava kao razlika ukupne isplate i iznosa na račun.</p>
              {view.readOnly ? null : (
                <div className="entry-actions">
                  <BusyButton busy={busy} type="button" label="Spremi kao dovršeno" busyLabel="Spremanje..." onClick={() => onSave(true)} />
                  <BusyButton busy={busy} kind="plain" label="Spremi skicu · Ctrl + S" busyLabel="Spremanje..." />
                </div>
              )}
              <button type="button" className="button entry-next" disabled={busy} onClick={() => onStep(1)}>
                Sljedeći djelatnik
              </button>
            </aside>
          </div>
        </form>
      )}
    </div>
  );
}

interface EntryFieldProps {
  id: string;
  label: string;
  hint?: string | undefined;
  unit?: string;
  inputMode: 'numeric' | 'decimal';
  placeholder?: string;
  value: string;
  error?: string | undefined; // the server's check of the stored value, shown under the field
  disabled: boolean;
  amount?: string;
  onChange: (value: string) => void;
}

function EntryField({ id, label, hint, unit, inputMode, placeholder, value, error, disabled, amount, onChange }: EntryFieldProps) {
  return (
    <div className={error ? 'entry-field entry-field--invalid' : 'entry-field'}>
      <label htmlFor={id}>
        {label}
        {hint ? <small>{hint}</small> : null}
      </label>
      <span className="field-control">
        <input
          id={id}
          ref={selectOnFocus}
          type="text"
          inputMode={inputMode}
          autoComplete="off"
          className={unit && unit.length > 2 ? 'amount-input amount-input--wide' : 'amount-input'}
          placeholder={placeholder}
          value={value}
          disabled={disabled}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? `${id}-error` : undefined}
          onChange={(e) => onChange(e.target.value)}
        />
        {unit ? (
          <span className="field-unit" aria-hidden="true">
            {unit}
          </span>
        ) : null}
      </span>
      {amount !== undefined ? <span className="entry-amount">{amount}</span> : null}
      {error ? (
        <span className="field-error entry-field-error" id={`${id}-error`}>
          {error}
        </span>
      ) : null}
    </div>
  );
}
