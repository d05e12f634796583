// The frame every screen lives in: sidebar, top bar, content area, the
// start-up checks, the first-operator setup, the about panel and the
// unsaved-changes dialog. Created once per window.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { CreateOperator, GetAppInfo, GetOperatorSession, GetOrganizationSettings } from '../api';
import { connectProgram, isAccessDenied, kClosedEvent } from '../bridge';
import { ArchiveScreen } from '../modules/archive';
import { EmployeesScreen } from '../modules/employees';
import { PayrollScreen } from '../modules/payroll';
import { ReportsScreen } from '../modules/reports';
import { SettingsScreen } from '../modules/settings';
import { errorText } from '../shared/errorText';
import { Dialog } from '../shared/Dialog';
import { dispatchOperatorSessionChanged, kOperatorSessionChanged, useWindowEvent } from '../shared/events';
import { calendarMonthLabel } from '../shared/month';
import type { AppInfo, OperatorSessionView } from '../types';
import { AboutPanel, type AboutState } from './AboutPanel';
import { FirstOperatorOverlay, type FirstOperatorForm } from './FirstOperatorOverlay';
import { LoadingOverlay } from './LoadingOverlay';
import { moduleLabel, type ModuleId } from './modules';
import { Overview } from './Overview';
import { OperationActivity } from './OperationActivity';
import { PathPromptDialog } from './PathPromptDialog';
import { Sidebar } from './Sidebar';
import { StartFailureDialog, type StartFailure } from './StartFailureDialog';
import { guardNavigation, hasUnsavedChanges } from './store';
import { TopBar } from './TopBar';
import { UnsavedChangesDialog } from './UnsavedChangesDialog';
import './shell.css';

function moduleScreen(id: ModuleId): ReactNode {
  switch (id) {
    case 'employees':
      return <EmployeesScreen />;
    case 'payroll':
      return <PayrollScreen />;
    case 'archive':
      return <ArchiveScreen />;
    case 'reports':
      return <ReportsScreen />;
    case 'settings':
      return <SettingsScreen />;
    case 'overview':
      return null;
  }
}

function ProgramClosedOverlay() {
  return (
    <Dialog className="closed-notice" role="alertdialog" labelledBy="closed-title" describedBy="closed-text">
      <h2 id="closed-title">Program je zatvoren</h2>
      <p id="closed-text" className="dialog-text">
        Kelmira Vantor više ne radi. Ovu karticu preglednika možete zatvoriti.
      </p>
    </Dialog>
  );
}

export type StartChecks = [PromiseSettledResult<AppInfo>, PromiseSettledResult<OperatorSessionView>];

// Both start-up checks at once; settles when both have answered.
export function runStartupChecks(): Promise<StartChecks> {
  return Promise.allSettled([GetAppInfo(), GetOperatorSession()]);
}

// What the shell shows after the start-up checks: the program and operator,
// or the failure that keeps every module locked behind the retry dialog.
interface StartState {
  appInfo: AppInfo | null;
  session: OperatorSessionView | null;
  failure: StartFailure | null;
}

function startState([info, current]: StartChecks): StartState {
  if (info.status === 'fulfilled' && current.status === 'fulfilled') {
    return { appInfo: info.value, session: current.value, failure: null };
  }
  const reason: unknown = info.status === 'rejected' ? info.reason : (current as PromiseRejectedResult).reason;
  return { appInfo: null, session: null, failure: { text: errorText(reason), denied: isAccessDenied(reason) } };
}

const kNoOrganization: AboutState = { open: false, loading: false, organization: null, error: '' };

// `start`: the answers of the first start-up checks, taken before the first
// render so that the first frame the shell draws is already the finished one.
export function Shell({ start }: { start: StartChecks }) {
  const [initial] = useState(() => startState(start));
  const [module, setModule] = useState<ModuleId>('overview');
  // Bumped when the operator button reopens "Postavke", so it starts afresh.
  const [screenGeneration, setScreenGeneration] = useState(0);
  const [appInfo, setAppInfo] = useState<AppInfo | null>(initial.appInfo);
  const [session, setSession] = useState<OperatorSessionView | null>(initial.session);
  const [loading, setLoading] = useState(false);
  const [loadFailed, setLoadFailed] = useState(initial.failure !== null);
  const [startFailure, setStartFailure] = useState<StartFailure | null>(initial.failure);
  // Bumped by "Pokušaj ponovno" to run the start-up checks again.
  const [startAttempt, setStartAttempt] = useState(0);
  const [monthLabel] = useState(() => calendarMonthLabel(new Date()));
  const [onboarding, setOnboarding] = useState<FirstOperatorForm>(() => ({
    name: initial.session?.suggestedName ?? '',
    pin: '',
    pinRepeat: '',
    busy: false,
    error: initial.failure?.text ?? '',
  }));
  const [about, setAbout] = useState<AboutState>(kNoOrganization);
  // Browser mode: the program has shut down and will answer no more calls.
  const [programClosed, setProgramClosed] = useState(false);

  // The program's events flow once the first checks have answered.
  useEffect(() => connectProgram(), []);

  // "Pokušaj ponovno": both checks again; the overlay stays until both
  // answered, and a failure keeps every module locked behind the retry dialog.
  useEffect(() => {
    if (startAttempt === 0) return;
    let alive = true;
    void runStartupChecks().then((checks) => {
      if (!alive) return;
      const next = startState(checks);
      setAppInfo(next.appInfo);
      setSession(next.session);
      setLoadFailed(next.failure !== null);
      setStartFailure(next.failure);
      setOnboarding((f) =>
        next.failure === null
          ? { ...f, name: next.session?.suggestedName ?? '', error: '' }
          : { ...f, error: next.failure.text },
      );
      setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, [startAttempt]);

  const retryStart = useCallback(() => {
    setLoading(true);
    setStartAttempt((n) => n + 1);
  }, []);

  useWindowEvent<OperatorSessionView>(kOperatorSessionChanged, (next) => {
    if (next) setSession(next);
  });
  useWindowEvent(kClosedEvent, () => setProgramClosed(true));

  // Leaving the page is refused while any form holds unsaved edits.
  useEffect(() => {
    const onBeforeUnload = (event: BeforeUnloadEvent): void => {
      if (!hasUnsavedChanges()) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, []);

  const navigate = useCallback(
    (target: ModuleId) => {
      if (target === module) return;
      guardNavigation(() => setModule(target));
    },
    [module],
  );

  const openOperators = useCallback(() => {
    guardNavigation(() => {
      setModule('settings');
      setScreenGeneration((g) => g + 1);
    });
  }, []);

  const openAbout = useCallback(() => {
    setAbout({ open: true, loading: true, organization: null, error: '' });
    GetOrganizationSettings().then(
      (organization) => setAbout((a) => ({ ...a, loading: false, organization })),
      (failure: unknown) => setAbout((a) => ({ ...a, loading: false, error: errorText(failure) })),
    );
  }, []);

  const closeAbout = useCallback(() => setAbout((a) => ({ ...a, open: false })), []);

  const changeOnboarding = useCallback((patch: Partial<FirstOperatorForm>) => {
    setOnboarding((f) => ({ ...f, ...patch }));
  }, []);

  const submitOnboarding = useCallback(() => {
    if (onboarding.busy) return;
    setOnboarding((f) => ({ ...f, busy: true, error: '' }));
    CreateOperator({
      displayName: onboarding.name,
      pin: onboarding.pin,
      pinConfirm: onboarding.pinRepeat,
      currentPin: '',
    }).then(
      (next) => {
        setSession(next);
        setOnboarding((f) => ({ ...f, busy: false, pin: '', pinRepeat: '' }));
        dispatchOperatorSessionChanged(next);
      },
      (failure: unknown) => setOnboarding((f) => ({ ...f, busy: false, error: errorText(failure) })),
    );
  }, [onboarding]);

  const showOnboarding = !loading && startFailure === null && session?.needsOnboarding === true;
  // Nothing behind the start-up dialogs can be reached until an operator is known.
  const locked = loading || startFailure !== null || session === null || session.needsOnboarding;

  return (
    <>
      <div className="app" inert={locked}>
        <Sidebar current={module} appInfo={appInfo} monthLabel={monthLabel} onNavigate={navigate} onAbout={openAbout} />
        <div className="workspace">
          <TopBar title={moduleLabel(module)} monthLabel={monthLabel} session={session} onOperator={openOperators} />
          {module === 'overview' ? (
            <main className="content content--overview">
              <Overview appInfo={appInfo} loading={loading} loadFailed={loadFailed} onNavigate={navigate} />
            </main>
          ) : (
            <main className="content content--module" key={`${module}-${screenGeneration}`}>
              {moduleScreen(module)}
            </main>
          )}
        </div>
      </div>
      <OperationActivity />
      <PathPromptDialog />
      {showOnboarding ? (
        <FirstOperatorOverlay form={onboarding} onChange={changeOnboarding} onSubmit={submitOnboarding} />
      ) : null}
      {loading ? <LoadingOverlay /> : null}
      {startFailure !== null ? <StartFailureDialog failure={startFailure} busy={loading} onRetry={retryStart} /> : null}
      {about.open ? <AboutPanel state={about} appInfo={appInfo} session={session} onClose={closeAbout} /> : null}
      <UnsavedChangesDialog />
      {programClosed ? <ProgramClosedOverlay /> : null}
    </>
  );
}
