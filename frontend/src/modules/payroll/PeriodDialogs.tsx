// The three dialogs of the period page: opening a month, locking one after
// the check of its blockers, and reopening a locked one with a reason.
import { useEffect, type FormEvent } from 'react';
import type { PayrollPeriodLockBlockerView, PayrollPeriodReopenSummaryView, PayrollPeriodView } from '../../types';
import { Dialog } from '../../shared/Dialog';
import { BusyButton, TextAreaField } from '../../shared/Fields';
import { ErrorBox } from '../../shared/MessageBoxes';
import { PinField } from '../../shared/PinField';

interface OpenMonthDialogProps {
  month: string;
  busy: boolean;
  error: string; // the field's own check
  onMonth: (value: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function OpenMonthDialog({ month, busy, error, onMonth, onSubmit, onClose }: OpenMonthDialogProps) {
  const submit = (event: FormEvent): void => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <Dialog className="period-dialog" labelledBy="open-month-title" onCancel={onClose} initialFocus="#open-month-value">
      <form noValidate onSubmit={submit}>
        <span className="eyebrow">Novi obračunski period</span>
        <h2 id="open-month-title">Otvori mjesec</h2>
        <p className="dialog-text">Svaki mjesec može postojati samo jednom. Novi period bit će odmah otvoren za rad.</p>
        <div className={`field${error ? ' field--invalid' : ''}`}>
          <label htmlFor="open-month-value">Mjesec *</label>
          <input
            id="open-month-value"
            type="month"
            required
            value={month}
            placeholder="GGGG-MM"
            onChange={(e) => onMonth(e.target.value)}
            aria-invalid={error ? true : undefined}
            aria-describedby={error ? 'open-month-value-error' : undefined}
          />
          {error ? (
            <span className="field-error" id="open-month-value-error">
              {error}
            </span>
          ) : null}
        </div>
        <div className="dialog-actions">
          <button type="button" className="button" disabled={busy} onClick={onClose}>
            Odustani
          </button>
          <BusyButton busy={busy} label="Otvori mjesec" busyLabel="Otvaranje..." />
        </div>
      </form>
    </Dialog>
  );
}

export type LockCheck =
  { state: 'checking' } | { state: 'ready' } | { state: 'blocked'; blockers: PayrollPeriodLockBlockerView[] };

interface LockDialogProps {
  period: PayrollPeriodView;
  check: LockCheck;
  pin: string;
  pinError: string;
  busy: boolean;
  error: string;
  onPin: (value: string) => void;
  onConfirm: () => void;
  onClose: () => void;
}

export function LockDialog({ period, check, pin, pinError, busy, error, onPin, onConfirm, onClose }: LockDialogProps) {
  const submit = (event: FormEvent): void => {
    event.preventDefault();
    if (check.state === 'ready' && !busy && pin.length >= 4) onConfirm();
  };
  // The PIN field appears only once the check has passed; the dialog opened
  // before it with the focus on its first button, so the field takes it then.
  const ready = check.state === 'ready';
  useEffect(() => {
    if (ready) document.getElementById('lock-pin')?.focus();
  }, [ready]);
  return (
    <Dialog className="period-dialog" labelledBy="lock-title" onCancel={onClose}>
      <form noValidate onSubmit={submit}>
        <span className="eyebrow">Promjena statusa</span>
        <h2 id="lock-title">{`Zaključavanje: ${period.label}`}</h2>
        <ErrorBox text={error} />
        {check.state === 'checking' ? (
          <p className="dialog-text lock-checking" role="status">
            <span className="spinner" aria-hidden="true" />
            Provjera svih aktivnih djelatnika i dovršenosti obračuna...
          </p>
        ) : null}
        {check.state === 'ready' ? (
          <>
            <p className="dialog-text">
              Svi podržani obračuni su dovršeni i raspodjele isplate su ispravne. Prije zaključavanja aplikacija će
              izraditi i provjeriti sigurnosnu kopiju.
            </p>
            <PinField id="lock-pin" label="PIN aktivnog operatora *" value={pin} error={pinError} onChange={onPin} />
            {busy ? (
              <p className="lock-progress" role="status">
                <span className="spinner" aria-hidden="true" />
                Izrada i provjera sigurnosne kopije, zatim zaključavanje mjeseca…
              </p>
            ) : null}
          </>
        ) : null}
        {check.state === 'blocked' ? (
          <>
            <p className="dialog-text">Mjesec nije moguće zaključati dok se ne uklone sljedeće blokade:</p>
            <ul className="blocker-list" aria-label="Blokade zaključavanja">
              {check.blockers.map((b, i) => (
                <li key={`${b.code}-${b.employeeId}-${i}`}>
                  <strong>{b.employeeCode || 'Obračunski mjesec'}</strong>
                  <span>{b.message}</span>
                </li>
              ))}
            </ul>
          </>
        ) : null}
        <div className="dialog-actions">
          <button type="button" className="button" disabled={busy} onClick={onClose}>
            {check.state === 'ready' ? 'Odustani' : 'Zatvori'}
          </button>
          {check.state === 'ready' ? (
            <BusyButton
              busy={busy}
              label="Izradi backup i zaključi"
              busyLabel="Backup i zaključavanje..."
              kind="danger"
              disabled={pin.length < 4}
            />
          ) : null}
        </div>
      </form>
    </Dialog>
  );
}

interface ReopenDialogProps {
  summary: PayrollPeriodReopenSummaryView;
  reason: string;
  pin: string;
  pinError: string;
  busy: boolean;
  error: string;
  onReason: (value: string) => void;
  onPin: (value: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function ReopenDialog({
  summary,
  reason,
  pin,
  pinError,
  busy,
  error,
  onReason,
  onPin,
  onSubmit,
  onClose,
}: ReopenDialogProps) {
  const ready = !busy && reason.trim() !== '' && pin.length >= 4;
  const submit = (event: FormEvent): void => {
    event.preventDefault();
    if (ready) onSubmit();
  };
  return (
    <Dialog className="period-dialog" labelledBy="reopen-title" onCancel={onClose} initialFocus="#reopen-reason">
      <form noValidate onSubmit={submit}>
        <span className="eyebrow">Kontrolirana korekcija</span>
        <h2 id="reopen-title">{`Ponovno otvori: ${summary.period.label}`}</h2>
        <p className="dialog-text">
          Podaci će ponovno postati izmjenjivi. Razlog i operator trajno se evidentiraju u povijesti perioda.
        </p>
        <ErrorBox text={error} />
        <dl className="facts reopen-summary" aria-label="Sažetak mjeseca">
          <dt>Finalizirani obračuni</dt>
          <dd>{summary.finalizedCount}</dd>
          <dt>Ukupna isplata</dt>
          <dd>{summary.totalPayment}</dd>
          <dt>Na račun</dt>
          <dd>{summary.accountPayment}</dd>
          <dt>Gotovina</dt>
          <dd>{summary.cashPayment}</dd>
          <dt>Aktivni operator</dt>
          <dd>{summary.operator || '—'}</dd>
        </dl>
        <TextAreaField
          id="reopen-reason"
          label="Razlog ponovnog otvaranja *"
          rows={3}
          maxLength={500}
          value={reason}
          onChange={onReason}
        />
        <PinField id="reopen-pin" label="PIN aktivnog operatora *" value={pin} error={pinError} onChange={onPin} />
        <div className="dialog-actions">
          <button type="button" className="button" disabled={busy} onClick={onClose}>
            Odustani
          </button>
          <BusyButton busy={busy} label="Ponovno otvori" busyLabel="Otvaranje..." disabled={!ready} />
        </div>
      </form>
    </Dialog>
  );
}
