// Asks what to do with unsaved edits before a postponed navigation runs.
// Always the topmost layer.
import { otherUnsavedSentence } from '../shared/unsaved';
import { discardAllChanges, stayOnForm, useUnsavedState } from './store';

export function UnsavedChangesDialog() {
  const { sources, pending } = useUnsavedState();
  const first = sources[0];
  if (pending === null || first === undefined) return null;
  const others = otherUnsavedSentence(sources.length - 1);
  return (
    <div className="overlay overlay--unsaved">
      <section
        className="dialog unsaved"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="unsaved-title"
        aria-describedby="unsaved-text"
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
          <button type="button" className="button" onClick={stayOnForm} autoFocus>
            Ostani
          </button>
          <button type="button" className="button button--danger" onClick={discardAllChanges}>
            Odbaci promjene
          </button>
        </div>
      </section>
    </div>
  );
}
