// Asks what to do with unsaved edits before a postponed navigation runs.
// Always the topmost layer.
import { Dialog } from '../shared/Dialog';
import { otherUnsavedSentence } from '../shared/unsaved';
import { discardAllChanges, stayOnForm, useUnsavedState } from './store';

export function UnsavedChangesDialog() {
  const { sources, pending } = useUnsavedState();
  const first = sources[0];
  if (pending === null || first === undefined) return null;
  const others = otherUnsavedSentence(sources.length - 1);
  return (
    <Dialog
      className="unsaved"
      role="alertdialog"
      labelledBy="unsaved-title"
      describedBy="unsaved-text"
      onCancel={stayOnForm}
    >
      <span className="warning-mark" aria-hidden="true">
        !
      </span>
      <span className="eyebrow">Nespremljene promjene</span>
      <h2 id="unsaved-title">Želite li odbaciti unesene podatke?</h2>
      <p id="unsaved-text" className="dialog-text">
        Promjene u obrascu <strong>{first.label}</strong> još nisu spremljene.
        {others ? ` ${others}` : ''}
      </p>
      <p className="dialog-note">Ako nastavite, nespremljeni unos bit će trajno odbačen.</p>
      <div className="dialog-actions">
        <button type="button" className="button" onClick={stayOnForm}>
          Ostani
        </button>
        <button type="button" className="button button--danger" onClick={discardAllChanges}>
          Odbaci promjene
        </button>
      </div>
    </Dialog>
  );
}
