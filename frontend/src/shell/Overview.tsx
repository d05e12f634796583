// The overview page ("Pregled"): status cards, the recommended workflow and
// quick actions. Every button navigates through the guard.
import type { AppInfo } from '../types';
import { ErrorBox } from '../shared/MessageBoxes';
import { BoltIcon, CheckIcon, FlowIcon, ShieldIcon } from './icons';
import type { ModuleId } from './modules';

export const kStatusUnavailable = 'Status aplikacije trenutačno nije moguće dohvatiti.';

interface OverviewProps {
  appInfo: AppInfo | null;
  loading: boolean;
  loadFailed: boolean;
  onNavigate: (target: ModuleId) => void;
}

const kSteps: readonly { number: string; title: string; line: string; target: ModuleId }[] = [
  {
    number: '01',
    title: 'Provjerite djelatnike i postavke',
    line: 'Satnice, dodaci, odjeli i datum valjanosti.',
    target: 'employees',
  },
  {
    number: '02',
    title: 'Unesite mjesečne obračune',
    line: 'Sati, naknade, obustave i raspodjela isplate.',
    target: 'payroll',
  },
  {
    number: '03',
    title: 'Pregledajte zaključane mjesece',
    line: 'Finalizirane snimke ostaju dostupne samo za čitanje.',
    target: 'archive',
  },
];

const kProtections = [
  'Lokalni offline rad',
  'Provjera prije zaključavanja',
  'Verzionirane obračunske snimke',
  'Audit važnih promjena',
] as const;

const kQuickActions: readonly { label: string; tag: string; target: ModuleId }[] = [
  { label: 'Novi djelatnik ili postavke', tag: 'Djelatnici', target: 'employees' },
  { label: 'Otvori obračunski mjesec', tag: 'Obračun', target: 'payroll' },
  { label: 'Uredi odjele i poslovnice', tag: 'Postavke', target: 'settings' },
];

function StatusCards({ appInfo }: { appInfo: AppInfo }) {
  const ready = appInfo.database.ready;
  return (
    <div className="status-cards">
      <section className="status-card">
        <span className="status-card-caption">Sustav</span>
        <strong
          className={ready ? 'status-card-value status-card-value--ready' : 'status-card-value status-card-value--down'}
        >
          {ready ? 'Spreman' : 'Nedostupan'}
        </strong>
        <span className="status-card-note">{appInfo.database.message}</span>
      </section>
      <section className="status-card">
        <span className="status-card-caption">Verzija aplikacije</span>
        <strong className="status-card-value">{appInfo.version}</strong>
        <span className="status-card-note">{appInfo.name}</span>
      </section>
      <section className="status-card">
        <span className="status-card-caption">SQLite shema</span>
        <strong className="status-card-value">{`v${appInfo.database.schemaVersion}`}</strong>
        <span className="status-card-note">Lokalna aplikacijska baza</span>
      </section>
    </div>
  );
}

export function Overview({ appInfo, loading, loadFailed, onNavigate }: OverviewProps) {
  let status;
  if (loadFailed) {
    status = <ErrorBox text={kStatusUnavailable} />;
  } else if (loading || appInfo === null) {
    status = (
      <div className="notice" role="status">
        Provjeravamo vezu s aplikacijom i lokalnom bazom podataka…
      </div>
    );
  } else {
    status = <StatusCards appInfo={appInfo} />;
  }

  return (
    <div className="overview">
      <div className="page-heading">
        <div>
          <span className="eyebrow">Radni prostor</span>
          <h2>Pregled obračuna</h2>
          <p>Kontrolirani tijek od postavki djelatnika do zaključanog mjeseca.</p>
        </div>
        <button type="button" className="button button--primary" onClick={() => onNavigate('payroll')}>
          Nastavi obračun
        </button>
      </div>

      {status}

      <div className="overview-grid">
        <section className="panel workflow">
          <div className="panel-head">
            <span className="panel-icon">
              <FlowIcon />
            </span>
            <div>
              <h3>Radni tijek obračuna</h3>
              <p>Preporučeni redoslijed rada za otvoreni mjesec.</p>
            </div>
            <span className="badge">Phase 0–3</span>
          </div>
          <ol className="steps">
            {kSteps.map((step) => (
              <li key={step.number}>
                <button type="button" className="step" onClick={() => onNavigate(step.target)}>
                  <span className="step-number">{step.number}</span>
                  <span className="step-text">
                    <strong>{step.title}</strong>
                    <span>{step.line}</span>
                  </span>
                  <span className="step-open">Otvori →</span>
                </button>
              </li>
            ))}
          </ol>
        </section>

        <div className="side-panels">
          <section className="panel">
            <div className="panel-head">
              <span className="panel-icon">
                <ShieldIcon />
              </span>
              <h3>Zaštita podataka</h3>
            </div>
            <ul className="ticks">
              {kProtections.map((line) => (
                <li key={line}>
                  <span className="tick">
                    <CheckIcon />
                  </span>
                  {line}
                </li>
              ))}
            </ul>
          </section>

          <section className="panel">
            <div className="panel-head">
              <span className="panel-icon">
                <BoltIcon />
              </span>
              <h3>Brze radnje</h3>
            </div>
            <div className="quick-actions">
              {kQuickActions.map((action) => (
                <button
                  key={action.label}
                  type="button"
                  className="quick-action"
                  onClick={() => onNavigate(action.target)}
                >
                  <span>{action.label}</span>
                  <span className="tag">{action.tag}</span>
                </button>
              ))}
            </div>
          </section>
        </div>
      </div>
    </div>
  );
}
