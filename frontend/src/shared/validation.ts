// The page's own checks of what the user typed, with Croatian messages that
// say what is expected. Each rule returns the message, or '' when the value
// is acceptable. The program checks everything again; these only spare the
// user a round trip and the browser's own (English) messages.

// Counts characters as the program does (code points, not UTF-16 units).
function length(text: string): number {
  return [...text].length;
}

function plain(label: string): string {
  return label.replace(/\s*\*$/, '');
}

export function requiredText(label: string, value: string, max: number): string {
  const text = value.trim();
  if (text === '') return `Polje „${plain(label)}” je obvezno.`;
  return optionalText(label, text, max);
}

export function optionalText(label: string, value: string, max: number): string {
  return length(value.trim()) > max ? `Polje „${plain(label)}” može imati najviše ${max} znakova.` : '';
}

// A display name of an operator: 2 to 120 characters.
export function operatorName(label: string, value: string): string {
  const text = value.trim();
  if (text === '') return `Polje „${plain(label)}” je obvezno.`;
  if (length(text) < 2) return 'Ime operatora mora imati barem 2 znaka.';
  return optionalText(label, text, 120);
}

export const kPinMessage = 'PIN mora imati od 4 do 8 znamenki';

// An operator PIN: 4 to 8 digits 0–9, nothing else. Blank passes only when
// the PIN is optional.
export function pin(value: string, required: boolean): string {
  if (value === '' && !required) return '';
  return /^[0-9]{4,8}$/.test(value) ? '' : kPinMessage;
}

// The characters the program trims around what was typed (TrimSpace in the
// domain layer); the browser's trim() differs (it drops U+FEFF and keeps
// U+0085).
const kSpace = '[\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]';
const kOuterSpace = new RegExp(`^${kSpace}+|${kSpace}+$`, 'g');

export function trimSpace(text: string): string {
  return text.replace(kOuterSpace, '');
}

// Sign, whole part (plain digits, or groups of three after a first group of
// one to three, joined by dots) and up to two decimals after a comma.
const kMoneyText = /^([+-]?)([0-9]+|[0-9]{1,3}(?:\.[0-9]{3})+)(?:,([0-9]{1,2}))?$/;
export const kMaxHundredths = 2n ** 63n - 1n;

// An amount in KM as the program reads it: hundredths ("1.234,5 KM" →
// 123450n), or null for what the program refuses, a malformed text or one
// beyond its 64-bit range. Blank is refused here; the forms count it as zero.
export function parseMoney(value: string): bigint | null {
  let text = trimSpace(value);
  if (text.length > 1 && /km$/i.test(text)) text = trimSpace(text.slice(0, -2));
  const match = kMoneyText.exec(text);
  if (!match) return null;
  const negative = match[1] === '-';
  const magnitude = BigInt((match[2] ?? '').replace(/\./g, '') + (match[3] ?? '').padEnd(2, '0'));
  if (magnitude > (negative ? kMaxHundredths + 1n : kMaxHundredths)) return null;
  return negative ? -magnitude : magnitude;
}

const kPercent = /^\+?[0-9]+(,[0-9]{1,2})?(\s*%)?$/;

function moneyMessage(label: string): string {
  return `Polje „${plain(label)}”: upišite iznos u KM, npr. 1.234,50 (decimalni zarez, najviše dvije decimale).`;
}

// An amount in KM, not negative; blank counts as zero.
export function money(label: string, value: string): string {
  if (trimSpace(value) === '') return '';
  const hundredths = parseMoney(value);
  return hundredths !== null && hundredths >= 0n ? '' : moneyMessage(label);
}

// A required amount in KM above zero.
export function requiredMoney(label: string, value: string): string {
  if (trimSpace(value) === '') return `Polje „${plain(label)}” je obvezno.`;
  const wrong = money(label, value);
  if (wrong) return wrong;
  return (parseMoney(value) ?? 0n) > 0n ? '' : `Polje „${plain(label)}” mora biti veće od nule.`;
}

// A percentage, not negative; blank counts as zero.
export function percent(label: string, value: string): string {
  const text = value.trim();
  if (text === '' || kPercent.test(text)) return '';
  return `Polje „${plain(label)}”: upišite postotak, npr. 12,5 (decimalni zarez, najviše dvije decimale).`;
}

// A calendar date written YYYY-MM-DD, as a date field gives it.
export function date(label: string, value: string): string {
  const text = value.trim();
  if (text === '') return `Polje „${plain(label)}” je obvezno.`;
  const match = /^([0-9]{4})-([0-9]{2})-([0-9]{2})$/.exec(text);
  if (match) {
    const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
    const day = new Date(Date.UTC(y, m - 1, d));
    if (day.getUTCFullYear() === y && day.getUTCMonth() === m - 1 && day.getUTCDate() === d) return '';
  }
  return `Polje „${plain(label)}”: odaberite ispravan datum.`;
}

// Field id → message; only the fields that failed.
export type FieldErrors = Record<string, string>;

// Keeps the failed checks of a list of [field id, message] pairs.
export function collectErrors(checks: readonly (readonly [string, string])[]): FieldErrors {
  const errors: FieldErrors = {};
  for (const [id, message] of checks) if (message && !errors[id]) errors[id] = message;
  return errors;
}
