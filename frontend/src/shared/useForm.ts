// One form's values, the values last saved (or loaded), whether they differ,
// and the fields' own errors. The transitions are the pure function
// formStep; useForm holds its state and moves the focus to the first failed
// field when a check fails.
import { useCallback, useMemo, useReducer } from 'react';
import type { FieldErrors } from './validation';

export interface FormState<T> {
  values: T;
  saved: T;
  errors: FieldErrors;
}

export type FormChange<T> =
  | { kind: 'edit'; field: string; patch: Partial<T> } // the user changed a field: its error goes
  | { kind: 'load'; values: T } // values from the program: shown and saved
  | { kind: 'update'; change: (values: T, saved: T) => { values: T; saved: T } } // both at once, from what they are
  | { kind: 'discard' } // back to the saved values
  | { kind: 'errors'; errors: FieldErrors }; // the result of a check

export function formStep<T>(state: FormState<T>, change: FormChange<T>): FormState<T> {
  switch (change.kind) {
    case 'edit': {
      const values = { ...state.values, ...change.patch };
      if (!(change.field in state.errors)) return { ...state, values };
      const errors = Object.fromEntries(Object.entries(state.errors).filter(([field]) => field !== change.field));
      return { ...state, values, errors };
    }
    case 'load':
      return { values: change.values, saved: change.values, errors: {} };
    case 'update':
      return { ...state, ...change.change(state.values, state.saved) };
    case 'discard':
      return { ...state, values: state.saved, errors: {} };
    case 'errors':
      return { ...state, errors: change.errors };
  }
}

// The form holds changes not yet saved. Values are compared by content, so
// a field typed back to its saved text leaves the form unchanged.
export function isDirty<T>(state: FormState<T>): boolean {
  return JSON.stringify(state.values) !== JSON.stringify(state.saved);
}

export interface Form<T> extends FormState<T> {
  dirty: boolean;
  edit: (field: string, patch: Partial<T>) => void;
  load: (values: T) => void;
  update: (change: (values: T, saved: T) => { values: T; saved: T }) => void;
  discard: () => void;
  // Shows the errors of a check (keys are field ids in the form's order) and
  // focuses the first failed field; true when there are none.
  check: (errors: FieldErrors) => boolean;
  // Checks the values and runs `save` with them when the check passes.
  submit: (validate: (values: T) => FieldErrors, save: (values: T) => void) => boolean;
}

function focusFirst(errors: FieldErrors): boolean {
  const first = Object.keys(errors)[0];
  if (first === undefined) return true;
  document.getElementById(first)?.focus();
  return false;
}

export function useForm<T>(initial: () => T): Form<T> {
  const [state, dispatch] = useReducer(formStep<T>, undefined, (): FormState<T> => {
    const values = initial();
    return { values, saved: values, errors: {} };
  });
  const edit = useCallback((field: string, patch: Partial<T>) => dispatch({ kind: 'edit', field, patch }), []);
  const load = useCallback((values: T) => dispatch({ kind: 'load', values }), []);
  const update = useCallback(
    (change: (values: T, saved: T) => { values: T; saved: T }) => dispatch({ kind: 'update', change }),
    [],
  );
  const discard = useCallback(() => dispatch({ kind: 'discard' }), []);
  const check = useCallback((errors: FieldErrors) => {
    dispatch({ kind: 'errors', errors });
    return focusFirst(errors);
  }, []);
  const { values } = state;
  const submit = useCallback(
    (validate: (values: T) => FieldErrors, save: (values: T) => void) => {
      if (!check(validate(values))) return false;
      save(values);
      return true;
    },
    [check, values],
  );
  const dirty = isDirty(state);
  return useMemo(
    () => ({ ...state, dirty, edit, load, update, discard, check, submit }),
    [state, dirty, edit, load, update, discard, check, submit],
  );
}
