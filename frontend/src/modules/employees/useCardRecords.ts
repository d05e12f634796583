// What the employee card reads on its own tabs: the loans, the payroll
// history (the employee card report) and the change history.
import { useCallback, useState } from 'react';
import { ListEmployeeAudit, ListEmployeeLoans, PreviewReport } from '../../api';
import type { AuditEntryView } from '../../types';
import { errorCode, errorText } from '../../shared/errorText';
import type { HistoryState, LoansState } from './tabs';

export const kNoHistory: HistoryState = { loading: false, preview: null, error: '' };
export const kNoLoans: LoansState = { loading: false, error: '', loans: [] };

export function useCardRecords() {
  const [loans, setLoans] = useState<LoansState>(kNoLoans);
  const [history, setHistory] = useState<HistoryState>(kNoHistory);
  const [audit, setAudit] = useState<AuditEntryView[]>([]);

  const loadHistory = useCallback(async (id: number) => {
    if (id <= 0) {
      setHistory(kNoHistory);
      return;
    }
    setHistory({ ...kNoHistory, loading: true });
    try {
      const preview = await PreviewReport({ type: 'EMPLOYEE_CARD', periodId: 0, departmentId: 0, employeeId: id });
      setHistory({ ...kNoHistory, preview });
    } catch (failure) {
      if (errorCode(failure) === 'NO_FINISHED_ENTRIES') setHistory(kNoHistory);
      else setHistory({ ...kNoHistory, error: errorText(failure) });
    }
  }, []);

  const loadLoans = useCallback(async (id: number) => {
    if (id <= 0) {
      setLoans(kNoLoans);
      return;
    }
    setLoans({ ...kNoLoans, loading: true });
    try {
      setLoans({ ...kNoLoans, loans: await ListEmployeeLoans(id) });
    } catch (failure) {
      setLoans({ ...kNoLoans, error: errorText(failure) });
    }
  }, []);

  const loadAudit = useCallback((id: number) => ListEmployeeAudit(id).then(setAudit), []);

  // A new employee's card: nothing read yet.
  const forget = useCallback(() => {
    setAudit([]);
    setHistory(kNoHistory);
    setLoans(kNoLoans);
  }, []);

  return { loans, history, audit, setAudit, setHistory, loadHistory, loadLoans, loadAudit, forget };
}
