// A report preview's table (the program's ready-formatted columns and rows)
// and its totals. Only the rows in view are in the page (windowing by
// @tanstack/react-virtual), so a month of thousands of entries opens and
// scrolls at once. The head stays on top and an optional total row at the
// bottom of the scrolling box; both belong to the same table, so their
// columns stay aligned with the rows. The box takes the focus and scrolls
// with the arrow and page keys.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useMemo, useRef } from 'react';
import type { ReportValueView } from '../types';
import './reportTable.css';

const kRowHeight = 34;
// However low the space left for the box, it keeps the head, a few rows and
// the total row in sight (the page around it scrolls instead).
const kHeadAllowance = 56;
const kTotalAllowance = 40;
const kRowsAlwaysShown = 4;
// Column widths come from the longest text of each column, so that they do
// not change while rows come and go during scrolling.
const kCharWidth = 7.4;
const kCellPadding = 22;
const kMinChars = 5;
// Longer texts (a payslip line's description) end in an ellipsis and show
// whole as the cell's tooltip, so that the amounts stay in sight.
const kMaxChars = 32;

interface ReportTableProps {
  label: string;
  columns: readonly string[];
  rows: readonly (readonly string[])[];
  // The report type: says which columns hold amounts or hours.
  type: string;
  // Shown pinned under the rows, set off as the report's total.
  totalRow?: readonly string[] | null;
  className?: string;
  // The box takes the height its flex column leaves it (style sheet), down to
  // a few rows and up to all of them; otherwise it is as tall as its rows up
  // to the style sheet's limit.
  fill?: boolean;
}

// The first column holding amounts or hours; it and the rest are right-aligned.
function firstNumericColumn(type: string): number {
  switch (type) {
    case 'MONTHLY_OVERVIEW':
    case 'PAYSLIP':
      return 2;
    case 'CASH_ORDER':
    case 'EMPLOYEE_CARD':
      return 3;
    default:
      return 4;
  }
}

function columnWidths(
  columns: readonly string[],
  rows: readonly (readonly string[])[],
  totalRow: readonly string[] | null,
): number[] {
  const chars = columns.map((c) => Math.max(kMinChars, ...c.split(' ').map((word) => word.length)));
  const measure = (row: readonly string[]): void => {
    for (let i = 0; i < chars.length; i++) {
      const n = row[i]?.length ?? 0;
      if (n > (chars[i] ?? 0)) chars[i] = n;
    }
  };
  for (const row of rows) measure(row);
  if (totalRow) measure(totalRow);
  return chars.map((n) => Math.round(Math.min(n, kMaxChars) * kCharWidth + kCellPadding));
}

export function ReportTable({
  label,
  type,
  columns,
  rows,
  totalRow = null,
  className,
  fill = false,
}: ReportTableProps) {
  const numericFrom = firstNumericColumn(type);
  const scroller = useRef<HTMLDivElement>(null);
  const widths = useMemo(() => columnWidths(columns, rows, totalRow), [columns, rows, totalRow]);
  const width = widths.reduce((a, b) => a + b, 0);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => kRowHeight,
    overscan: 6,
  });
  const items = virtualizer.getVirtualItems();
  const before = items[0]?.start ?? 0;
  const after = items.length > 0 ? virtualizer.getTotalSize() - (items[items.length - 1]?.end ?? 0) : 0;
  const align = (i: number): string | undefined => (i >= numericFrom ? 'num' : undefined);
  const boxHeight = (shownRows: number): number =>
    kHeadAllowance + shownRows * kRowHeight + (totalRow ? kTotalAllowance : 0);
  const minHeight = boxHeight(Math.min(rows.length, kRowsAlwaysShown));
  // Filling a flex column: no taller than all its rows.
  const style = fill ? { minHeight, maxHeight: boxHeight(rows.length) } : { minHeight };

  return (
    <div
      ref={scroller}
      className={`report-table${className ? ` ${className}` : ''}`}
      style={style}
      tabIndex={0}
      role="group"
      aria-label={label}
    >
      <table
        className="data-table report-grid"
        aria-label={label}
        aria-rowcount={rows.length + 1 + (totalRow ? 1 : 0)}
        style={{ width, minWidth: '100%' }}
      >
        <colgroup>
          {widths.map((w, i) => (
            <col key={i} style={{ width: w }} />
          ))}
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
            {columns.map((c, i) => (
              <th key={i} scope="col" className={align(i)}>
                {c}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {before > 0 ? <tr className="report-spacer" aria-hidden="true" style={{ height: before }} /> : null}
          {items.map((item) => {
            const row = rows[item.index];
            if (row === undefined) return null;
            return (
              <tr key={item.index} aria-rowindex={item.index + 2} style={{ height: kRowHeight }}>
                {columns.map((_, i) => {
                  const text = row[i] ?? '';
                  return (
                    <td key={i} className={align(i)} title={text.length > kMaxChars ? text : undefined}>
                      {text}
                    </td>
                  );
                })}
              </tr>
            );
          })}
          {after > 0 ? <tr className="report-spacer" aria-hidden="true" style={{ height: after }} /> : null}
        </tbody>
        {totalRow ? (
          <tfoot>
            <tr className="report-total" aria-rowindex={rows.length + 2}>
              {columns.map((_, i) => (
                <td key={i} className={align(i)}>
                  {totalRow[i] ?? ''}
                </td>
              ))}
            </tr>
          </tfoot>
        ) : null}
      </table>
    </div>
  );
}

export function ReportTotals({ totals, label }: { totals: readonly ReportValueView[]; label?: string }) {
  if (totals.length === 0) return null;
  return (
    <dl className="totals" aria-label={label}>
      {totals.map((t) => (
        <div key={t.label}>
          <dt>{t.label}</dt>
          <dd>{t.value}</dd>
        </div>
      ))}
    </dl>
  );
}
