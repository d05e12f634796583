// The period page shared by "Obračun" (open months: open a new one, lock one)
// and "Arhiva" (locked months: reopen one): the months on the left, the
// chosen month's details and history on the right.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  CreatePayrollPeriod,
  GetPayrollPeriodReopenSummary,
  ListPayrollPeriodAudit,
  ListPayrollPeriods,
  LockPayrollPeriod,
  ReopenPayrollPeriod,
  ValidatePayrollPeriodLock,
} from '../../api';
import type { AuditEntryView, PayrollPeriodReopenSummaryView, PayrollPeriodView } from '../../types';
import { AuditList, auditItems } from '../../shared/AuditList';
import { dateTimeText } from '../../shared/dateTime';
import { errorText } from '../../shared/errorText';
import { MessageBoxes } from '../../shared/MessageBoxes';
import { useAction } from '../../shared/useAction';
import { pin as pinCheck } from '../../shared/validation';
import { EntryWorkspace } from './EntryWorkspace';
import { LockDialog, OpenMonthDialog, ReopenDialog, type LockCheck } from './PeriodDialogs';
import { groupByYear, kMonthMessage, monthCount, monthValue, parseMonth, pickPeriod, shownPeriods } from './periods';
import './payroll.css';

type OpenDialog =
  | { kind: 'none' }
  | { kind: 'open-month'; month: string; error: string }
  | { kind: 'lock'; period: PayrollPeriodView; check: LockCheck; pin: string; pinError: string; error: string }
  | {
      kind: 'reopen';
      summary: PayrollPeriodReopenSummaryView;
      reason: string;
      pin: string;
      pinError: string;
      error: string;
    };

const kNoDialog: OpenDialog = { kind: 'none' };

function MonthTile({ period }: { period: PayrollPeriodView }) {
  return (
    <span className="month-tile" aria-hidden="true">
      <strong>{String(period.month).padStart(2, '0')}</strong>
      <span>{period.year}</span>
    </span>
  );
}

function PeriodRow({
  period,
  archive,
  selected,
  onChoose,
}: {
  period: PayrollPeriodView;
  archive: boolean;
  selected: boolean;
  onChoose: (p: PayrollPeriodView) => void;
}) {
  return (
    <li>
      <button
        type="button"
        className={`period-row${selected ? ' period-row--selected' : ''}`}
        aria-pressed={selected}
        onClick={() => onChoose(period)}
      >
        <MonthTile period={period} />
        <span className="period-row-text">
          <strong>{period.label}</strong>
          <span>
            {archive ? `Zaključano ${dateTimeText(period.lockedAt)}` : `Otvoreno ${dateTimeText(period.createdAt)}`}
          </span>
        </span>
        <span className={`status${period.status === 'LOCKED' ? ' status--done' : ''}`}>{period.statusLabel}</span>
      </button>
    </li>
  );
}

export function PeriodScreen({ archive }: { archive: boolean }) {
  const [all, setAll] = useState<PayrollPeriodView[]>([]);
  const [selectedId, setSelectedId] = useState(0);
  const [audit, setAudit] = useState<AuditEntryView[]>([]);
  const [loading, setLoading] = useState(true);
  const [dialog, setDialog] = useState<OpenDialog>(kNoDialog);
  const [workspace, setWorkspace] = useState<PayrollPeriodView | null>(null);
  const messages = useAction();
  const { busy, run, live, clearError, fail } = messages;

  const shown = useMemo(() => shownPeriods(all, archive), [all, archive]);
  const selected = shown.find((p) => p.id === selectedId) ?? null;
  const openCount = all.filter((p) => p.status === 'OPEN').length;
  const lockedCount = all.filter((p) => p.status === 'LOCKED').length;

  // Each audit answer is kept only if its month is still the chosen one.
  const auditFor = useRef(0);
  const loadAudit = useCallback(
    (id: number): Promise<void> => {
      // Another month's history is never shown under this one's heading.
      if (id !== auditFor.current) setAudit([]);
      auditFor.current = id;
      if (id === 0) {
        setAudit([]);
        return Promise.resolve();
      }
      return live(ListPayrollPeriodAudit(id)).then((rows) => {
        if (auditFor.current === id) setAudit(rows);
      });
    },
    [live],
  );

  // Reads the months and shows the preferred one (or the first).
  const readPeriods = useCallback(
    (preferred: number): Promise<void> =>
      live(ListPayrollPeriods())
        .then((periods) => {
          setAll(periods);
          const id = pickPeriod(shownPeriods(periods, archive), preferred);
          setSelectedId(id);
          return loadAudit(id);
        })
        .catch((failure: unknown) => fail(failure))
        .finally(() => setLoading(false)),
    [archive, loadAudit, live, fail],
  );
  const load = useCallback(
    (preferred: number): Promise<void> => {
      setLoading(true);
      clearError();
      return readPeriods(preferred);
    },
    [readPeriods, clearError],
  );

  // Loads when the page opens (as loading, with no message yet).
  useEffect(() => {
    void readPeriods(0);
  }, [readPeriods]);

  const choose = (period: PayrollPeriodView): void => {
    messages.clear();
    setSelectedId(period.id);
    loadAudit(period.id).catch((failure: unknown) => messages.fail(failure));
  };

  const closeDialog = (): void => {
    if (!busy) setDialog(kNoDialog);
  };

  // A refusal inside a dialog is shown in the dialog.
  const failInDialog = (kind: OpenDialog['kind']) => ({
    keepMessages: true,
    onFailure: (failure: unknown) => setDialog((d) => (d.kind === kind ? { ...d, error: errorText(failure) } : d)),
  });

  // Opening a month.
  const startOpenMonth = (): void => {
    messages.clear();
    setDialog({ kind: 'open-month', month: monthValue(new Date()), error: '' });
  };
  const submitOpenMonth = (): void => {
    if (dialog.kind !== 'open-month' || busy) return;
    const month = parseMonth(dialog.month);
    if (!month) {
      setDialog({ ...dialog, error: kMonthMessage });
      document.getElementById('open-month-value')?.focus();
      return;
    }
    void run(async () => {
      const period = await live(CreatePayrollPeriod(month.year, month.month));
      setDialog(kNoDialog);
      void load(period.id).then(() => messages.succeed(`${period.label} je otvoren za obračun.`));
    });
  };

  // Locking a month.
  const startLock = (period: PayrollPeriodView): void => {
    messages.clear();
    setDialog({ kind: 'lock', period, check: { state: 'checking' }, pin: '', pinError: '', error: '' });
    live(ValidatePayrollPeriodLock(period.id)).then(
      (result) => {
        const check: LockCheck = result.ready ? { state: 'ready' } : { state: 'blocked', blockers: result.blockers };
        setDialog((d) => (d.kind === 'lock' && d.period.id === period.id ? { ...d, check } : d));
      },
      (failure: unknown) => {
        setDialog(kNoDialog);
        messages.fail(failure);
      },
    );
  };
  const confirmLock = (): void => {
    if (dialog.kind !== 'lock' || busy) return;
    const wrong = pinCheck(dialog.pin, true);
    if (wrong) {
      setDialog({ ...dialog, pinError: wrong });
      document.getElementById('lock-pin')?.focus();
      return;
    }
    const { period, pin } = dialog;
    setDialog({ ...dialog, error: '' });
    void run(async () => {
      const result = await live(LockPayrollPeriod(period.id, pin));
      if (!result.locked) {
        setDialog((d) =>
          d.kind === 'lock' ? { ...d, pin: '', check: { state: 'blocked', blockers: result.blockers } } : d,
        );
        return;
      }
      setDialog(kNoDialog);
      const text = `${result.period.label} je sigurno kopiran, zaključan i premješten u arhivu. Sigurnosna kopija: ${result.backupFileName}.`;
      void load(0).then(() => messages.succeed(text));
    }, failInDialog('lock'));
  };

  // Reopening a month.
  const startReopen = (period: PayrollPeriodView): void => {
    if (busy) return;
    void run(async () => {
      const summary = await live(GetPayrollPeriodReopenSummary(period.id));
      setDialog({ kind: 'reopen', summary, reason: '', pin: '', pinError: '', error: '' });
    });
  };
  const submitReopen = (): void => {
    if (dialog.kind !== 'reopen' || busy) return;
    const wrong = pinCheck(dialog.pin, true);
    if (wrong) {
      setDialog({ ...dialog, pinError: wrong });
      document.getElementById('reopen-pin')?.focus();
      return;
    }
    const { summary, reason, pin } = dialog;
    setDialog({ ...dialog, error: '' });
    void run(async () => {
      const period = await live(ReopenPayrollPeriod(summary.period.id, reason, pin));
      setDialog(kNoDialog);
      void load(0).then(() => messages.succeed(`${period.label} je ponovno otvoren i dostupan u modulu Obračun.`));
    }, failInDialog('reopen'));
  };

  if (workspace) {
    return (
      <EntryWorkspace
        period={workspace}
        onBack={() => {
          setWorkspace(null);
          void load(workspace.id);
        }}
      />
    );
  }

  const list = archive ? (
    groupByYear(shown).map((group) => (
      <section key={group.year} className="year-group" aria-label={String(group.year)}>
        <header className="year-head">
          <strong>{group.year}</strong>
          <span>{monthCount(group.periods.length)}</span>
        </header>
        <ul className="period-list">
          {group.periods.map((p) => (
            <PeriodRow key={p.id} period={p} archive selected={p.id === selectedId} onChoose={choose} />
          ))}
        </ul>
      </section>
    ))
  ) : (
    <ul className="period-list">
      {shown.map((p) => (
        <PeriodRow key={p.id} period={p} archive={false} selected={p.id === selectedId} onChoose={choose} />
      ))}
    </ul>
  );

  return (
    <section className="module-screen periods" aria-label={archive ? 'Arhiva' : 'Obračun'}>
      <div className="periods-scroll">
        <div className="page-heading">
          <div>
            <span className="eyebrow">{archive ? 'Povijest obračuna' : 'Mjesečni radni prostor'}</span>
            <h2>{archive ? 'Arhiva obračunskih mjeseci' : 'Obračunski periodi'}</h2>
            <p>
              {archive
                ? 'Zaključani mjeseci dostupni su za pregled i kontrolirano ponovno otvaranje.'
                : 'Otvorite mjesec prije unosa obračuna djelatnika.'}
            </p>
          </div>
          {archive ? null : (
            <button type="button" className="button button--primary" onClick={startOpenMonth}>
              + Otvori mjesec
            </button>
          )}
        </div>

        <dl className="period-counts" aria-label="Sažetak perioda">
          <div>
            <dt>Otvoreni mjeseci</dt>
            <dd>{openCount}</dd>
          </div>
          <div>
            <dt>Zaključani mjeseci</dt>
            <dd>{lockedCount}</dd>
          </div>
          <div>
            <dt>Ukupno perioda</dt>
            <dd>{all.length}</dd>
          </div>
        </dl>

        {dialog.kind === 'none' || dialog.kind === 'open-month' ? (
          <MessageBoxes error={messages.error} success={messages.success} />
        ) : null}

        <div className="periods-body">
          <section className="panel period-list-panel" aria-label="Popis mjeseci">
            <header className="panel-head">
              <h3>{archive ? 'Arhiva po godinama' : 'Mjeseci u radu'}</h3>
              <span className="badge">{`${shown.length} zapisa`}</span>
            </header>
            {loading && all.length === 0 ? (
              <p className="empty-line">Učitavanje obračunskih perioda...</p>
            ) : shown.length === 0 ? (
              archive ? (
                <p className="empty-line">Arhiva je trenutačno prazna.</p>
              ) : (
                <div className="empty-card">
                  <span className="empty-mark" aria-hidden="true">
                    O
                  </span>
                  <strong>Nema otvorenih mjeseci</strong>
                  <p>Otvorite obračunski mjesec za početak rada.</p>
                  <button type="button" className="button button--primary" onClick={startOpenMonth}>
                    Otvori mjesec
                  </button>
                </div>
              )
            ) : (
              list
            )}
          </section>

          <section className="panel period-details" aria-label="Detalji mjeseca">
            {!selected ? (
              <div className="empty-card">
                <span className="empty-mark" aria-hidden="true">
                  {archive ? 'A' : 'O'}
                </span>
                <strong>{archive ? 'Nema arhiviranih mjeseci' : 'Odaberite obračunski mjesec'}</strong>
                <p>
                  {archive
                    ? 'Zaključani mjeseci pojavit će se ovdje.'
                    : 'Odaberite period s lijeve strane ili otvorite novi mjesec.'}
                </p>
              </div>
            ) : (
              <PeriodDetails
                period={selected}
                audit={audit}
                busy={busy}
                onEnter={() => {
                  messages.clear();
                  setWorkspace(selected);
                }}
                onLock={() => startLock(selected)}
                onReopen={() => startReopen(selected)}
              />
            )}
          </section>
        </div>
      </div>

      {dialog.kind === 'open-month' ? (
        <OpenMonthDialog
          month={dialog.month}
          busy={busy}
          error={dialog.error}
          onMonth={(month) => {
            messages.clearError();
            setDialog({ ...dialog, month, error: '' });
          }}
          onSubmit={submitOpenMonth}
          onClose={closeDialog}
        />
      ) : null}
      {dialog.kind === 'lock' ? (
        <LockDialog
          period={dialog.period}
          check={dialog.check}
          pin={dialog.pin}
          pinError={dialog.pinError}
          busy={busy}
          error={dialog.error}
          onPin={(pin) => setDialog({ ...dialog, pin, pinError: '', error: '' })}
          onConfirm={confirmLock}
          onClose={closeDialog}
        />
      ) : null}
      {dialog.kind === 'reopen' ? (
        <ReopenDialog
          summary={dialog.summary}
          reason={dialog.reason}
          pin={dialog.pin}
          pinError={dialog.pinError}
          busy={busy}
          error={dialog.error}
          onReason={(reason) => setDialog({ ...dialog, reason, error: '' })}
          onPin={(pin) => setDialog({ ...dialog, pin, pinError: '', error: '' })}
          onSubmit={submitReopen}
          onClose={closeDialog}
        />
      ) : null}
    </section>
  );
}

interface PeriodDetailsProps {
  period: PayrollPeriodView;
  audit: readonly AuditEntryView[];
  busy: boolean;
  onEnter: () => void;
  onLock: () => void;
  onReopen: () => void;
}

function PeriodDetails({ period, audit, busy, onEnter, onLock, onReopen }: PeriodDetailsProps) {
  const locked = period.status === 'LOCKED';
  return (
    <>
      <header className="card-head">
        <div>
          <span className="eyebrow">Obračunski mjesec</span>
          <h2>{period.label}</h2>
        </div>
        <span className={`status${locked ? ' status--done' : ''}`}>{period.statusLabel}</span>
      </header>
      <dl className="facts period-facts">
        <dt>Status</dt>
        <dd>{period.statusLabel}</dd>
        <dt>Kreirano</dt>
        <dd>{dateTimeText(period.createdAt)}</dd>
        <dt>Zaključano</dt>
        <dd>{dateTimeText(period.lockedAt)}</dd>
        <dt>Operater</dt>
        <dd>{period.lockedBy || '—'}</dd>
      </dl>
      {period.lastReopenReason ? (
        <div className="reopen-reason">
          <span className="eyebrow">Razlog zadnjeg ponovnog otvaranja</span>
          <p>{period.lastReopenReason}</p>
        </div>
      ) : null}
      <div className={`phase-note${locked ? ' phase-note--locked' : ''}`}>
        <strong>{locked ? 'Mjesec je zaštićen od izmjena' : 'Mjesec je spreman za unos obračuna'}</strong>
        <p>
          {locked
            ? 'Zaključani period je read-only. Ponovno otvaranje zahtijeva razlog i ostavlja audit zapis.'
            : 'Otvorite unos po djelatniku za sate, naknade, obustave i raspodjelu isplate.'}
        </p>
      </div>
      <div className="period-actions">
        <button type="button" className="button" disabled={busy} onClick={onEnter}>
          {locked ? 'Pregled djelatnika' : 'Unos po djelatniku'}
        </button>
        {locked ? (
          <button type="button" className="button button--primary" disabled={busy} onClick={onReopen}>
            {busy ? 'Učitavanje...' : 'Ponovno otvori mjesec'}
          </button>
        ) : (
          <button type="button" className="button button--primary" disabled={busy} onClick={onLock}>
            Zaključi mjesec
          </button>
        )}
      </div>
      <section className="period-history" aria-label="Povijest perioda">
        <header className="section-head">
          <h3>Povijest perioda</h3>
          <span className="badge">{`${audit.length} događaja`}</span>
        </header>
        {/* A month's events carry their reason as it was typed. */}
        <AuditList items={auditItems(audit, '')} empty="Nema evidentiranih događaja." />
      </section>
    </>
  );
}
