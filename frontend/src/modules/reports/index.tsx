// The "Izvještaji" module.
import { EmptyModule } from '../../shared/EmptyModule';

export function ReportsScreen() {
  return <EmptyModule title="Izvještaji" />;
}
