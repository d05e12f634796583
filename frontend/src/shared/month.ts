// The calendar month as the shell shows it: "Svibanj 2025".

function capitalizeWords(text: string): string {
  return text.replace(/(^|\s)(\p{Ll})/gu, (_, space: string, letter: string) => space + letter.toLocaleUpperCase('hr'));
}

// Long month name and numeric year in the Croatian locale, first letters
// capitalised (without the ordinal dot the locale puts after the year).
export function calendarMonthLabel(date: Date): string {
  const parts = new Intl.DateTimeFormat('hr-HR', { month: 'long', year: 'numeric' }).formatToParts(date);
  const month = parts.find((p) => p.type === 'month')?.value ?? '';
  const year = parts.find((p) => p.type === 'year')?.value ?? String(date.getFullYear());
  return capitalizeWords(`${month} ${year}`.trim());
}
