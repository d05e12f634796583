// Long data-protection operations (a backup, a check of a backup file,
// preparing a restore) as the page sees them: every one that runs is shown
// by name in a status strip, so the window reads as busy rather than frozen.
// The operations register themselves through trackOperation (api.ts); the
// strip is mounted once by the shell.
import { useSyncExternalStore } from 'react';

interface Running {
  id: number;
  label: string;
}

// The operations now running, kept like the shell's other stores: one
// register made by a factory, read through useSyncExternalStore.
function createOperationRegister() {
  let running: readonly Running[] = [];
  let nextId = 1;
  const listeners = new Set<() => void>();
  const publish = (next: readonly Running[]): void => {
    running = next;
    for (const listener of listeners) listener();
  };
  return {
    track<T>(label: string, work: Promise<T>): Promise<T> {
      const entry: Running = { id: nextId++, label };
      publish([...running, entry]);
      const done = () => publish(running.filter((r) => r.id !== entry.id));
      work.then(done, done);
      return work;
    },
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getState: (): readonly Running[] => running,
  };
}

const operations = createOperationRegister();

// Shows `label` while `work` runs; returns `work` unchanged.
export function trackOperation<T>(label: string, work: Promise<T>): Promise<T> {
  return operations.track(label, work);
}

export function useRunningOperations(): readonly Running[] {
  return useSyncExternalStore(operations.subscribe, operations.getState);
}

export function OperationActivity() {
  const operations = useRunningOperations();
  if (operations.length === 0) return null;
  return (
    <div
      className="operation-activity"
      role="status"
      aria-live="polite"
      style={{
        position: 'fixed',
        right: 24,
        bottom: 24,
        zIndex: 40,
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        padding: '10px 16px',
        borderRadius: 8,
        background: '#1f2a37',
        color: '#ffffff',
        boxShadow: '0 6px 20px rgba(15, 23, 42, 0.25)',
        fontSize: 14,
      }}
    >
      <span aria-hidden="true" style={{ fontSize: 16 }}>
        ⏳
      </span>
      <span className="operation-activity-text">{operations.map((o) => o.label).join(' · ')} u tijeku…</span>
    </div>
  );
}
