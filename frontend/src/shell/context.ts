// What the shell offers to module screens: guarded navigation and the
// application info and operator session it holds.
import { createContext, useContext } from 'react';
import type { AppInfo, OperatorSessionView } from '../types';
import type { ModuleId } from './modules';

export interface ShellContextValue {
  module: ModuleId;
  navigate: (target: ModuleId) => void; // through guardNavigation
  appInfo: AppInfo | null;
  session: OperatorSessionView | null;
}

export const ShellContext = createContext<ShellContextValue | null>(null);

export function useShell(): ShellContextValue {
  const value = useContext(ShellContext);
  if (value === null) throw new Error('useShell outside the shell');
  return value;
}
