import { describe, expect, it } from 'vitest';
import { dateTimeText } from './dateTime';

describe('date and time text', () => {
  it.each([
    ['RFC 3339 UTC time, shown in local winter time', '2025-01-31T10:15:02Z', '31. sij 2025. 11:15'],
    ['database time with milliseconds, summer time', '2026-07-04T21:30:00.250Z', '4. srp 2026. 23:30'],
    ['empty', '', '—'],
    ['blank', '   ', '—'],
    ['not a time', 'jučer', 'jučer'],
  ])('%s', (_name, value, want) => {
    expect(dateTimeText(value, 'Europe/Sarajevo')).toBe(want);
  });
});
