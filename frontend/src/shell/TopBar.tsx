// The top bar: page title, the calendar month, and the operator button.
import type { OperatorSessionView } from '../types';
import { CalendarIcon, UserIcon } from './icons';
import { kProductName } from './modules';

interface TopBarProps {
  title: string;
  monthLabel: string;
  session: OperatorSessionView | null;
  onOperator: () => void;
}

export function TopBar({ title, monthLabel, session, onOperator }: TopBarProps) {
  const operatorName = session?.activeOperator?.displayName || 'Nije postavljen';
  return (
    <header className="topbar">
      <div className="topbar-title">
        <h1>{title}</h1>
        <span className="topbar-product">{kProductName}</span>
      </div>
      <div className="topbar-month">
        <CalendarIcon />
        <span className="topbar-month-value">{monthLabel}</span>
        <span className="topbar-separator" aria-hidden="true" />
        <span className="topbar-formula">OBRAČUN · POTVRĐENE FORMULE</span>
      </div>
      <button type="button" className="operator-button" title="Upravljanje operatorima" onClick={onOperator}>
        <span className="operator-avatar">
          <UserIcon />
        </span>
        <span className="operator-text">
          <span className="operator-caption">Operator</span>
          <span className="operator-name">{operatorName}</span>
        </span>
      </button>
    </header>
  );
}
