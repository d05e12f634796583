// Keyboard shortcuts of a screen, declared in one table per screen and
// handled by one window listener while the screen is shown. A shortcut is
// ignored while a modal dialog is open.
import { useEffect, useLayoutEffect, useRef } from 'react';

export interface KeyBinding {
  // "Mod+S": Ctrl (or the Command key) with S; "PageDown"/"PageUp": the key
  // alone, without modifiers.
  keys: 'Mod+S' | 'PageDown' | 'PageUp';
  action: () => void;
}

function matches(binding: KeyBinding, event: KeyboardEvent): boolean {
  switch (binding.keys) {
    case 'Mod+S':
      return (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 's';
    case 'PageDown':
    case 'PageUp':
      return !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey && event.key === binding.keys;
  }
}

export function useKeys(table: readonly KeyBinding[]): void {
  const latest = useRef(table);
  useLayoutEffect(() => {
    latest.current = table;
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent): void => {
      // A focused widget (a list moving its selection) has handled it already.
      if (event.defaultPrevented) return;
      for (const binding of latest.current) {
        if (!matches(binding, event)) continue;
        event.preventDefault();
        if (document.querySelector('dialog[open]') === null) binding.action();
        return;
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
