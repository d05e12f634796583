// The "Backup i restore" tab: the state of the database and its backups, a
// manual backup, the check of a backup file, and a restore that is staged now
// and applied when the program starts again.
import { Fragment, useCallback, useEffect, useRef, useState, type FocusEvent, type FormEvent } from 'react';
import {
  CreateManualBackup,
  GetDataProtectionStatus,
  PrepareDatabaseRestore,
  QuitAfterRestore,
  ValidateBackupFile,
} from '../../api';
import type { DataProtectionStatus } from '../../types';
import { AuditList } from '../../shared/AuditList';
import { Dialog } from '../../shared/Dialog';
import { BusyButton, TextAreaField } from '../../shared/Fields';
import { ErrorBox, MessageBoxes, useMessages } from '../../shared/MessageBoxes';
import { PinField } from '../../shared/PinField';
import { kDataProtectionUpdated, useWindowEvent } from '../../shared/events';
import { useFieldErrors } from '../../shared/useFieldErrors';
import {
  actionState,
  auditLabel,
  auditLine,
  backupLine,
  createStatusLoader,
  formatSize,
  kPinField,
  kReasonField,
  kReasonLabel,
  kReasonMax,
  kShownBackups,
  reasonText,
  restoreErrors,
  restoreReady,
  statusTiles,
  type StatusLoader,
} from './dataProtection';

// While the monthly backup runs the status is asked for again this often.
const kRefreshMs = 1000;

type Busy = 'backup' | 'validate' | 'restore' | 'quit' | null;

interface ActionButtonProps {
  title: string;
  subtitle: string;
  busyText: string;
  busy: boolean;
  enabled: boolean;
  danger?: boolean;
  onClick: () => void;
}

function ActionButton({ title, subtitle, busyText, busy, enabled, danger = false, onClick }: ActionButtonProps) {
  return (
    <button
      type="button"
      className={`dp-action${danger ? ' dp-action--danger' : ''}`}
      disabled={!enabled}
      aria-busy={busy || undefined}
      onClick={onClick}
    >
      <span className="dp-action-text">
        <strong>{title}</strong>
        <span className="dp-action-sub">
          {busy ? <span className="spinner dp-spinner" aria-hidden="true" /> : null}
          {busy ? busyText : subtitle}
        </span>
      </span>
      <span className="dp-action-arrow" aria-hidden="true">
        →
      </span>
    </button>
  );
}

// A long path wraps after a folder separator rather than inside a name.
function PathText({ path }: { path: string }) {
  const parts = path.split(/(?<=[/\\])/);
  return (
    <>
      {parts.map((part, i) => (
        <Fragment key={i}>
          {part}
          {i < parts.length - 1 ? <wbr /> : null}
        </Fragment>
      ))}
    </>
  );
}

export function DataProtectionScreen() {
  const [status, setStatus] = useState<DataProtectionStatus | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [restorePending, setRestorePending] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [reason, setReason] = useState('');
  const [pin, setPin] = useState('');
  const messages = useMessages();
  const fieldErrors = useFieldErrors();
  const { fail } = messages;

  // Made once per opening of the tab; the callbacks it gets never change.
  const loader = useRef<StatusLoader | null>(null);
  useEffect(() => {
    const current = createStatusLoader({
      fetch: GetDataProtectionStatus,
      onStatus: (next) => {
        setStatus(next);
        setRestorePending(next.pendingRestore);
      },
      onError: fail,
      refreshMs: kRefreshMs,
    });
    loader.current = current;
    current.load();
    return () => current.close();
  }, [fail]);
  const load = useCallback(() => loader.current?.load(), []);

  useWindowEvent(kDataProtectionUpdated, () => load());

  // The actions sit below the fold on a small window: bring a new message
  // (and the restore banner under it) into view.
  const page = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (messages.error === '' && messages.success === '') return;
    page.current?.querySelector(':scope > .message')?.scrollIntoView({ block: 'nearest' });
  }, [messages.error, messages.success, dialogOpen]);

  const run = <T,>(kind: Exclude<Busy, null>, work: () => Promise<T>, done: (result: T) => void): void => {
    messages.clear();
    setBusy(kind);
    work()
      .then(done, (failure: unknown) => messages.fail(failure))
      .finally(() => setBusy(null));
  };

  const createBackup = (): void =>
    run('backup', CreateManualBackup, (info) => {
      // An empty file name: the save dialog was cancelled.
      if (!info.fileName) return;
      messages.succeed(`Sigurnosna kopija „${info.fileName}” uspješno je izrađena i provjerena.`);
      load();
    });

  const validateBackup = (): void =>
    run('validate', ValidateBackupFile, (info) => {
      if (!info.fileName) return;
      messages.succeed(
        `Kopija „${info.fileName}” je ispravna · SQLite shema v${info.schemaVersion} · ${formatSize(info.sizeBytes)}.`,
      );
    });

  const openRestore = (): void => {
    setReason('');
    setPin('');
    fieldErrors.reset();
    messages.clear();
    setDialogOpen(true);
  };

  const closeRestore = (): void => {
    if (busy !== 'restore') setDialogOpen(false);
  };

  const submitRestore = (event: FormEvent): void => {
    event.preventDefault();
    if (!restoreReady(reason, pin, busy !== null)) return;
    if (!fieldErrors.show(restoreErrors(reason, pin))) return;
    run(
      'restore',
      () => PrepareDatabaseRestore(reason, pin),
      (plan) => {
        const fileName = plan.backup?.fileName ?? '';
        if (!fileName) return;
        setRestorePending(true);
        setDialogOpen(false);
        messages.succeed(
          `Restore kopije „${fileName}” je sigurno pripremljen. Zatvorite i ponovno pokrenite aplikaciju.`,
        );
        load();
      },
    );
  };

  // A field that was left with a wrong value says so at once: the submit
  // button stays disabled until the reason and the PIN are there.
  const checkLeftField = (event: FocusEvent<HTMLFormElement>): void => {
    const id = event.target.id;
    if (id !== kReasonField && id !== kPinField) return;
    const message = restoreErrors(reason, pin)[id];
    if (message) fieldErrors.mark(id, message);
  };

  const editReason = (value: string): void => {
    fieldErrors.clear(kReasonField);
    messages.clearError();
    setReason(value);
  };

  const editPin = (value: string): void => {
    fieldErrors.clear(kPinField);
    messages.clearError();
    setPin(value);
  };

  const quit = (): void => run('quit', QuitAfterRestore, () => undefined);

  if (status === null) {
    return (
      <div className="settings-page">
        <ErrorBox text={messages.error} />
        <div className="empty-card empty-card--page" role="status">
          <span className="empty-mark" aria-hidden="true">
            DB
          </span>
          <strong>Provjera zaštite podataka…</strong>
        </div>
      </div>
    );
  }

  const actions = actionState(status, busy !== null, restorePending);
  const shown = status.managedBackups.slice(0, kShownBackups);
  const count = `${status.managedBackups.length}/${status.retentionLimit}`;

  return (
    <div className="settings-page data-protection" ref={page}>
      <div className="page-heading page-heading--compact">
        <div>
          <span className="eyebrow">Zaštita produkcijskih podataka</span>
          <h2>Backup i restore</h2>
          <p>Sigurnosne kopije, provjera integriteta i kontrolirani povrat baze.</p>
        </div>
        <span className={`dp-health ${status.databaseValid ? 'dp-health--ok' : 'dp-health--check'}`}>
          <span className="dp-health-dot" aria-hidden="true" />
          {status.databaseValid ? 'Baza je ispravna' : 'Provjera potrebna'}
        </span>
      </div>

      {dialogOpen ? null : <MessageBoxes error={messages.error} success={messages.success} />}

      {status.backupInProgress ? (
        <div className="dp-banner dp-banner--info" role="status">
          <span className="spinner" aria-hidden="true" />
          <div>
            <strong>Mjesečni backup je u tijeku</strong>
            <p>Aplikacija ostaje dostupna; status će se automatski osvježiti nakon provjere kopije.</p>
          </div>
        </div>
      ) : status.backupWarning.trim() !== '' ? (
        <div className="dp-banner dp-banner--warning" role="alert">
          <span className="dp-banner-mark" aria-hidden="true">
            !
          </span>
          <div>
            <strong>Mjesečni backup zahtijeva pažnju</strong>
            <p>{status.backupWarning}</p>
          </div>
        </div>
      ) : null}

      {restorePending ? (
        <section className="dp-banner dp-banner--restore" aria-label="Restore čeka ponovno pokretanje">
          <span className="dp-banner-mark" aria-hidden="true">
            ↻
          </span>
          <div>
            <strong>Restore čeka ponovno pokretanje</strong>
            <p>Prije zamjene baze aplikacija će izraditi još jedan safety backup i ponovno provjeriti integritet.</p>
          </div>
          <BusyButton
            type="button"
            kind="danger"
            busy={busy === 'quit'}
            label="Sigurno zatvori aplikaciju"
            busyLabel="Zatvaranje…"
            onClick={quit}
          />
        </section>
      ) : null}

      <section className="status-cards dp-tiles" aria-label="Status zaštite podataka">
        {statusTiles(status).map((tile) => (
          <div key={tile.caption} className={`status-card dp-tile dp-tile--${tile.tone}`}>
            <span className="status-card-caption">{tile.caption}</span>
            <span className="status-card-value dp-tile-value" title={tile.value}>
              {tile.value}
            </span>
            <span className="status-card-note" title={tile.note}>
              {tile.note}
            </span>
          </div>
        ))}
      </section>

      <div className="dp-columns">
        <div className="dp-column">
          <section className="panel dp-location" aria-label="Lokacija podataka">
            <dl className="dp-paths">
              <dt>Aktivna baza</dt>
              <dd>
                <PathText path={status.databasePath} />
              </dd>
              <dt>Automatske kopije</dt>
              <dd>
                <PathText path={status.backupDirectory} />
              </dd>
            </dl>
          </section>

          <section className="panel" aria-labelledby="dp-actions-title">
            <div className="panel-title">
              <span className="eyebrow">Sigurnosne radnje</span>
              <h3 id="dp-actions-title">Zaštitite ili provjerite podatke</h3>
            </div>
            <div className="dp-actions">
              <ActionButton
                title="Izradi ručni backup"
                subtitle="Odaberite lokaciju, uključujući USB stick; kopija se odmah provjerava."
                busyText="Izrada i provjera kopije…"
                busy={busy === 'backup'}
                enabled={actions.backup}
                onClick={createBackup}
              />
              <ActionButton
                title="Provjeri postojeću kopiju"
                subtitle="Integritet, strani ključevi, verzija i checksum."
                busyText="Provjera kopije…"
                busy={busy === 'validate'}
                enabled={actions.validate}
                onClick={validateBackup}
              />
              <ActionButton
                title="Pripremi kontrolirani restore"
                subtitle="Zahtijeva razlog, safety backup i ponovno pokretanje."
                busyText="Priprema restorea…"
                busy={busy === 'restore'}
                enabled={actions.restore}
                danger
                onClick={openRestore}
              />
            </div>
          </section>
        </div>

        <div className="dp-column">
          <section className="panel" aria-labelledby="dp-backups-title">
            <div className="panel-title dp-panel-title">
              <div>
                <span className="eyebrow">Automatske kopije</span>
                <h3 id="dp-backups-title">Posljednji backupi</h3>
              </div>
              <span className="badge">{count}</span>
            </div>
            {shown.length === 0 ? (
              <p className="empty-line">
                Automatska kopija nastat će pri prvom pokretanju u mjesecu te prije zaštitnih sistemskih radnji.
              </p>
            ) : (
              <ul className="dp-backups" aria-label="Posljednji backupi">
                {shown.map((b) => (
                  <li key={b.path} className={b.valid ? '' : 'dp-backup--invalid'}>
                    <span className="dp-backup-name">
                      <strong>{b.fileName}</strong>
                      {b.valid ? null : <span className="tag dp-invalid-tag">Neispravna kopija</span>}
                    </span>
                    <span className="audit-meta">{backupLine(b)}</span>
                    <span className="dp-backup-reason">{reasonText(b.reason)}</span>
                  </li>
                ))}
              </ul>
            )}
          </section>

          <section className="panel" aria-labelledby="dp-audit-title">
            <div className="panel-title">
              <span className="eyebrow">Audit zaštite</span>
              <h3 id="dp-audit-title">Nedavne operacije</h3>
            </div>
            <AuditList
              label="Nedavne operacije"
              className="dp-audit"
              empty="Još nema evidentiranih backup ili restore operacija."
              items={status.recentAudit.map((entry, i) => ({
                key: `${entry.createdAt}-${entry.action}-${i}`,
                title: auditLabel(entry.action),
                meta: auditLine(entry),
              }))}
            />
          </section>
        </div>
      </div>

      {dialogOpen ? (
        <Dialog
          className="dp-restore-dialog"
          labelledBy="restore-title"
          onCancel={closeRestore}
          initialFocus={`#${kReasonField}`}
        >
          <form noValidate onSubmit={submitRestore} onBlur={checkLeftField}>
            <span className="eyebrow">Kontrolirani povrat baze</span>
            <h2 id="restore-title">Pripremi restore</h2>
            <div className="dp-restore-warning">
              <strong>Postojeći podaci neće biti odmah prepisani.</strong>
              <p>
                Najprije se provjerava odabrana kopija i izrađuje safety backup. Zamjena se obavlja tek pri sljedećem
                pokretanju.
              </p>
            </div>
            <ErrorBox text={messages.error} />
            <TextAreaField
              id={kReasonField}
              label={kReasonLabel}
              rows={3}
              maxLength={kReasonMax}
              required
              placeholder="Npr. povrat podataka prije pogrešnog uvoza"
              value={reason}
              error={fieldErrors.errors[kReasonField]}
              onChange={editReason}
            />
            <PinField
              id={kPinField}
              label="PIN aktivnog operatora *"
              required
              value={pin}
              error={fieldErrors.errors[kPinField]}
              onChange={editPin}
            />
            <div className="dialog-actions">
              <button type="button" className="button" disabled={busy === 'restore'} onClick={closeRestore}>
                Odustani
              </button>
              <BusyButton
                busy={busy === 'restore'}
                label="Odaberi kopiju i pripremi"
                busyLabel="Provjera kopije…"
                kind="danger"
                disabled={!restoreReady(reason, pin, busy !== null)}
              />
            </div>
          </form>
        </Dialog>
      ) : null}
    </div>
  );
}
