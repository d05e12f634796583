// The shell's store: the one unsaved-changes register shared by all screens,
// with its functions and React hooks. Everything else the shell keeps lives
// in the shell component's state.
import { useEffect, useLayoutEffect, useRef, useSyncExternalStore } from 'react';
import { createUnsavedRegister, type UnsavedState } from '../shared/unsaved';
import { valuesDiffer } from '../shared/values';

export const unsavedChanges = createUnsavedRegister();

export const { registerUnsaved, removeUnsaved, hasUnsavedChanges, guardNavigation, stayOnForm, discardAllChanges } =
  unsavedChanges;

export { valuesDiffer };

export function useUnsavedState(): UnsavedState {
  return useSyncExternalStore(unsavedChanges.subscribe, unsavedChanges.getState);
}

export interface UnsavedFormOptions<T> {
  key: string;
  label: string;
  focusTarget: string;
  saved: T;
  current: T;
  discard: () => void;
}

// Keeps one form's entry in the register in step with its values and removes
// it when the form goes away. Returns whether the form is dirty. The register
// hears of a change as the change is committed, not after the next paint: a
// navigation that follows a save (the next program answer) must find the
// saved form already clean.
export function useUnsavedForm<T>({
  key,
  label,
  focusTarget,
  saved,
  current,
  discard,
}: UnsavedFormOptions<T>): boolean {
  const dirty = valuesDiffer(saved, current);
  const discardRef = useRef(discard);
  useLayoutEffect(() => {
    discardRef.current = discard;
  });
  useLayoutEffect(() => {
    registerUnsaved({ key, label, focusTarget, discard: () => discardRef.current() }, dirty);
  }, [key, label, focusTarget, dirty]);
  useEffect(() => () => removeUnsaved(key), [key]);
  return dirty;
}
