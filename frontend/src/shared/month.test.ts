import { describe, expect, it } from 'vitest';
import { calendarMonthLabel } from './month';

describe('calendarMonthLabel', () => {
  it.each([
    [new Date(2026, 0, 1), 'Siječanj 2026'],
    [new Date(2025, 1, 28, 23, 59), 'Veljača 2025'],
    [new Date(2025, 2, 31), 'Ožujak 2025'],
    [new Date(2025, 4, 15), 'Svibanj 2025'],
    [new Date(2024, 11, 31, 23, 59, 59), 'Prosinac 2024'],
  ])('%s is %s', (date, label) => {
    expect(calendarMonthLabel(date)).toBe(label);
  });

  it('agrees with the locale formatter in every month', () => {
    const format = new Intl.DateTimeFormat('hr-HR', { month: 'long' });
    for (let month = 0; month < 12; month++) {
      const date = new Date(2026, month, 10);
      const name = format.format(date);
      expect(calendarMonthLabel(date)).toBe(`${name.charAt(0).toLocaleUpperCase('hr')}${name.slice(1)} 2026`);
    }
  });
});
