// The list of audit events under a record (an employee, a month, the data
// protection operations): newest first as the program sends them, each with
// what happened, when and by whom, and the reason when one was given.
import type { AuditEntryView } from '../types';
import { dateTimeText } from './dateTime';

export interface AuditItem {
  key: string;
  title: string;
  meta: string;
  detail?: string;
}

// A business audit event as the record's history shows it; events the
// program wrote itself are by "sustav".
export function auditItems(entries: readonly AuditEntryView[], reasonPrefix = 'Razlog: '): AuditItem[] {
  return entries.map((e, i) => ({
    key: `${e.createdAt}-${i}`,
    title: e.action,
    meta: `${dateTimeText(e.createdAt)} · ${e.actor.trim() || 'sustav'}`,
    ...(e.reason ? { detail: `${reasonPrefix}${e.reason}` } : {}),
  }));
}

export function AuditList({
  items,
  empty,
  label,
  className,
}: {
  items: readonly AuditItem[];
  empty: string;
  label?: string;
  className?: string;
}) {
  if (items.length === 0) return <p className="empty-line">{empty}</p>;
  return (
    <ol className={className ? `audit-list ${className}` : 'audit-list'} aria-label={label}>
      {items.map((item) => (
        <li key={item.key}>
          <strong>{item.title}</strong>
          <span className="audit-meta">{item.meta}</span>
          {item.detail ? <span className="audit-reason">{item.detail}</span> : null}
        </li>
      ))}
    </ol>
  );
}
