// The "Obračun" module: the open months.
import { PeriodScreen } from './PeriodScreen';

export function PayrollScreen() {
  return <PeriodScreen archive={false} />;
}
