// The "Djelatnici" module: the searchable employee list on the left and the
// selected employee's card with its five tabs on the right. A new employee
// is entered on the same card.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  CreateEmployee,
  CreateEmployeeLoan,
  DeactivateEmployee,
  GetEmployee,
  ListBranches,
  ListDepartments,
  ListEmployeeAudit,
  ListEmployeeLoans,
  ListEmployees,
  PreviewReport,
  SaveEmployeePaySettings,
  UpdateEmployee,
} from '../../api';
import type {
  AuditEntryView,
  Branch,
  CreateLoanInput,
  Department,
  EmployeeInput,
  EmployeeListItem,
  EmployeeView,
  PaySettingsInput,
} from '../../types';
import { Dialog } from '../../shared/Dialog';
import { errorCode, errorText } from '../../shared/errorText';
import { BusyButton, TextAreaField } from '../../shared/Fields';
import { useKeys } from '../../shared/keys';
import { ErrorBox, MessageBoxes, useMessages } from '../../shared/MessageBoxes';
import { Tabs, tabPanelProps, type TabEntry } from '../../shared/Tabs';
import { useAfterCommit } from '../../shared/useAfterCommit';
import { useFieldErrors } from '../../shared/useFieldErrors';
import { collectErrors, requiredText } from '../../shared/validation';
import { guardNavigation, useUnsavedForm } from '../../shell/store';
import { checkBasic, checkLoan, checkPaySettings, newBasic, newLoan, newPaySettings, paySettingsSavedMessage } from './forms';
import { ListPane, type ListResult } from './ListPane';
import { AuditTab, BasicTab, LoansTab, PayTab, PayrollHistoryTab, type HistoryState, type LoansState } from './tabs';

type CardTab = 'basic' | 'pay' | 'loans' | 'history' | 'audit';

const kNoHistory: HistoryState = { loading: false, preview: null, error: '' };
const kNoLoans: LoansState = { loading: false, error: '', loans: [] };

export function EmployeesScreen() {
  // List pane.
  // The search text lives in the list pane; the screen reads it for reloads.
  const searchRef = useRef('');
  const [showInactive, setShowInactive] = useState(false);
  const showInactiveRef = useRef(showInactive);
  showInactiveRef.current = showInactive;
  const [everyone, setEveryone] = useState<ListResult | null>(null);
  const [answer, setAnswer] = useState<ListResult | null>(null);
  const [departments, setDepartments] = useState<Department[]>([]);
  const [branches, setBranches] = useState<Branch[]>([]);

  // Card.
  const [currentId, setCurrentId] = useState(0);
  const [isNew, setIsNew] = useState(false);
  const [active, setActive] = useState(true);
  const [basic, setBasic] = useState<EmployeeInput>(newBasic);
  const [basicSaved, setBasicSaved] = useState<EmployeeInput>(newBasic);
  const [pay, setPay] = useState<PaySettingsInput>(newPaySettings);
  const [paySaved, setPaySaved] = useState<PaySettingsInput>(newPaySettings);
  const [tab, setTab] = useState<CardTab>('basic');
  const [loanForm, setLoanForm] = useState<CreateLoanInput>(newLoan);
  const [loans, setLoans] = useState<LoansState>(kNoLoans);
  const [history, setHistory] = useState<HistoryState>(kNoHistory);
  const [audit, setAudit] = useState<AuditEntryView[]>([]);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const messages = useMessages();
  const [deactivating, setDeactivating] = useState(false);
  const [reason, setReason] = useState('');
  const basicFields = useFieldErrors();
  const payFields = useFieldErrors();
  const loanFields = useFieldErrors();
  const reasonFields = useFieldErrors();
  const afterCommit = useAfterCommit();

  const shown = currentId > 0 || isNew;
  const editable = shown && active;

  useUnsavedForm({
    key: 'employee-basic',
    label: 'Osnovni podaci djelatnika',
    focusTarget: '#employee-code',
    saved: basicSaved,
    current: editable ? basic : basicSaved,
    discard: () => setBasic(basicSaved),
  });
  const payDirty = useUnsavedForm({
    key: 'employee-pay-settings',
    label: 'Postavke plaće djelatnika',
    focusTarget: '#employee-settings-valid-from',
    saved: paySaved,
    current: editable ? pay : paySaved,
    discard: () => setPay(paySaved),
  });
  const basicDirty = editable && JSON.stringify(basic) !== JSON.stringify(basicSaved);

  // Runs one action at a time under the shared busy flag; actions started
  // while one runs are ignored. Messages are cleared first.
  const run = useCallback(
    async (action: () => Promise<void>, keepMessages = false): Promise<void> => {
      if (busyRef.current) return;
      busyRef.current = true;
      setBusy(true);
      if (!keepMessages) messages.clear();
      try {
        await action();
      } catch (failure) {
        messages.fail(failure);
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [messages],
  );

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

  const showEmployee = useCallback((view: EmployeeView) => {
    setCurrentId(view.employee.id);
    setBasic(view.employee);
    setBasicSaved(view.employee);
    const settings = view.settings ?? newPaySettings();
    setPay(settings);
    setPaySaved(settings);
    setActive(view.active);
  }, []);

  const tabRef = useRef(tab);
  tabRef.current = tab;

  // Shows the employee on the card; the caller holds the busy flag.
  const loadEmployee = useCallback(
    async (id: number) => {
      const [view, entries] = await Promise.all([GetEmployee(id), ListEmployeeAudit(id)]);
      showEmployee(view);
      setAudit(entries);
      setLoanForm(newLoan());
      setIsNew(false);
      setDeactivating(false);
      setHistory(kNoHistory);
      basicFields.reset();
      payFields.reset();
      loanFields.reset();
      if (tabRef.current === 'history') void loadHistory(id);
      if (tabRef.current === 'loans') void loadLoans(id);
    },
    [showEmployee, loadHistory, loadLoans, basicFields, payFields, loanFields],
  );

  const selectEmployee = useCallback((id: number) => run(() => loadEmployee(id)), [run, loadEmployee]);

  const startNew = useCallback(() => {
    setCurrentId(0);
    setBasic(newBasic());
    setBasicSaved(newBasic());
    setPay(newPaySettings());
    setPaySaved(newPaySettings());
    setAudit([]);
    setActive(true);
    setIsNew(true);
    setTab('basic');
    setHistory(kNoHistory);
    setLoans(kNoLoans);
    setDeactivating(false);
    messages.clear();
    basicFields.reset();
    payFields.reset();
    afterCommit(() => document.getElementById('employee-code')?.focus());
  }, [messages, basicFields, payFields, afterCommit]);

  // Loads the list for a search and flag. Returns the rows.
  const latestRequest = useRef(0);
  const reloadList = useCallback(async (text: string, includeInactive: boolean): Promise<EmployeeListItem[]> => {
    const request = ++latestRequest.current;
    const trimmed = text.trim();
    const found = await ListEmployees(trimmed, includeInactive);
    if (request === latestRequest.current) {
      const result = { search: trimmed, includeInactive, rows: found };
      setAnswer(result);
      if (trimmed === '') setEveryone(result);
    }
    return found;
  }, []);

  // Opening: lookups and the list at once; then the first employee.
  const opened = useRef(false);
  useEffect(() => {
    if (opened.current) return;
    opened.current = true;
    void Promise.all([ListDepartments(true), ListBranches(true)]).then(
      ([d, b]) => {
        setDepartments(d);
        setBranches(b);
      },
      (failure: unknown) => messages.fail(failure),
    );
    reloadList('', false).then(
      (found) => {
        const first = found[0];
        if (first) void selectEmployee(first.id);
      },
      (failure: unknown) => messages.fail(failure),
    );
  }, [reloadList, selectEmployee, messages]);

  const reloadFromPane = useCallback(
    (text: string, includeInactive: boolean) => {
      reloadList(text, includeInactive).catch((failure: unknown) => messages.fail(failure));
    },
    [reloadList, messages],
  );

  // The flag reloads the list at once (and the everyone-list the pane
  // filters while a search is typed).
  const onShowInactive = useCallback(
    (flag: boolean) => {
      setShowInactive(flag);
      const text = searchRef.current;
      const reloads: Promise<unknown>[] = [reloadList(text, flag)];
      if (text.trim() !== '') reloads.push(ListEmployees('', flag).then((all) => setEveryone({ search: '', includeInactive: flag, rows: all })));
      Promise.all(reloads).catch((failure: unknown) => messages.fail(failure));
    },
    [reloadList, messages],
  );

  // Refreshes the list after a save; the selection stays. Returns the rows.
  const refreshList = useCallback(async (): Promise<EmployeeListItem[]> => {
    const text = searchRef.current;
    const flag = showInactiveRef.current;
    const found = await reloadList(text, flag);
    if (text.trim() !== '') setEveryone({ search: '', includeInactive: flag, rows: await ListEmployees('', flag) });
    return found;
  }, [reloadList]);

  const chooseRow = useCallback(
    (row: EmployeeListItem): void => {
      if (busyRef.current || (row.id === currentId && !isNew)) return;
      guardNavigation(() => void selectEmployee(row.id));
    },
    [currentId, isNew, selectEmployee],
  );
  const onNew = useCallback(() => guardNavigation(startNew), [startNew]);

  // Both forms stay in memory while the tabs change, so a tab change loses
  // nothing and is not guarded (a new employee's data and pay settings are
  // typed on two tabs and saved together).
  const changeTab = (next: CardTab): void => {
    setTab(next);
    if (next === 'history') void loadHistory(isNew ? 0 : currentId);
    if (next === 'loans') void loadLoans(currentId);
    // The change history is read again when its tab opens, so it includes
    // what was saved on the card since the employee was chosen.
    if (next === 'audit' && !isNew && currentId > 0) {
      ListEmployeeAudit(currentId).then(setAudit, (failure: unknown) => messages.fail(failure));
    }
  };

  const editBasic = (id: string, patch: Partial<EmployeeInput>): void => {
    basicFields.clear(id);
    messages.clearError();
    setBasic((f) => ({ ...f, ...patch }));
  };
  const editPay = (id: string, patch: Partial<PaySettingsInput>): void => {
    payFields.clear(id);
    messages.clearError();
    setPay((f) => ({ ...f, ...patch }));
  };
  const editLoan = (id: string, patch: Partial<CreateLoanInput>): void => {
    loanFields.clear(id);
    messages.clearError();
    setLoanForm((f) => ({ ...f, ...patch }));
  };

  // Creates the new employee with both forms; false when a check failed.
  const createEmployee = async (): Promise<boolean> => {
    const payErrors = checkPaySettings(pay);
    if (Object.keys(payErrors).length > 0) {
      setTab('pay');
      afterCommit(() => payFields.show(payErrors));
      messages.fail('Postavke plaće nisu ispravne; provjerite označena polja na kartici „Postavke plaće”.');
      return false;
    }
    const view = await CreateEmployee({ employee: { ...basic, payrollType: pay.payrollType }, settings: pay });
    showEmployee(view);
    setIsNew(false);
    await refreshList();
    messages.succeed('Djelatnik je dodan.');
    return true;
  };

  const saveBasic = (): void => {
    if (busyRef.current || !editable) return;
    if (!basicFields.show(checkBasic(basic))) {
      if (tab !== 'basic') setTab('basic');
      return;
    }
    void run(async () => {
      if (isNew) {
        await createEmployee();
        return;
      }
      const keepPay = payDirty;
      const view = await UpdateEmployee(basic);
      setCurrentId(view.employee.id);
      setBasic(view.employee);
      setBasicSaved(view.employee);
      if (!keepPay) {
        const settings = view.settings ?? newPaySettings();
        setPay(settings);
        setPaySaved(settings);
      }
      setActive(view.active);
      await refreshList();
      messages.succeed('Osnovni podaci su spremljeni.');
    });
  };

  const savePay = (): void => {
    if (busyRef.current || !editable) return;
    if (isNew) {
      if (!basicFields.show(checkBasic(basic))) {
        setTab('basic');
        afterCommit(() => basicFields.show(checkBasic(basic)));
        return;
      }
      if (!payFields.show(checkPaySettings(pay))) return;
      void run(async () => {
        await createEmployee();
      });
      return;
    }
    if (!payFields.show(checkPaySettings(pay))) return;
    void run(async () => {
      const keepBasic = basicDirty;
      const view = await SaveEmployeePaySettings(currentId, pay);
      const settings = view.settings ?? newPaySettings();
      setPay(settings);
      setPaySaved(settings);
      if (keepBasic) {
        setBasic((f) => ({ ...f, payrollType: view.employee.payrollType }));
        setBasicSaved((f) => ({ ...f, payrollType: view.employee.payrollType }));
      } else {
        setBasic(view.employee);
        setBasicSaved(view.employee);
      }
      await refreshList();
      messages.succeed(paySettingsSavedMessage(view.staleEntries));
    });
  };

  const saveLoan = (): void => {
    if (busyRef.current || !editable || isNew || currentId <= 0) return;
    if (!loanFields.show(checkLoan(loanForm))) return;
    void run(async () => {
      await CreateEmployeeLoan(currentId, loanForm);
      const opening = loanForm.type === 'OPENING_BALANCE';
      setLoanForm(newLoan());
      await loadLoans(currentId);
      messages.succeed(
        opening
          ? 'Preneseni kredit je evidentiran kao početni dug i neće povećati isplatu obračuna.'
          : 'Kredit je evidentiran i bit će uključen u obračun mjeseca isplate.',
      );
    });
  };

  const openDeactivate = (): void => {
    guardNavigation(() => {
      setReason('');
      reasonFields.reset();
      messages.clear();
      setDeactivating(true);
    });
  };

  const confirmDeactivate = (): void => {
    if (busyRef.current) return;
    if (!reasonFields.show(collectErrors([['employee-deactivate-reason', requiredText('Razlog *', reason, Number.MAX_SAFE_INTEGER)]]))) return;
    void run(async () => {
      await DeactivateEmployee(currentId, reason);
      setDeactivating(false);
      setReason('');
      const found = await refreshList();
      const first = found[0];
      if (first) await loadEmployee(first.id);
      else {
        setCurrentId(0);
        setIsNew(false);
      }
      messages.succeed('Djelatnik je deaktiviran; povijest je sačuvana.');
    });
  };

  // Keys of this screen.
  useKeys([
    {
      keys: 'Mod+S',
      action: () => {
        if (tabRef.current === 'pay') savePay();
        else if (tabRef.current === 'basic') saveBasic();
      },
    },
  ]);

  const tabs: readonly TabEntry<CardTab>[] = [
    { id: 'basic', label: 'Osnovni podaci' },
    { id: 'pay', label: 'Postavke plaće' },
    { id: 'loans', label: 'Krediti', disabled: isNew },
    { id: 'history', label: 'Obračuni' },
    { id: 'audit', label: 'Povijest' },
  ];

  let tabContent;
  switch (tab) {
    case 'basic':
      tabContent = (
        <BasicTab
          form={basic}
          errors={basicFields.errors}
          departments={departments}
          branches={branches}
          active={active}
          saved={!isNew && currentId > 0}
          busy={busy}
          onEdit={editBasic}
          onSave={saveBasic}
          onDeactivate={openDeactivate}
        />
      );
      break;
    case 'pay':
      tabContent = <PayTab form={pay} errors={payFields.errors} active={active} isNew={isNew} busy={busy} onEdit={editPay} onSave={savePay} />;
      break;
    case 'loans':
      tabContent = <LoansTab form={loanForm} errors={loanFields.errors} state={loans} active={active} busy={busy} onEdit={editLoan} onSave={saveLoan} />;
      break;
    case 'history':
      tabContent = <PayrollHistoryTab state={history} />;
      break;
    case 'audit':
      tabContent = <AuditTab entries={audit} />;
      break;
  }

  const selectedRow = isNew ? null : currentId;
  const title = isNew ? 'Novi djelatnik' : `${basicSaved.firstName} ${basicSaved.lastName}`;

  return (
    <section className="module-screen employees" aria-label="Djelatnici">
      <ListPane
        everyone={everyone}
        answer={answer}
        showInactive={showInactive}
        selectedId={selectedRow}
        searchRef={searchRef}
        reload={reloadFromPane}
        onShowInactive={onShowInactive}
        onChoose={chooseRow}
        onNew={onNew}
      />

      <div className="card-pane">
        {!shown ? (
          <div className="empty-card empty-card--page">
            <span className="empty-mark" aria-hidden="true">
              D
            </span>
            <strong>Odaberite djelatnika</strong>
            <p>Odaberite zapis s lijeve strane ili dodajte novog djelatnika.</p>
            <MessageBoxes error={messages.error} success={messages.success} />
            <button type="button" className="button button--primary" onClick={onNew}>
              Dodaj prvog djelatnika
            </button>
          </div>
        ) : (
          <>
            <header className="card-head">
              <div>
                <span className="eyebrow">{isNew ? 'Novi zapis' : basicSaved.code}</span>
                <h2>{title}</h2>
              </div>
              <span className={active ? 'badge badge--active' : 'badge badge--inactive'}>{active ? 'AKTIVAN' : 'NEAKTIVAN'}</span>
            </header>
            <Tabs label="Kartica djelatnika" idPrefix="employee" tabs={tabs} current={tab} onSelect={changeTab} className="card-tabs" />
            <div className="card-body" {...tabPanelProps('employee', tab)}>
              {deactivating ? null : <MessageBoxes error={messages.error} success={messages.success} />}
              {tabContent}
            </div>
          </>
        )}
      </div>

      {deactivating ? (
        <Dialog
          className="deactivate"
          labelledBy="deactivate-title"
          initialFocus="#employee-deactivate-reason"
          onCancel={() => {
            if (!busyRef.current) setDeactivating(false);
          }}
        >
          <form
            noValidate
            onSubmit={(e) => {
              e.preventDefault();
              confirmDeactivate();
            }}
          >
            <span className="eyebrow">Potvrda</span>
            <h2 id="deactivate-title">Deaktivacija djelatnika</h2>
            <p className="dialog-text">Zapis i sva povijest ostat će sačuvani. Upišite razlog deaktivacije.</p>
            <ErrorBox text={messages.error} />
            <TextAreaField
              id="employee-deactivate-reason"
              label="Razlog *"
              rows={3}
              value={reason}
              error={reasonFields.errors['employee-deactivate-reason']}
              onChange={(text) => {
                reasonFields.clear('employee-deactivate-reason');
                messages.clearError();
                setReason(text);
              }}
            />
            <div className="dialog-actions">
              <button type="button" className="button" disabled={busy} onClick={() => setDeactivating(false)}>
                Odustani
              </button>
              <BusyButton busy={busy} label="Deaktiviraj" busyLabel="Spremanje..." kind="danger" />
            </div>
          </form>
        </Dialog>
      ) : null}
    </section>
  );
}
