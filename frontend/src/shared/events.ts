// Window-level events between screens, and a hook to listen to any window
// event by name (program events are re-dispatched under their own names).
import { useEffect, useLayoutEffect, useRef } from 'react';
import type { OperatorSessionView } from '../types';

export const kOperatorSessionChanged = 'operator-session-changed';
export const kDataProtectionUpdated = 'data-protection:updated';

export function dispatchOperatorSessionChanged(session: OperatorSessionView): void {
  window.dispatchEvent(new CustomEvent<OperatorSessionView>(kOperatorSessionChanged, { detail: session }));
}

// Calls handler with each event's detail while the component is mounted.
export function useWindowEvent<T = unknown>(name: string, handler: (detail: T) => void): void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    const listener = (event: Event): void => {
      latest.current((event as CustomEvent<T>).detail);
    };
    window.addEventListener(name, listener);
    return () => window.removeEventListener(name, listener);
  }, [name]);
}
