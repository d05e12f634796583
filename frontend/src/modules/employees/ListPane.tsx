// The employee list pane: search, the show-inactive flag and the windowed
// list. It keeps the search text itself, so a key press renders this pane
// only; the card beside it is untouched until a row is chosen.
import { memo, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import type { EmployeeListItem } from '../../types';
import { CheckField } from '../../shared/Fields';
import { SearchField } from '../../shared/SearchField';
import { VirtualList } from '../../shared/VirtualList';
import { searchMatcher } from './forms';

const kSearchDelayMs = 250;
const kRowHeight = 58;

export interface ListResult {
  search: string;
  includeInactive: boolean;
  rows: EmployeeListItem[];
}

interface ListPaneProps {
  // The everyone-list for the current flag, and the answer to the latest
  // search; between a key and the reload the pane filters the former itself.
  everyone: ListResult | null;
  answer: ListResult | null;
  showInactive: boolean;
  selectedId: number | null;
  searchRef: MutableRefObject<string>; // the text typed, for the screen's reloads
  reload: (search: string, includeInactive: boolean) => void;
  onShowInactive: (flag: boolean) => void;
  onChoose: (row: EmployeeListItem) => void;
  onNew: () => void;
}

export const ListPane = memo(function ListPane({
  everyone,
  answer,
  showInactive,
  selectedId,
  searchRef,
  reload,
  onShowInactive,
  onChoose,
  onNew,
}: ListPaneProps) {
  const [search, setSearch] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const rows = useMemo(() => {
    if (answer && answer.search === search.trim() && answer.includeInactive === showInactive) return answer.rows;
    if (everyone && everyone.includeInactive === showInactive) return everyone.rows.filter(searchMatcher(search));
    return answer?.rows ?? [];
  }, [answer, everyone, search, showInactive]);

  // The list is reloaded 250 ms after the last key; each key restarts the wait.
  const onSearch = (text: string): void => {
    setSearch(text);
    searchRef.current = text;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => reload(text, showInactive), kSearchDelayMs);
  };

  return (
    <div className="list-pane">
      <header className="pane-head">
        <div>
          <span className="eyebrow">Evidencija</span>
          <h2>Djelatnici</h2>
        </div>
        <button type="button" className="button button--primary button--small" onClick={onNew}>
          + Novi
        </button>
      </header>
      <div className="list-filters">
        <SearchField
          label="Pretraži djelatnike"
          placeholder="Pretraži šifru ili ime..."
          value={search}
          onChange={onSearch}
        />
        <CheckField
          id="employees-show-inactive"
          label="Prikaži neaktivne"
          checked={showInactive}
          onChange={(flag) => {
            clearTimeout(timer.current);
            onShowInactive(flag);
          }}
        />
      </div>
      <div className="list-captions" aria-hidden="true">
        <span>Šifra</span>
        <span>Djelatnik</span>
        <span>Satnica</span>
      </div>
      <VirtualList
        label="Popis djelatnika"
        className="employee-list"
        rows={rows}
        rowHeight={kRowHeight}
        rowKey={(r) => r.id}
        selectedKey={selectedId}
        onChoose={onChoose}
        rowClass={(r) => (r.active ? '' : 'virtual-row--inactive')}
        empty="Nema djelatnika za odabrani filter."
        renderRow={(r) => (
          <>
            <span className="employee-code">{r.code}</span>
            <span className="employee-name">
              <strong>{r.fullName}</strong>
              <span>{`${r.departmentName || 'Bez odjela'} · ${r.payrollType}`}</span>
            </span>
            <span className="employee-pay">{r.mainCompensation}</span>
          </>
        )}
      />
      <footer className="list-count">{`${rows.length} zapisa`}</footer>
    </div>
  );
});
