// The "Arhiva" module.
import { EmptyModule } from '../../shared/EmptyModule';

export function ArchiveScreen() {
  return <EmptyModule title="Arhiva" />;
}
