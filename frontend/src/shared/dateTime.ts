// The one Croatian date-and-time text of the interface: medium date with a
// short time. "—" for nothing; a text that is not a time is shown as it is.
// The format is made on first use, not while the page's script starts.
let local: Intl.DateTimeFormat | null = null;

function format(timeZone?: string): Intl.DateTimeFormat {
  const options: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' };
  if (timeZone === undefined) return (local ??= new Intl.DateTimeFormat('hr-HR', options));
  return new Intl.DateTimeFormat('hr-HR', { ...options, timeZone });
}

// timeZone is for tests; the page uses its own.
export function dateTimeText(value: string, timeZone?: string): string {
  if (value.trim() === '') return '—';
  const time = Date.parse(value);
  return Number.isNaN(time) ? value : format(timeZone).format(new Date(time));
}
