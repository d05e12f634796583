// The six modules of the main navigation, in their order.

export type ModuleId = 'overview' | 'employees' | 'payroll' | 'archive' | 'reports' | 'settings';

export interface ModuleEntry {
  id: ModuleId;
  label: string;
}

export const kModules: readonly ModuleEntry[] = [
  { id: 'overview', label: 'Pregled' },
  { id: 'employees', label: 'Djelatnici' },
  { id: 'payroll', label: 'Obračun' },
  { id: 'archive', label: 'Arhiva' },
  { id: 'reports', label: 'Izvještaji' },
  { id: 'settings', label: 'Postavke' },
];

export function moduleLabel(id: ModuleId): string {
  return kModules.find((m) => m.id === id)?.label ?? '';
}

export const kProductName = 'Kelmira Vantor';
