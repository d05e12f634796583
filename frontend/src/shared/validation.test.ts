import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import {
  collectErrors,
  date,
  kPinMessage,
  money,
  operatorName,
  parseMoney,
  percent,
  pin,
  requiredMoney,
  requiredText,
  trimSpace,
} from './validation';

// The program's own table of typed amounts (its domain tests read it too).
interface MoneyCase {
  name: string;
  text: string;
  hundredths?: string;
  error?: string;
}
const moneyCases = (
  JSON.parse(readFileSync(new URL('../../../testdata/cases/money_input.json', import.meta.url), 'utf8')) as {
    cases: MoneyCase[];
  }
).cases;

describe('typed amounts read as the program reads them', () => {
  for (const c of moneyCases) {
    it(c.name, () => {
      const want = c.hundredths === undefined ? null : BigInt(c.hundredths);
      expect(parseMoney(c.text)).toBe(want);
      // The form's check: blank is zero, else what the program reads and not negative.
      const accepted = trimSpace(c.text) === '' || (want !== null && want >= 0n);
      expect(money('Iznos', c.text) === '', c.name).toBe(accepted);
    });
  }
});

describe('input checks', () => {
  const cases: { name: string; got: string; want: string }[] = [
    { name: 'required text blank', got: requiredText('Šifra *', '   ', 50), want: 'Polje „Šifra” je obvezno.' },
    { name: 'required text counts code points', got: requiredText('Ime *', 'č'.repeat(100), 100), want: '' },
    {
      name: 'required text too long',
      got: requiredText('Ime *', 'a'.repeat(101), 100),
      want: 'Polje „Ime” može imati najviše 100 znakova.',
    },
    {
      name: 'operator name of one letter',
      got: operatorName('Ime *', ' A '),
      want: 'Ime operatora mora imati barem 2 znaka.',
    },
    { name: 'PIN of three digits', got: pin('123', true), want: kPinMessage },
    { name: 'PIN of nine digits', got: pin('123456789', true), want: kPinMessage },
    { name: 'PIN with a blank', got: pin(' 1234', true), want: kPinMessage },
    { name: 'PIN of eight zeros', got: pin('00000000', true), want: '' },
    { name: 'optional PIN left empty', got: pin('', false), want: '' },
    { name: 'money grouped with comma', got: money('Satnica', '1.234,5'), want: '' },
    { name: 'money with KM', got: money('Satnica', '12,50 KM'), want: '' },
    { name: 'money blank is zero', got: money('Satnica', ' '), want: '' },
    {
      name: 'money with decimal dot',
      got: money('Satnica', '1.5'),
      want: 'Polje „Satnica”: upišite iznos u KM, npr. 1.234,50 (decimalni zarez, najviše dvije decimale).',
    },
    {
      name: 'money negative',
      got: money('Satnica', '-5'),
      want: 'Polje „Satnica”: upišite iznos u KM, npr. 1.234,50 (decimalni zarez, najviše dvije decimale).',
    },
    {
      name: 'money three decimals',
      got: money('Satnica', '1,234'),
      want: 'Polje „Satnica”: upišite iznos u KM, npr. 1.234,50 (decimalni zarez, najviše dvije decimale).',
    },
    {
      name: 'required money zero',
      got: requiredMoney('Iznos kredita *', '0,00'),
      want: 'Polje „Iznos kredita” mora biti veće od nule.',
    },
    { name: 'percent with sign', got: percent('Nedjelja', '12,5 %'), want: '' },
    {
      name: 'percent grouped',
      got: percent('Nedjelja', '1.000'),
      want: 'Polje „Nedjelja”: upišite postotak, npr. 12,5 (decimalni zarez, najviše dvije decimale).',
    },
    { name: 'date real', got: date('Vrijedi od *', '2024-02-29'), want: '' },
    {
      name: 'date not in the calendar',
      got: date('Vrijedi od *', '2024-02-30'),
      want: 'Polje „Vrijedi od”: odaberite ispravan datum.',
    },
    { name: 'date blank', got: date('Vrijedi od *', ''), want: 'Polje „Vrijedi od” je obvezno.' },
  ];
  for (const c of cases) {
    it(c.name, () => expect(c.got, c.name).toBe(c.want));
  }

  it('keeps the first failure per field and drops passing checks', () => {
    expect(
      collectErrors([
        ['a', ''],
        ['b', 'prva'],
        ['b', 'druga'],
      ]),
    ).toEqual({ b: 'prva' });
  });
});
