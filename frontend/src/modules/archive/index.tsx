// The "Arhiva" module: the locked months on the payroll period page.
import { PeriodScreen } from '../payroll/PeriodScreen';

export function ArchiveScreen() {
  return <PeriodScreen archive />;
}
