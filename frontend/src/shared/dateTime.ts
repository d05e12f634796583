// The one Croatian date-and-time text of the interface: medium date with a
// short time. "—" for nothing; a text that is not a time is shown as it is.
// The format is made on first use, not while the page's script starts.
import { once } from './once';

const kOptions: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' };
const local = once(() => new Intl.DateTimeFormat('hr-HR', kOptions));

function format(timeZone?: string): Intl.DateTimeFormat {
  if (timeZone === undefined) return local();
  return new Intl.DateTimeFormat('hr-HR', { ...kOptions, timeZone });
}

// timeZone is for tests; the page uses its own.
export function dateTimeText(value: string, timeZone?: string): string {
  if (value.trim() === '') return '—';
  const time = Date.parse(value);
  return Number.isNaN(time) ? value : format(timeZone).format(new Date(time));
}
