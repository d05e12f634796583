// The left pane of the entry workspace: the way back, the transport grid,
// the month's progress, the roster's toolbar and search, and the roster.
import type { PayrollEmployeeListItem, PayrollPeriodView } from '../../types';
import { SearchField } from '../../shared/SearchField';
import { RosterList } from './RosterList';
import { countStatus } from './entry';

interface RosterPaneProps {
  period: PayrollPeriodView;
  roster: readonly PayrollEmployeeListItem[]; // the whole month
  shown: PayrollEmployeeListItem[]; // what the search leaves
  search: string;
  loading: boolean;
  selectedId: number;
  busy: boolean;
  editable: boolean;
  onSearch: (text: string) => void;
  onBack: () => void;
  onOpenGrid: () => void;
  onStartAdd: () => void;
  onChoose: (row: PayrollEmployeeListItem) => void;
  onLeave: (row: PayrollEmployeeListItem) => void;
}

export function RosterPane({
  period,
  roster,
  shown,
  search,
  loading,
  selectedId,
  busy,
  editable,
  onSearch,
  onBack,
  onOpenGrid,
  onStartAdd,
  onChoose,
  onLeave,
}: RosterPaneProps) {
  const completed = countStatus(roster, 'COMPLETED');
  const drafts = countStatus(roster, 'DRAFT');
  return (
    <div className="list-pane">
      <header className="pane-head entry-head">
        <button type="button" className="button button--small" aria-label="Povratak na periode" onClick={onBack}>
          ←
        </button>
        <div>
          <span className="eyebrow">Obračun po djelatniku</span>
          <h2>{period.label}</h2>
        </div>
      </header>
      <div className="entry-grid-row">
        <button type="button" className="button button--small" disabled={busy} onClick={onOpenGrid}>
          Prijevoz · brzi unos
        </button>
      </div>
      <div className="entry-progress">
        <span>{`${completed} dovršeno`}</span>
        <span>{`${drafts} u tijeku`}</span>
        <span className={`status${period.status === 'LOCKED' ? ' status--done' : ''}`}>{period.statusLabel}</span>
      </div>
      {editable ? (
        <div className="entry-toolbar">
          <strong>Popis za mjesec</strong>
          <span>{`${roster.length} uključenih`}</span>
          <button type="button" className="button button--small" disabled={busy} onClick={onStartAdd}>
            + Dodaj
          </button>
        </div>
      ) : null}
      <div className="list-filters">
        <SearchField
          label="Pretraži djelatnike"
          placeholder="Pretraži šifru ili ime..."
          value={search}
          onChange={onSearch}
        />
      </div>
      {loading && roster.length === 0 ? (
        <p className="empty-line">Učitavanje djelatnika...</p>
      ) : (
        <RosterList rows={shown} selectedId={selectedId} onChoose={onChoose} onLeave={editable ? onLeave : null} />
      )}
      <footer className="list-count">{`${roster.length} djelatnika · ${completed} dovršeno`}</footer>
    </div>
  );
}
