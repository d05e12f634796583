// The field errors of one form: set all at once when the form is checked
// (focusing the first failed field), cleared one by one as the user edits.
import { useCallback, useMemo, useState } from 'react';
import type { FieldErrors } from './validation';

export interface FieldErrorState {
  errors: FieldErrors;
  // Shows the errors; returns true when there are none. The keys are field
  // ids in the form's order; the first failed field receives the focus.
  show: (errors: FieldErrors) => boolean;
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
  const clear = useCallback((id: string) => {
    setErrors((e) => {
      if (!(id in e)) return e;
      const { [id]: _gone, ...rest } = e;
      return rest;
    });
  }, []);
  const reset = useCallback(() => setErrors({}), []);
  return useMemo(() => ({ errors, show, clear, reset }), [errors, show, clear, reset]);
}
