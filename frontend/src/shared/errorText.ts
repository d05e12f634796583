// The text shown to the user for a failed action. Safe to call anywhere.

export const kUnexpectedError = 'Dogodila se neočekivana pogreška.';

// Returns the failure's message (or the value as text) without a leading
// "Error:" (any letter case) and the white space after it; an empty result
// becomes kUnexpectedError. The rest of the text is shown unchanged.
export function errorText(failure: unknown): string {
  let text: string;
  if (failure instanceof Error) {
    text = failure.message;
  } else if (typeof failure === 'string') {
    text = failure;
  } else if (failure === null || failure === undefined) {
    text = '';
  } else if (typeof failure === 'object' && 'message' in failure) {
    text = String((failure as { message: unknown }).message ?? '');
  } else {
    text = String(failure);
  }
  text = text.replace(/^error:\s*/i, '');
  return text.trim() === '' ? kUnexpectedError : text;
}

// The program's stable code of a failed operation ("NO_FINISHED_ENTRIES"), or
// '' for a failure that has none (a lost connection, a fault in the page).
export function errorCode(failure: unknown): string {
  if (failure === null || typeof failure !== 'object' || !('code' in failure)) return '';
  const code = (failure as { code: unknown }).code;
  return typeof code === 'string' ? code : '';
}
