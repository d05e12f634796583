// The two dialogs of the month's roster: adding an employee back to the
// month, and leaving one out of it ("nije radio").
import type { PayrollEmployeeCandidateView, PayrollEmployeeListItem, PayrollPeriodView } from '../../types';
import { Dialog } from '../../shared/Dialog';
import { BusyButton } from '../../shared/Fields';

export function AddEmployeeDialog({
  period,
  candidates,
  busy,
  onAdd,
  onClose,
}: {
  period: PayrollPeriodView;
  candidates: readonly PayrollEmployeeCandidateView[];
  busy: boolean;
  onAdd: (candidate: PayrollEmployeeCandidateView) => void;
  onClose: () => void;
}) {
  return (
    <Dialog className="period-dialog" labelledBy="entry-add-title" onCancel={() => !busy && onClose()}>
      <span className="eyebrow">Mjesečni popis</span>
      <h2 id="entry-add-title">{`Dodaj djelatnika · ${period.label}`}</h2>
      <p className="dialog-text">Prikazani su aktivni djelatnici koji su označeni da nisu radili ovaj mjesec.</p>
      {candidates.length === 0 ? (
        <p className="empty-line">Svi aktivni djelatnici već su uključeni u ovaj mjesec.</p>
      ) : (
        <ul className="candidate-list">
          {candidates.map((c) => (
            <li key={c.employeeId}>
              <button
                type="button"
                className={`candidate${c.hasSavedEntry ? ' candidate--saved' : ''}`}
                disabled={busy}
                onClick={() => onAdd(c)}
              >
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
        <button type="button" className="button" disabled={busy} onClick={onClose}>
          Zatvori
        </button>
      </div>
    </Dialog>
  );
}

export function LeaveDialog({
  period,
  row,
  busy,
  onLeave,
  onClose,
}: {
  period: PayrollPeriodView;
  row: PayrollEmployeeListItem;
  busy: boolean;
  onLeave: () => void;
  onClose: () => void;
}) {
  return (
    <Dialog className="period-dialog" labelledBy="entry-leave-title" onCancel={() => !busy && onClose()}>
      <span className="eyebrow">Mjesečni popis</span>
      <h2 id="entry-leave-title">{`Nije radio: ${row.fullName}`}</h2>
      <p className="dialog-text">
        Djelatnik će biti uklonjen samo iz obračuna za <strong>{period.label}</strong>. Njegova kartica i ostali mjeseci
        ostaju nepromijenjeni.
      </p>
      {row.status === 'DRAFT' || row.status === 'COMPLETED' ? (
        <p className="dialog-text">
          Spremljeni obračun neće biti obrisan. Neće ući u zaključavanje ni izvještaje, a vratit će se ako djelatnika
          ponovno dodate.
        </p>
      ) : null}
      <div className="dialog-actions">
        <button type="button" className="button" disabled={busy} onClick={onClose}>
          Odustani
        </button>
        <BusyButton
          busy={busy}
          type="button"
          kind="danger"
          label="Nije radio ovaj mjesec"
          busyLabel="Spremanje..."
          onClick={onLeave}
        />
      </div>
    </Dialog>
  );
}
