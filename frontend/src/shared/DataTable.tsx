// A read-only table of a handful to a few hundred rows (loans, payroll
// history, operators): column titles, alignment and an empty-state line.
import type { ReactNode } from 'react';
import './dataTable.css';

export interface Column<R> {
  title: string;
  align?: 'left' | 'right';
  render: (row: R) => ReactNode;
}

interface DataTableProps<R> {
  label: string;
  columns: readonly Column<R>[];
  rows: readonly R[];
  rowKey: (row: R, index: number) => string | number;
  rowClass?: (row: R) => string;
  empty: string;
  footer?: ReactNode;
}

export function DataTable<R>({ label, columns, rows, rowKey, rowClass, empty, footer }: DataTableProps<R>) {
  if (rows.length === 0) return <p className="empty-line">{empty}</p>;
  return (
    <div className="table-wrap">
      <table className="data-table" aria-label={label}>
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c.title} scope="col" className={c.align === 'right' ? 'num' : undefined}>
                {c.title}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, i) => (
            <tr key={rowKey(row, i)} className={rowClass?.(row)}>
              {columns.map((c) => (
                <td key={c.title} className={c.align === 'right' ? 'num' : undefined}>
                  {c.render(row)}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      {footer}
    </div>
  );
}
