// The month's entry workspace: the roster on the left, the chosen employee's
// entry form with the calculated result on the right. Keyboard first: Enter
// moves to the next field, PageDown/PageUp to the next/previous employee,
// Ctrl+S saves a draft, and Enter in "Na račun" saves the entry as completed
// and moves on to the next employee.
//
// This file holds the workspace's state and actions; the parts it shows are
// RosterPane, EntryForm, TransportGrid and the RosterDialogs.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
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
import { useKeys } from '../../shared/keys';
import { MessageBoxes } from '../../shared/MessageBoxes';
import { useAction } from '../../shared/useAction';
import { guardNavigation, useUnsavedForm } from '../../shell/store';
import { EntryForm } from './EntryForm';
import { AddEmployeeDialog, LeaveDialog } from './RosterDialogs';
import { RosterPane } from './RosterPane';
import { TransportGrid } from './TransportGrid';
import {
  entryFieldErrors,
  filterRoster,
  pickEmployee,
  stepEmployee,
  withoutEdited,
  type EntryFieldErrors,
} from './entry';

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
  const [candidates, setCandidates] = useState<PayrollEmployeeCandidateView[] | null>(null);
  const [leaving, setLeaving] = useState<PayrollEmployeeListItem | null>(null);
  const [grid, setGrid] = useState<PayrollTransportEntryView[] | null>(null);
  // The transport grid runs its own save; the workspace behind it waits.
  const [gridBusy, setGridBusy] = useState(false);
  const action = useAction();
  const { run, live, isBusy, clear, clearError, fail, succeed } = action;
  const busy = action.busy || gridBusy;
  const editable = period.status !== 'LOCKED';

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

  const showEntry = useCallback((next: PayrollEntryView | null) => {
    setView(next);
    setLoaded(next?.input ?? null);
    setEdited(next?.input ?? null);
    setFieldErrors(next ? entryFieldErrors(next) : {});
  }, []);

  // Each entry answer is kept only if its employee is still the chosen one.
  const entryFor = useRef(0);
  const loadEntry = useCallback(
    (employeeId: number): Promise<void> => {
      entryFor.current = employeeId;
      if (employeeId === 0) {
        showEntry(null);
        return Promise.resolve();
      }
      return live(GetPayrollEntry(period.id, employeeId)).then(
        (next) => {
          if (entryFor.current === employeeId) showEntry(next);
        },
        (failure: unknown) => {
          if (entryFor.current !== employeeId) return;
          showEntry(null);
          fail(failure);
        },
      );
    },
    [period.id, live, fail, showEntry],
  );

  // Reads the roster and shows the preferred employee (or the first).
  const readRoster = useCallback(
    (preferred: number): Promise<void> =>
      live(ListPayrollEmployees(period.id))
        .then((rows) => {
          setRoster(rows);
          const id = pickEmployee(rows, preferred);
          setSelectedId(id);
          return loadEntry(id);
        })
        .catch((failure: unknown) => fail(failure))
        .finally(() => setLoading(false)),
    [period.id, loadEntry, live, fail],
  );
  const loadRoster = useCallback(
    (preferred: number): Promise<void> => {
      setLoading(true);
      clearError();
      return readRoster(preferred);
    },
    [readRoster, clearError],
  );

  // Loads when the workspace opens, as loading and with no message (and
  // again when a development build mounts it twice; the second answer
  // replaces the first).
  useEffect(() => {
    void readRoster(0);
  }, [readRoster]);

  const shown = useMemo(() => filterRoster(roster, search), [roster, search]);

  // Latest values for the key table and the stable callbacks below, set as
  // each render is committed.
  const state = useRef({ selectedId, roster, view, edited, readOnly, gridBusy });
  useLayoutEffect(() => {
    state.current = { selectedId, roster, view, edited, readOnly, gridBusy };
  });
  const blocked = useCallback(() => isBusy() || state.current.gridBusy, [isBusy]);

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
      if (blocked() || employeeId === 0 || employeeId === state.current.selectedId) return;
      guardNavigation(() => {
        setSelectedId(employeeId);
        clear();
        focusOnShow.current = focus;
        void loadEntry(employeeId).then(() => {
          if (success) succeed(success);
        });
      });
    },
    [blocked, loadEntry, clear, succeed],
  );
  const choose = useCallback((row: PayrollEmployeeListItem) => select(row.employeeId), [select]);

  const step = useCallback(
    (direction: 1 | -1, focus = false): void => {
      const s = state.current;
      select(stepEmployee(s.roster, s.selectedId, direction), focus);
    },
    [select],
  );

  // Saves the form; with moveOn the next employee is chosen once the
  // roster has been read again (the save is over by then).
  const save = useCallback(
    (done: boolean, moveOn = false): void => {
      const s = state.current;
      if (!s.view || !s.edited || blocked() || s.readOnly) return;
      const employeeId = s.view.employeeId;
      const input = { ...s.edited, completed: done };
      void run(async () => {
        const next = await live(SavePayrollEntry(period.id, employeeId, input));
        showEntry(next);
        const saved = done ? 'Obračun je spremljen i označen kao dovršen.' : 'Skica obračuna je spremljena.';
        succeed(saved);
        live(ListPayrollEmployees(period.id)).then(
          (rows) => {
            setRoster(rows);
            state.current = { ...state.current, roster: rows };
            if (!moveOn) return;
            const nextId = stepEmployee(rows, employeeId, 1);
            // The next form says what happened to the one left behind.
            if (nextId !== employeeId) select(nextId, true, saved);
          },
          (failure: unknown) => fail(failure),
        );
      });
    },
    [period.id, run, live, blocked, showEntry, succeed, fail, select],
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
    guardNavigation(() => void run(async () => setGrid(await live(ListPayrollTransportEntries(period.id)))));
  };
  const gridSaved = (count: number): void => {
    setGrid(null);
    const text =
      count === 1 ? 'Spremljen je prijevoz za jednog djelatnika.' : `Spremljen je prijevoz za ${count} djelatnika.`;
    void loadRoster(selectedId).then(() => succeed(text));
  };

  // Adding an employee back and leaving one out of the month.
  const startAdd = (): void => {
    if (busy) return;
    guardNavigation(() => void run(async () => setCandidates(await live(ListAvailablePayrollEmployees(period.id)))));
  };
  // A refusal closes the dialog and is shown on the workspace.
  const closingOnFailure = (close: () => void) => ({
    keepMessages: true,
    onFailure: (failure: unknown) => {
      close();
      fail(failure);
    },
  });
  const add = (candidate: PayrollEmployeeCandidateView): void => {
    if (busy) return;
    void run(
      async () => {
        await live(SetPayrollEmployeeIncluded(period.id, candidate.employeeId, true));
        setCandidates(null);
        void loadRoster(candidate.employeeId).then(() =>
          succeed(`${candidate.fullName} je dodan u obračun za ${period.label}.`),
        );
      },
      closingOnFailure(() => setCandidates(null)),
    );
  };
  const startLeave = useCallback(
    (row: PayrollEmployeeListItem): void => {
      if (blocked()) return;
      guardNavigation(() => {
        clear();
        setLeaving(row);
      });
    },
    [blocked, clear],
  );
  const leave = (): void => {
    if (!leaving || busy) return;
    const row = leaving;
    void run(
      async () => {
        await live(SetPayrollEmployeeIncluded(period.id, row.employeeId, false));
        setLeaving(null);
        const preferred = selectedId === row.employeeId ? 0 : selectedId;
        void loadRoster(preferred).then(() =>
          succeed(`${row.fullName} je označen da nije radio u mjesecu ${period.label}.`),
        );
      },
      closingOnFailure(() => setLeaving(null)),
    );
  };

  return (
    <section className="module-screen entry-workspace" aria-label="Obračun po djelatniku">
      <RosterPane
        period={period}
        roster={roster}
        shown={shown}
        search={search}
        loading={loading}
        selectedId={selectedId}
        busy={busy}
        editable={editable}
        onSearch={setSearch}
        onBack={back}
        onOpenGrid={openGrid}
        onStartAdd={startAdd}
        onChoose={choose}
        onLeave={startLeave}
      />

      <div className="card-pane entry-pane">
        <div className="entry-messages">
          <MessageBoxes error={action.error} success={action.success} />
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
              clearError();
              setEdited((e) => (e ? { ...e, ...patch } : e));
              setFieldErrors((f) => withoutEdited(f, patch));
            }}
            onSave={save}
            onStep={step}
          />
        )}
      </div>

      {grid ? (
        <TransportGrid
          period={period}
          initialRows={grid}
          onSaved={gridSaved}
          onClose={() => setGrid(null)}
          onBusy={setGridBusy}
        />
      ) : null}

      {candidates ? (
        <AddEmployeeDialog
          period={period}
          candidates={candidates}
          busy={busy}
          onAdd={add}
          onClose={() => setCandidates(null)}
        />
      ) : null}

      {leaving ? (
        <LeaveDialog period={period} row={leaving} busy={busy} onLeave={leave} onClose={() => setLeaving(null)} />
      ) : null}
    </section>
  );
}
