// The "Postavke" module.
import { EmptyModule } from '../../shared/EmptyModule';

export function SettingsScreen() {
  return <EmptyModule title="Postavke" />;
}
