// The quick-entry grid of transport days for every per-day employee of the
// month. Only the visible rows are rendered; Enter and the arrow keys move
// between the day fields, Escape closes (asking first when days were typed).
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { SavePayrollTransportDays } from '../../api';
import type { PayrollPeriodView, PayrollTransportEntryView } from '../../types';
import { Dialog } from '../../shared/Dialog';
import { errorText } from '../../shared/errorText';
import { BusyButton } from '../../shared/Fields';
import { ErrorBox } from '../../shared/MessageBoxes';
import { selectOnFocus } from '../../shared/selectOnFocus';
import { shownAmount, transportEstimate } from './entry';

const kRowHeight = 52;

type Days = Record<number, string>;

function daysOf(rows: readonly PayrollTransportEntryView[]): Days {
  const days: Days = {};
  for (const r of rows) days[r.employeeId] = r.transportDays;
  return days;
}

interface TransportGridProps {
  period: PayrollPeriodView;
  initialRows: PayrollTransportEntryView[];
  // Called after every changed row was saved, with the number saved.
  onSaved: (count: number) => void;
  onClose: () => void;
  onBusy: (busy: boolean) => void;
}

export function TransportGrid({ period, initialRows, onSaved, onClose, onBusy }: TransportGridProps) {
  const [rows, setRows] = useState(initialRows);
  const [typed, setTyped] = useState<Days>(() => daysOf(initialRows));
  const [loaded, setLoaded] = useState<Days>(() => daysOf(initialRows));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [asking, setAsking] = useState(false);
  const editable = period.status !== 'LOCKED';
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => kRowHeight,
    overscan: 10,
  });

  // The row whose day field should take the focus once it is rendered.
  const focusRow = useRef(-1);
  useLayoutEffect(() => {
    if (focusRow.current < 0) return;
    const row = rows[focusRow.current];
    const field = row ? document.getElementById(`transport-days-${row.employeeId}`) : null;
    if (field) {
      focusRow.current = -1;
      field.focus();
    }
  });

  const changed = rows.filter((r) => (typed[r.employeeId] ?? '') !== (loaded[r.employeeId] ?? ''));

  const close = (): void => {
    if (busy) return;
    if (asking) {
      setAsking(false);
      return;
    }
    if (changed.length > 0) {
      setAsking(true);
      return;
    }
    onClose();
  };

  const setWorking = (flag: boolean): void => {
    setBusy(flag);
    onBusy(flag);
  };

  const save = async (): Promise<void> => {
    if (busy || !editable) return;
    if (changed.length === 0) {
      onClose();
      return;
    }
    const blank = changed.find((r) => (typed[r.employeeId] ?? '').trim() === '');
    if (blank) {
      setError(`Unesite broj dana prijevoza za djelatnika ${blank.employeeName}. Za nijedan dan unesite 0.`);
      return;
    }
    setError('');
    setWorking(true);
    let current = rows;
    let days = typed;
    try {
      for (const row of changed) {
        const saved = await SavePayrollTransportDays(period.id, row.employeeId, days[row.employeeId] ?? '');
        current = current.map((r) => (r.employeeId === saved.employeeId ? saved : r));
        days = { ...days, [saved.employeeId]: saved.transportDays };
        setRows(current);
        setTyped(days);
        setLoaded((l) => ({ ...l, [saved.employeeId]: saved.transportDays }));
      }
    } catch (failure: unknown) {
      setError(errorText(failure));
      setWorking(false);
      return;
    }
    setWorking(false);
    onSaved(changed.length);
  };

  const move = (index: number, event: KeyboardEvent<HTMLInputElement>): void => {
    const steps: Record<string, number> = { Enter: 1, ArrowDown: 1, ArrowUp: -1 };
    const step = steps[event.key];
    if (step === undefined || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    const to = index + step;
    if (to < 0 || to >= rows.length) return;
    focusRow.current = to;
    virtualizer.scrollToIndex(to, { align: 'auto' });
    const row = rows[to];
    const field = row ? document.getElementById(`transport-days-${row.employeeId}`) : null;
    if (field) {
      focusRow.current = -1;
      field.focus();
    }
  };

  return (
    <Dialog className="transport-dialog" labelledBy="transport-title" onCancel={close}>
      <span className="eyebrow">Mjesečni unos</span>
      <h2 id="transport-title">{`Prijevoz · ${period.label}`}</h2>
      <p className="dialog-text">
        <strong>{`${rows.length} djelatnika s dnevnom naknadom`}</strong> · Broj dana unosi se ručno za svakog
        djelatnika. Za djelatnika bez dolazaka unesite 0.
      </p>
      <ErrorBox text={error} />
      {rows.length === 0 ? (
        <p className="empty-line">Nema djelatnika kojima je u postavkama odabran prijevoz po danu.</p>
      ) : (
        <div className="transport-grid" role="table" aria-label="Dani prijevoza" aria-rowcount={rows.length + 1}>
          <div className="transport-row transport-row--head" role="row" aria-rowindex={1}>
            <span role="columnheader">Djelatnik</span>
            <span role="columnheader">Cijena po danu</span>
            <span role="columnheader">Broj dana</span>
            <span role="columnheader">Iznos</span>
            <span role="columnheader">Status</span>
          </div>
          <div ref={scroller} className="transport-scroll" role="rowgroup">
            <div className="virtual-space" style={{ height: virtualizer.getTotalSize() }}>
              {virtualizer.getVirtualItems().map((item) => {
                const r = rows[item.index];
                if (r === undefined) return null;
                const value = typed[r.employeeId] ?? '';
                return (
                  <div
                    key={r.employeeId}
                    className="transport-row"
                    role="row"
                    aria-rowindex={item.index + 2}
                    style={{ height: kRowHeight, transform: `translateY(${item.start}px)` }}
                  >
                    <span role="cell" className="employee-name">
                      <strong>{r.employeeName}</strong>
                      {r.error ? (
                        <span
                          className="transport-row-error"
                          title={`${r.error}: ispravite obračun djelatnika u obrascu.`}
                        >
                          {r.error}
                        </span>
                      ) : (
                        <span>{`${r.employeeCode} · ${r.departmentName || 'Bez odjela'}`}</span>
                      )}
                    </span>
                    <span role="cell">{r.dailyRate}</span>
                    <span role="cell">
                      <input
                        id={`transport-days-${r.employeeId}`}
                        ref={selectOnFocus}
                        type="text"
                        inputMode="numeric"
                        autoComplete="off"
                        aria-label={`Broj dana prijevoza za ${r.employeeName}`}
                        value={value}
                        disabled={busy || r.readOnly || !editable}
                        onChange={(e) => {
                          setError('');
                          setAsking(false);
                          setTyped((t) => ({ ...t, [r.employeeId]: e.target.value }));
                        }}
                        onKeyDown={(e) => move(item.index, e)}
                      />
                    </span>
                    <span role="cell" className="transport-amount">
                      {shownAmount(transportEstimate(r.dailyRate, value, r.transportAmount))}
                    </span>
                    <span role="cell">
                      <span className={`entry-status entry-status--${r.status.toLowerCase()}`}>{r.statusLabel}</span>
                    </span>
                  </div>
                );
              })}
            </div>
          </div>
        </div>
      )}
      {asking ? (
        <div className="transport-question" role="alert">
          <strong>Odbaciti nespremljene dane prijevoza?</strong>
          <button type="button" className="button button--small" onClick={() => setAsking(false)}>
            Nastavi unos
          </button>
          <button type="button" className="button button--small button--danger" onClick={onClose}>
            Odbaci
          </button>
        </div>
      ) : null}
      <div className="dialog-actions">
        <button type="button" className="button" disabled={busy} onClick={close}>
          Zatvori
        </button>
        {editable ? (
          <BusyButton
            busy={busy}
            type="button"
            label="Spremi dane prijevoza"
            busyLabel="Spremanje..."
            onClick={() => void save()}
          />
        ) : null}
      </div>
    </Dialog>
  );
}
