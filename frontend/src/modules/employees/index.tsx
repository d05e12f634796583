// The "Djelatnici" module: the searchable employee list on the left and the
// selected employee's card with its five tabs on the right. A new employee
// is entered on the same card.
//
// This file holds the card's forms and the actions that save them; the list
// is useEmployeeList with ListPane, what the tabs read is useCardRecords, and
// the parts shown are EmployeeCard, the tabs and DeactivateDialog.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  CreateEmployee,
  CreateEmployeeLoan,
  DeactivateEmployee,
  GetEmployee,
  ListBranches,
  ListDepartments,
  ListEmployeeAudit,
  SaveEmployeePaySettings,
  UpdateEmployee,
} from '../../api';
import type {
  Branch,
  CreateLoanInput,
  Department,
  EmployeeInput,
  EmployeeListItem,
  EmployeeView,
  PaySettingsInput,
} from '../../types';
import { useKeys } from '../../shared/keys';
import { useAction } from '../../shared/useAction';
import { useAfterCommit } from '../../shared/useAfterCommit';
import { useForm } from '../../shared/useForm';
import { collectErrors, requiredText } from '../../shared/validation';
import { guardNavigation, useUnsavedForm } from '../../shell/store';
import { DeactivateDialog, kReasonField } from './DeactivateDialog';
import { EmployeeCard, type CardTab } from './EmployeeCard';
import {
  checkBasic,
  checkLoan,
  checkPaySettings,
  newBasic,
  newLoan,
  newPaySettings,
  paySettingsSavedMessage,
} from './forms';
import { ListPane } from './ListPane';
import { AuditTab, BasicTab, LoansTab, PayTab, PayrollHistoryTab } from './tabs';
import { kNoHistory, useCardRecords } from './useCardRecords';
import { useEmployeeList } from './useEmployeeList';
import './employees.css';

const noReason = () => ({ reason: '' });

export function EmployeesScreen() {
  const action = useAction();
  const { busy, run, isBusy, clear, clearError, fail, succeed } = action;
  const list = useEmployeeList(fail);
  const { refresh: refreshList, reload: reloadList } = list;
  const records = useCardRecords();
  const { setAudit, setHistory, loadHistory, loadLoans, loadAudit, forget } = records;
  const [departments, setDepartments] = useState<Department[]>([]);
  const [branches, setBranches] = useState<Branch[]>([]);

  // Card.
  const [currentId, setCurrentId] = useState(0);
  const [isNew, setIsNew] = useState(false);
  const [active, setActive] = useState(true);
  const basic = useForm<EmployeeInput>(newBasic);
  const pay = useForm<PaySettingsInput>(newPaySettings);
  const loan = useForm<CreateLoanInput>(newLoan);
  const deactivation = useForm(noReason);
  const [tab, setTab] = useState<CardTab>('basic');
  const [deactivating, setDeactivating] = useState(false);
  const afterCommit = useAfterCommit();

  const shown = currentId > 0 || isNew;
  const editable = shown && active;

  useUnsavedForm({
    key: 'employee-basic',
    label: 'Osnovni podaci djelatnika',
    focusTarget: '#employee-code',
    saved: basic.saved,
    current: editable ? basic.values : basic.saved,
    discard: basic.discard,
  });
  const payDirty = useUnsavedForm({
    key: 'employee-pay-settings',
    label: 'Postavke plaće djelatnika',
    focusTarget: '#employee-settings-valid-from',
    saved: pay.saved,
    current: editable ? pay.values : pay.saved,
    discard: pay.discard,
  });
  const basicDirty = editable && basic.dirty;

  const { load: loadBasic } = basic;
  const { load: loadPay } = pay;
  const { load: loadLoan } = loan;
  const showEmployee = useCallback(
    (view: EmployeeView) => {
      setCurrentId(view.employee.id);
      loadBasic(view.employee);
      loadPay(view.settings ?? newPaySettings());
      setActive(view.active);
    },
    [loadBasic, loadPay],
  );

  // The open tab, for loads that finish later and for the key table.
  const tabRef = useRef(tab);
  const openTab = useCallback((next: CardTab) => {
    tabRef.current = next;
    setTab(next);
  }, []);

  // Shows the employee on the card; the caller holds the busy flag.
  const loadEmployee = useCallback(
    async (id: number) => {
      const [view, entries] = await Promise.all([GetEmployee(id), ListEmployeeAudit(id)]);
      showEmployee(view);
      setAudit(entries);
      loadLoan(newLoan());
      setIsNew(false);
      setDeactivating(false);
      setHistory(kNoHistory);
      if (tabRef.current === 'history') void loadHistory(id);
      if (tabRef.current === 'loans') void loadLoans(id);
    },
    [showEmployee, setAudit, loadLoan, setHistory, loadHistory, loadLoans],
  );

  const selectEmployee = useCallback((id: number) => run(() => loadEmployee(id)), [run, loadEmployee]);

  const startNew = useCallback(() => {
    setCurrentId(0);
    loadBasic(newBasic());
    loadPay(newPaySettings());
    forget();
    setActive(true);
    setIsNew(true);
    openTab('basic');
    setDeactivating(false);
    clear();
    afterCommit(() => document.getElementById('employee-code')?.focus());
  }, [loadBasic, loadPay, forget, openTab, clear, afterCommit]);

  // Opening: lookups and the list at once; then the first employee.
  const opened = useRef(false);
  useEffect(() => {
    if (opened.current) return;
    opened.current = true;
    void Promise.all([ListDepartments(true), ListBranches(true)]).then(([d, b]) => {
      setDepartments(d);
      setBranches(b);
    }, fail);
    reloadList('', false).then((found) => {
      const first = found[0];
      if (first) void selectEmployee(first.id);
    }, fail);
  }, [reloadList, selectEmployee, fail]);

  const chooseRow = useCallback(
    (row: EmployeeListItem): void => {
      if (isBusy() || (row.id === currentId && !isNew)) return;
      guardNavigation(() => void selectEmployee(row.id));
    },
    [isBusy, currentId, isNew, selectEmployee],
  );
  const onNew = useCallback(() => guardNavigation(startNew), [startNew]);

  // Both forms stay in memory while the tabs change, so a tab change loses
  // nothing and is not guarded (a new employee's data and pay settings are
  // typed on two tabs and saved together).
  const changeTab = (next: CardTab): void => {
    openTab(next);
    if (next === 'history') void loadHistory(isNew ? 0 : currentId);
    if (next === 'loans') void loadLoans(currentId);
    // The change history is read again when its tab opens, so it includes
    // what was saved on the card since the employee was chosen.
    if (next === 'audit' && !isNew && currentId > 0) loadAudit(currentId).catch(fail);
  };

  // An edit clears its field's error and the last failure, which is stale.
  const editBasic = (id: string, patch: Partial<EmployeeInput>): void => {
    basic.edit(id, patch);
    clearError();
  };
  const editPay = (id: string, patch: Partial<PaySettingsInput>): void => {
    pay.edit(id, patch);
    clearError();
  };
  const editLoan = (id: string, patch: Partial<CreateLoanInput>): void => {
    loan.edit(id, patch);
    clearError();
  };

  // Creates the new employee with both forms; false when a check failed.
  const createEmployee = async (): Promise<boolean> => {
    const payErrors = checkPaySettings(pay.values);
    if (Object.keys(payErrors).length > 0) {
      openTab('pay');
      afterCommit(() => pay.check(payErrors));
      fail('Postavke plaće nisu ispravne; provjerite označena polja na kartici „Postavke plaće”.');
      return false;
    }
    const view = await CreateEmployee({
      employee: { ...basic.values, payrollType: pay.values.payrollType },
      settings: pay.values,
    });
    showEmployee(view);
    setIsNew(false);
    await refreshList();
    succeed('Djelatnik je dodan.');
    return true;
  };

  const saveBasic = (): void => {
    if (isBusy() || !editable) return;
    if (!basic.check(checkBasic(basic.values))) {
      if (tab !== 'basic') openTab('basic');
      return;
    }
    void run(async () => {
      if (isNew) {
        await createEmployee();
        return;
      }
      const keepPay = payDirty;
      const view = await UpdateEmployee(basic.values);
      setCurrentId(view.employee.id);
      basic.load(view.employee);
      if (!keepPay) pay.load(view.settings ?? newPaySettings());
      setActive(view.active);
      await refreshList();
      succeed('Osnovni podaci su spremljeni.');
    });
  };

  const savePay = (): void => {
    if (isBusy() || !editable) return;
    if (isNew) {
      const basicErrors = checkBasic(basic.values);
      if (!basic.check(basicErrors)) {
        openTab('basic');
        afterCommit(() => basic.check(basicErrors));
        return;
      }
      if (!pay.check(checkPaySettings(pay.values))) return;
      void run(async () => {
        await createEmployee();
      });
      return;
    }
    if (!pay.check(checkPaySettings(pay.values))) return;
    void run(async () => {
      const keepBasic = basicDirty;
      const view = await SaveEmployeePaySettings(currentId, pay.values);
      pay.load(view.settings ?? newPaySettings());
      // Edits to the basic data stay; the payroll type follows the settings.
      const { payrollType } = view.employee;
      if (keepBasic)
        basic.update((values, saved) => ({ values: { ...values, payrollType }, saved: { ...saved, payrollType } }));
      else basic.load(view.employee);
      await refreshList();
      succeed(paySettingsSavedMessage(view.staleEntries));
    });
  };

  const saveLoan = (): void => {
    if (isBusy() || !editable || isNew || currentId <= 0) return;
    if (!loan.check(checkLoan(loan.values))) return;
    const form = loan.values;
    void run(async () => {
      await CreateEmployeeLoan(currentId, form);
      const opening = form.type === 'OPENING_BALANCE';
      loan.load(newLoan());
      await loadLoans(currentId);
      succeed(
        opening
          ? 'Preneseni kredit je evidentiran kao početni dug i neće povećati isplatu obračuna.'
          : 'Kredit je evidentiran i bit će uključen u obračun mjeseca isplate.',
      );
    });
  };

  const openDeactivate = (): void => {
    guardNavigation(() => {
      deactivation.load(noReason());
      clear();
      setDeactivating(true);
    });
  };

  const confirmDeactivate = (): void => {
    if (isBusy()) return;
    const { reason } = deactivation.values;
    if (!deactivation.check(collectErrors([[kReasonField, requiredText('Razlog *', reason, Number.MAX_SAFE_INTEGER)]])))
      return;
    void run(async () => {
      await DeactivateEmployee(currentId, reason);
      setDeactivating(false);
      deactivation.load(noReason());
      const found = await refreshList();
      const first = found[0];
      if (first) await loadEmployee(first.id);
      else {
        setCurrentId(0);
        setIsNew(false);
      }
      succeed('Djelatnik je deaktiviran; povijest je sačuvana.');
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

  let tabContent;
  switch (tab) {
    case 'basic':
      tabContent = (
        <BasicTab
          form={basic.values}
          errors={basic.errors}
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
      tabContent = (
        <PayTab
          form={pay.values}
          errors={pay.errors}
          active={active}
          isNew={isNew}
          busy={busy}
          onEdit={editPay}
          onSave={savePay}
        />
      );
      break;
    case 'loans':
      tabContent = (
        <LoansTab
          form={loan.values}
          errors={loan.errors}
          state={records.loans}
          active={active}
          busy={busy}
          onEdit={editLoan}
          onSave={saveLoan}
        />
      );
      break;
    case 'history':
      tabContent = <PayrollHistoryTab state={records.history} />;
      break;
    case 'audit':
      tabContent = <AuditTab entries={records.audit} />;
      break;
  }

  return (
    <section className="module-screen employees" aria-label="Djelatnici">
      <ListPane
        everyone={list.everyone}
        answer={list.answer}
        showInactive={list.showInactive}
        selectedId={isNew ? null : currentId}
        searchRef={list.searchRef}
        reload={list.reloadFromPane}
        onShowInactive={list.changeShowInactive}
        onChoose={chooseRow}
        onNew={onNew}
      />

      <EmployeeCard
        shown={shown}
        isNew={isNew}
        active={active}
        code={basic.saved.code}
        title={isNew ? 'Novi djelatnik' : `${basic.saved.firstName} ${basic.saved.lastName}`}
        tab={tab}
        onTab={changeTab}
        error={action.error}
        success={action.success}
        showMessages={!deactivating}
        onNew={onNew}
      >
        {tabContent}
      </EmployeeCard>

      {deactivating ? (
        <DeactivateDialog
          reason={deactivation.values.reason}
          reasonError={deactivation.errors[kReasonField]}
          error={action.error}
          busy={busy}
          onReason={(text) => {
            deactivation.edit(kReasonField, { reason: text });
            clearError();
          }}
          onConfirm={confirmDeactivate}
          onCancel={() => setDeactivating(false)}
        />
      ) : null}
    </section>
  );
}
