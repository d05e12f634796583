// The card pane: the prompt to choose or add an employee while none is
// shown, otherwise the employee's head, the card's tabs and the open tab.
import type { ReactNode } from 'react';
import { MessageBoxes } from '../../shared/MessageBoxes';
import { Tabs, tabPanelProps, type TabEntry } from '../../shared/Tabs';

export type CardTab = 'basic' | 'pay' | 'loans' | 'history' | 'audit';

interface EmployeeCardProps {
  shown: boolean; // an employee, or a new one, is on the card
  isNew: boolean;
  active: boolean;
  code: string;
  title: string;
  tab: CardTab;
  onTab: (tab: CardTab) => void;
  error: string;
  success: string;
  showMessages: boolean; // false while a dialog shows them instead
  onNew: () => void;
  children: ReactNode; // the open tab
}

export function EmployeeCard({
  shown,
  isNew,
  active,
  code,
  title,
  tab,
  onTab,
  error,
  success,
  showMessages,
  onNew,
  children,
}: EmployeeCardProps) {
  if (!shown) {
    return (
      <div className="card-pane">
        <div className="empty-card empty-card--page">
          <span className="empty-mark" aria-hidden="true">
            D
          </span>
          <strong>Odaberite djelatnika</strong>
          <p>Odaberite zapis s lijeve strane ili dodajte novog djelatnika.</p>
          <MessageBoxes error={error} success={success} />
          <button type="button" className="button button--primary" onClick={onNew}>
            Dodaj prvog djelatnika
          </button>
        </div>
      </div>
    );
  }
  const tabs: readonly TabEntry<CardTab>[] = [
    { id: 'basic', label: 'Osnovni podaci' },
    { id: 'pay', label: 'Postavke plaće' },
    { id: 'loans', label: 'Krediti', disabled: isNew },
    { id: 'history', label: 'Obračuni' },
    { id: 'audit', label: 'Povijest' },
  ];
  return (
    <div className="card-pane">
      <header className="card-head">
        <div>
          <span className="eyebrow">{isNew ? 'Novi zapis' : code}</span>
          <h2>{title}</h2>
        </div>
        <span className={active ? 'badge badge--active' : 'badge badge--inactive'}>
          {active ? 'AKTIVAN' : 'NEAKTIVAN'}
        </span>
      </header>
      <Tabs
        label="Kartica djelatnika"
        idPrefix="employee"
        tabs={tabs}
        current={tab}
        onSelect={onTab}
        className="card-tabs"
      />
      <div className="card-body" {...tabPanelProps('employee', tab)}>
        {showMessages ? <MessageBoxes error={error} success={success} /> : null}
        {children}
      </div>
    </div>
  );
}
