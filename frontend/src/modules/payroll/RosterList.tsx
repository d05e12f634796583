// The month's roster as a windowed list: each employee's code, name,
// department, payroll type, entry status and total, and in a month still
// open a button that leaves the employee out of it.
import { memo } from 'react';
import type { PayrollEmployeeListItem } from '../../types';
import { VirtualList } from '../../shared/VirtualList';

const kRowHeight = 58;

export const RosterList = memo(function RosterList({
  rows,
  selectedId,
  onChoose,
  onLeave,
}: {
  rows: PayrollEmployeeListItem[];
  selectedId: number;
  onChoose: (row: PayrollEmployeeListItem) => void;
  onLeave: ((row: PayrollEmployeeListItem) => void) | null; // none in a locked month
}) {
  return (
    <VirtualList
      label="Popis djelatnika u mjesecu"
      className="employee-list"
      rows={rows}
      rowHeight={kRowHeight}
      rowKey={(r) => r.employeeId}
      selectedKey={selectedId}
      onChoose={onChoose}
      empty="Nema djelatnika za odabrani filter."
      renderRow={(r) => (
        <>
          <span className="employee-code">{r.code}</span>
          <span className="employee-name">
            <strong>{r.fullName}</strong>
            <span>
              <span className="roster-code">{`${r.code} · `}</span>
              {`${r.departmentName || 'Bez odjela'} · `}
              <span className={`type-badge type-badge--${r.payrollType.toLowerCase()}`}>{r.payrollType}</span>
            </span>
          </span>
          <span className="employee-pay">
            <span className={`entry-status entry-status--${r.status.toLowerCase()}`}>{r.statusLabel}</span>
            <span>{r.totalPayment}</span>
          </span>
          {onLeave ? (
            <button
              type="button"
              className="leave-button"
              title="Nije radio ovaj mjesec"
              aria-label={`Označi da ${r.fullName} nije radio ovaj mjesec`}
              onClick={(event) => {
                event.stopPropagation();
                onLeave(r);
              }}
            >
              ×
            </button>
          ) : null}
        </>
      )}
    />
  );
});
