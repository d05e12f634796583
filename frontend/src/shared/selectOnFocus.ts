// Selects an input's whole text when it receives focus, once the focus has
// settled (next turn of the event loop) and only if it still has it. Used on
// amount and percentage fields.

type TextField = HTMLInputElement | HTMLTextAreaElement;

// Attaches the behaviour; the returned function detaches it and cancels a
// pending selection.
export function attachSelectOnFocus(field: TextField): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const onFocus = (): void => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      if (field.ownerDocument.activeElement === field) field.select();
    }, 0);
  };
  field.addEventListener('focus', onFocus);
  return () => {
    field.removeEventListener('focus', onFocus);
    clearTimeout(timer);
  };
}

// A React ref callback: <input ref={selectOnFocus} />. React calls the
// returned clean-up when the field is removed.
export function selectOnFocus(field: TextField | null): (() => void) | undefined {
  return field ? attachSelectOnFocus(field) : undefined;
}
