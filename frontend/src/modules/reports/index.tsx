// The "Izvještaji" module: the report workspace.
export { ReportsScreen } from './ReportsScreen';
