// The about panel: application name and version, the employer's data and the
// active operator. Closes on ×, "Zatvori", a click outside and Escape.
import { Dialog } from '../shared/Dialog';
import type { AppInfo, OperatorSessionView, OrganizationSettings } from '../types';
import { ErrorBox } from '../shared/MessageBoxes';
import { BrandMark } from './icons';
import { kProductName } from './modules';

export interface AboutState {
  open: boolean;
  loading: boolean;
  organization: OrganizationSettings | null;
  error: string;
}

interface AboutPanelProps {
  state: AboutState;
  appInfo: AppInfo | null;
  session: OperatorSessionView | null;
  onClose: () => void;
}

function orEmpty(value: string | undefined): string {
  return value && value.trim() !== '' ? value : 'Nije uneseno';
}

export function AboutPanel({ state, appInfo, session, onClose }: AboutPanelProps) {
  let employer;
  if (state.loading) {
    employer = <p className="muted">Učitavanje organizacijskih podataka…</p>;
  } else if (state.error) {
    employer = <ErrorBox text={state.error} />;
  } else {
    const org = state.organization;
    employer = (
      <dl className="facts">
        <dt>Naziv</dt>
        <dd>{orEmpty(org?.employerName)}</dd>
        <dt>Sjedište</dt>
        <dd>{orEmpty(org?.employerAddress)}</dd>
        <dt>ID broj</dt>
        <dd>{orEmpty(org?.employerTaxId)}</dd>
        <dt>Aktivni operator</dt>
        <dd>{session?.activeOperator?.displayName || 'Nije postavljen'}</dd>
      </dl>
    );
  }

  return (
    <Dialog className="about overlay--about" labelledBy="about-title" onCancel={onClose} closeOnBackdrop>
      <button type="button" className="dialog-close" aria-label="Zatvori informacije o aplikaciji" onClick={onClose}>
        ×
      </button>
      <div className="about-head">
        <BrandMark />
        <div>
          <span className="eyebrow">O aplikaciji</span>
          <h2 id="about-title">{appInfo?.name || kProductName}</h2>
          <span className="about-version">{`Verzija ${appInfo?.version || '—'}`}</span>
        </div>
      </div>
      <p className="dialog-text">
        Lokalna desktop aplikacija za siguran obračun plaća, vođenje obračunskih mjeseci i izradu poslovnih dokumenata.
      </p>
      <section className="about-section">
        <h3>Poslodavac</h3>
        {employer}
      </section>
      <footer className="about-footer">
        <span>Podaci aplikacije pohranjuju se lokalno na računalu.</span>
        <button type="button" className="button" onClick={onClose}>
          Zatvori
        </button>
      </footer>
    </Dialog>
  );
}
