// A selectable list that renders only the rows in view (windowing by
// @tanstack/react-virtual), so thousands of rows scroll without dropped
// frames. Arrow keys, Page Up/Down, Home and End move the selection across
// the window's edge; the chosen row is scrolled into view. Each row in the
// page says its place in the whole list, which is mostly not in the page.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
import './virtualList.css';

interface VirtualListProps<R> {
  label: string;
  rows: readonly R[];
  rowHeight: number;
  rowKey: (row: R) => number | string;
  selectedKey: number | string | null;
  onChoose: (row: R) => void;
  renderRow: (row: R) => ReactNode;
  rowClass?: (row: R) => string;
  empty: ReactNode;
  className?: string;
}

export function VirtualList<R>({
  label,
  rows,
  rowHeight,
  rowKey,
  selectedKey,
  onChoose,
  renderRow,
  rowClass,
  empty,
  className,
}: VirtualListProps<R>) {
  const scroller = useRef<HTMLDivElement>(null);
  const idPrefix = useId();
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => rowHeight,
    overscan: 8,
  });
  const selectedIndex = rows.findIndex((r) => rowKey(r) === selectedKey);

  useEffect(() => {
    if (selectedIndex >= 0) virtualizer.scrollToIndex(selectedIndex, { align: 'auto' });
  }, [selectedIndex, virtualizer]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    if (rows.length === 0) return;
    const page = Math.max(1, Math.floor((scroller.current?.clientHeight ?? rowHeight) / rowHeight) - 1);
    const from = selectedIndex < 0 ? -1 : selectedIndex;
    const moves: Record<string, number> = {
      ArrowDown: from + 1,
      ArrowUp: from - 1,
      PageDown: from + page,
      PageUp: from - page,
      Home: 0,
      End: rows.length - 1,
    };
    const to = moves[event.key];
    if (to === undefined) return;
    event.preventDefault();
    const row = rows[Math.min(rows.length - 1, Math.max(0, to))];
    if (row !== undefined && rowKey(row) !== selectedKey) onChoose(row);
  };

  const activeId = selectedIndex >= 0 ? `${idPrefix}row-${String(selectedKey)}` : undefined;

  return (
    <div
      ref={scroller}
      className={`virtual-list${className ? ` ${className}` : ''}`}
      role="listbox"
      aria-label={label}
      aria-activedescendant={activeId}
      tabIndex={0}
      onKeyDown={onKeyDown}
    >
      {rows.length === 0 ? (
        <div className="virtual-empty">{empty}</div>
      ) : (
        <div className="virtual-space" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((item) => {
            const row = rows[item.index];
            if (row === undefined) return null;
            const key = rowKey(row);
            const selected = key === selectedKey;
            return (
              <div
                key={key}
                id={`${idPrefix}row-${String(key)}`}
                role="option"
                aria-selected={selected}
                aria-setsize={rows.length}
                aria-posinset={item.index + 1}
                className={`virtual-row${selected ? ' virtual-row--selected' : ''}${rowClass ? ` ${rowClass(row)}` : ''}`}
                style={{ height: rowHeight, transform: `translateY(${item.start}px)` }}
                onClick={() => onChoose(row)}
              >
                {renderRow(row)}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
