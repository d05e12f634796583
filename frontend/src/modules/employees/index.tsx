// The "Djelatnici" module.
import { EmptyModule } from '../../shared/EmptyModule';

export function EmployeesScreen() {
  return <EmptyModule title="Djelatnici" />;
}
