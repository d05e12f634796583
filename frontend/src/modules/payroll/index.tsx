// The "Obračun" module.
import { EmptyModule } from '../../shared/EmptyModule';

export function PayrollScreen() {
  return <EmptyModule title="Obračun" />;
}
