// The calendar month as the shell shows it: "Svibanj 2025".

const kMonthNames = [
  'Siječanj',
  'Veljača',
  'Ožujak',
  'Travanj',
  'Svibanj',
  'Lipanj',
  'Srpanj',
  'Kolovoz',
  'Rujan',
  'Listopad',
  'Studeni',
  'Prosinac',
] as const;

// The Croatian month name and the year of the local date. The names come from
// a table: building a locale date formatter costs tens of milliseconds, and
// this label is drawn in the very first frame.
export function calendarMonthLabel(date: Date): string {
  return `${kMonthNames[date.getMonth()]} ${date.getFullYear()}`;
}
