// Shown when the start-up checks failed: no module may be used without a
// known operator, so the only way on is to try again. A page opened without
// the program's token cannot be helped by retrying; it says which address to
// open instead.
import { Dialog } from '../shared/Dialog';
import { ErrorBox } from '../shared/MessageBoxes';
import { kStatusUnavailable } from './Overview';

export interface StartFailure {
  text: string;
  denied: boolean; // the program refused the page's token
}

export function StartFailureDialog({
  failure,
  busy,
  onRetry,
}: {
  failure: StartFailure;
  busy: boolean;
  onRetry: () => void;
}) {
  if (failure.denied) {
    return (
      <Dialog
        className="start-failure"
        role="alertdialog"
        labelledBy="start-failure-title"
        describedBy="start-failure-text"
      >
        <span className="eyebrow">Pristup odbijen</span>
        <h2 id="start-failure-title">Otvorite adresu koju je program ispisao</h2>
        <p id="start-failure-text" className="dialog-text">
          Ova kartica nema pristupni ključ programa. Kelmira Vantor pri pokretanju ispisuje punu adresu s pristupnim
          ključem (završava s „#token=…”); otvorite upravo tu adresu.
        </p>
      </Dialog>
    );
  }
  return (
    <Dialog
      className="start-failure"
      role="alertdialog"
      labelledBy="start-failure-title"
      describedBy="start-failure-text"
      initialFocus="#start-retry"
    >
      <span className="eyebrow">Provjera pri pokretanju</span>
      <h2 id="start-failure-title">{kStatusUnavailable}</h2>
      <p id="start-failure-text" className="dialog-text">
        Bez provjere aplikacije i aktivnog operatora moduli ostaju zaključani. Pokušajte ponovno; ako se pogreška
        ponavlja, zatvorite i ponovno pokrenite program.
      </p>
      <ErrorBox text={failure.text} />
      <div className="dialog-actions">
        <button id="start-retry" type="button" className="button button--primary" disabled={busy} onClick={onRetry}>
          {busy ? 'Provjera…' : 'Pokušaj ponovno'}
        </button>
      </div>
    </Dialog>
  );
}
