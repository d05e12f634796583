// The field errors of one form: set all at once when the form is checked
// (focusing the first failed field), cleared one by one as the user edits.
import { useCallback, useMemo, useState } from 'react';
import type { FieldErrors } from './validation';

export interface FieldErrorState {
  errors: FieldErrors;
  // Shows the errors; returns true when there are none. The keys are field
  // ids in the form's order; the first failed field receives the focus.
  show: (errors: FieldErrors) => boolean;
  // Shows one field's message without moving the focus (a field just left).
  mark: (id: string, message: string) => void;
  clear: (id: string) => void;
  reset: () => void;
}

export function useFieldErrors(): FieldErrorState {
  const [errors, setErrors] = useState<FieldErrors>({});
  const show = useCallback((next: FieldErrors) => {
    setErrors(next);
    const first = Object.keys(next)[0];
    if (first === undefined) return true;
    document.getElementById(first)?.focus();
    return false;
  }, []);
  const mark = useCallback((id: string, message: string) => {
    setErrors((e) => (e[id] === message ? e : { ...e, [id]: message }));
  }, []);
  const clear = useCallback((id: string) => {
    setErrors((e) => {
      if (!(id in e)) return e;
      const { [id]: _gone, ...rest } = e;
      return rest;
    });
  }, []);
  const reset = useCallback(() => setErrors({}), []);
  return useMemo(() => ({ errors, show, mark, clear, reset }), [errors, show, mark, clear, reset]);
}
