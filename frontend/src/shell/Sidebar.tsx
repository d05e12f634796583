// The dark sidebar: brand, the six modules, system status, the calendar
// month and the about button.
import type { AppInfo } from '../types';
import { BrandMark, InfoIcon, ModuleIcon } from './icons';
import { kModules, kProductName, type ModuleId } from './modules';

interface SidebarProps {
  current: ModuleId;
  appInfo: AppInfo | null;
  monthLabel: string;
  onNavigate: (target: ModuleId) => void;
  onAbout: () => void;
}

export function Sidebar({ current, appInfo, monthLabel, onNavigate, onAbout }: SidebarProps) {
  const ready = appInfo?.database.ready === true;
  return (
    <aside className="sidebar">
      <div className="brand">
        <BrandMark />
        <div className="brand-text">
          <span className="brand-name">{kProductName}</span>
          <span className="brand-subtitle">Obračun plaća</span>
        </div>
      </div>

      <nav className="nav" aria-label="Glavna navigacija">
        {kModules.map((m) => (
          <button
            key={m.id}
            type="button"
            className={m.id === current ? 'nav-item nav-item--current' : 'nav-item'}
            aria-current={m.id === current ? 'page' : undefined}
            onClick={() => onNavigate(m.id)}
          >
            <ModuleIcon id={m.id} />
            <span>{m.label}</span>
          </button>
        ))}
      </nav>

      <div className="sidebar-footer">
        <div className="sidebar-status">
          <span className={ready ? 'status-dot status-dot--ready' : 'status-dot'} aria-hidden="true" />
          <span className="sidebar-caption">Sustav</span>
          <span className="sidebar-status-text">{ready ? 'Spreman' : 'Provjera...'}</span>
        </div>
        <div className="sidebar-month">
          <span className="sidebar-caption">Obračunski mjesec</span>
          <span className="sidebar-month-value">{monthLabel}</span>
        </div>
        <button type="button" className="about-button" title="O aplikaciji" aria-label="O aplikaciji" onClick={onAbout}>
          <InfoIcon />
        </button>
      </div>
    </aside>
  );
}
