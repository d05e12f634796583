import { useCallback, useLayoutEffect, useRef, useState } from 'react';

// Runs work (moving focus, marking fields) once the state set beside it is on
// screen: in a layout effect after the next commit, which the call itself
// forces. A timer instead may fire before React has committed the new screen,
// or after the page has already been read as finished.
export function useAfterCommit(): (work: () => void) => void {
  const queued = useRef<(() => void)[]>([]);
  const [, setRound] = useState(0);
  useLayoutEffect(() => {
    if (queued.current.length === 0) return;
    const due = queued.current;
    queued.current = [];
    for (const work of due) work();
  });
  return useCallback((work: () => void) => {
    queued.current.push(work);
    setRound((n) => n + 1);
  }, []);
}
