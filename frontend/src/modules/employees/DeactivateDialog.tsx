// The confirmation that deactivates an employee, with its required reason.
import { Dialog } from '../../shared/Dialog';
import { BusyButton, TextAreaField } from '../../shared/Fields';
import { ErrorBox } from '../../shared/MessageBoxes';

export const kReasonField = 'employee-deactivate-reason';

export function DeactivateDialog({
  reason,
  reasonError,
  error,
  busy,
  onReason,
  onConfirm,
  onCancel,
}: {
  reason: string;
  reasonError: string | undefined;
  error: string;
  busy: boolean;
  onReason: (text: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <Dialog
      className="deactivate"
      labelledBy="deactivate-title"
      initialFocus={`#${kReasonField}`}
      onCancel={() => {
        if (!busy) onCancel();
      }}
    >
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          onConfirm();
        }}
      >
        <span className="eyebrow">Potvrda</span>
        <h2 id="deactivate-title">Deaktivacija djelatnika</h2>
        <p className="dialog-text">Zapis i sva povijest ostat će sačuvani. Upišite razlog deaktivacije.</p>
        <ErrorBox text={error} />
        <TextAreaField
          id={kReasonField}
          label="Razlog *"
          rows={3}
          value={reason}
          error={reasonError}
          onChange={onReason}
        />
        <div className="dialog-actions">
          <button type="button" className="button" disabled={busy} onClick={onCancel}>
            Odustani
          </button>
          <BusyButton busy={busy} label="Deaktiviraj" busyLabel="Spremanje..." kind="danger" />
        </div>
      </form>
    </Dialog>
  );
}
