import { describe, expect, it } from 'vitest';
import type { EmployeeListItem } from '../../types';
import {
  checkPaySettings,
  newPaySettings,
  paySettingsSavedMessage,
  searchMatcher,
  settingsFieldId,
  todayUtc,
} from './forms';

const ana: EmployeeListItem = {
  id: 1,
  code: 'D-007',
  fullName: 'Ana Čović',
  departmentName: '',
  branchName: '',
  payrollType: 'SAT',
  mainCompensation: '8,50 KM',
  active: true,
};

describe('searchMatcher', () => {
  const cases: { name: string; search: string; found: boolean }[] = [
    { name: 'empty search finds everyone', search: '  ', found: true },
    { name: 'code in lower case', search: 'd-00', found: true },
    { name: 'first name and start of last name', search: 'ANA Čo', found: true },
    { name: 'a lower-case č does not find Č', search: 'ana čo', found: false },
    { name: 'percent is a wildcard', search: 'a%ć', found: true },
    { name: 'underscore matches one character', search: 'D_007', found: true },
    { name: 'a dot is literal', search: 'D.007', found: false },
    { name: 'other name', search: 'marko', found: false },
  ];
  for (const c of cases) {
    it(c.name, () => expect(searchMatcher(c.search)(ana), c.name).toBe(c.found));
  }
});

describe('pay settings form', () => {
  it('defaults are today, SAT, zeros and PER_DAY, and pass the checks', () => {
    const form = newPaySettings();
    expect(form.validFrom).toBe(todayUtc());
    expect([form.payrollType, form.transportMode, form.regularRate, form.nightBonus]).toEqual([
      'SAT',
      'PER_DAY',
      '0,00',
      '0,00',
    ]);
    expect(checkPaySettings(form)).toEqual({});
  });

  it('names each failed field by its id, the date first', () => {
    const form = {
      ...newPaySettings(),
      validFrom: '2024-02-30',
      transport: '1.5',
      transportMode: 'FIXED',
      sundayBonus: '12,345',
    };
    expect(Object.entries(checkPaySettings(form))).toEqual([
      [settingsFieldId('validFrom'), 'Polje „Vrijedi od”: odaberite ispravan datum.'],
      [
        'employee-settings-transport',
        'Polje „Fiksni prijevoz”: upišite iznos u KM, npr. 1.234,50 (decimalni zarez, najviše dvije decimale).',
      ],
      [
        'employee-settings-sunday-bonus',
        'Polje „Nedjelja”: upišite postotak, npr. 12,5 (decimalni zarez, najviše dvije decimale).',
      ],
    ]);
  });
});

describe('pay settings saved message', () => {
  const month = (periodId: number, periodLabel: string) => ({ periodId, periodLabel });
  const saved = 'Postavke plaće su spremljene s datumom valjanosti.';
  const months = (n: number) => Array.from({ length: n }, (_, i) => month(i + 1, 'Ožujak 2025'));
  it.each([
    ['no stale entry', [], saved],
    [
      'one month',
      [month(3, 'Ožujak 2025')],
      `${saved} Spremljeni obračun za mjesec ožujak 2025 izračunat je s prijašnjim postavkama: otvorite ga u modulu Obračun i spremite ponovno.`,
    ],
    [
      'two months, oldest first as given',
      [month(2, 'Veljača 2025'), month(3, 'Ožujak 2025')],
      `${saved} 2 spremljena obračuna izračunata su s prijašnjim postavkama (veljača 2025, ožujak 2025): otvorite ih u modulu Obračun i spremite ponovno.`,
    ],
  ])('%s', (_name, stale, want) => {
    expect(paySettingsSavedMessage(stale)).toBe(want);
  });

  it.each([
    [5, '5 spremljenih obračuna izračunato je'],
    [12, '12 spremljenih obračuna izračunato je'],
    [21, '21 spremljeni obračun izračunat je'],
    [22, '22 spremljena obračuna izračunata su'],
  ])('counts %i entries in Croatian', (n, phrase) => {
    expect(paySettingsSavedMessage(months(n))).toContain(` ${phrase} s prijašnjim postavkama (`);
  });
});
