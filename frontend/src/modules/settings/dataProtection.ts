// What the data-protection tab shows, worked out from the program's status:
// date, size and reason texts, audit labels, the four status tiles and which
// actions are open. Pure functions, safe to call anywhere.
import type { BackupInfo, DataProtectionAuditEntry, DataProtectionStatus } from '../../types';
import { collectErrors, pin, requiredText, type FieldErrors } from '../../shared/validation';
import { dateTimeText } from '../../shared/dateTime';

const kKilobyte = 1024;
const kMegabyte = 1024 * 1024;

function oneDecimal(value: number): string {
  return value.toLocaleString('hr-HR', { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false });
}

// Bytes below 1 KB as they are, then KB, from 1 MB on MB, with one decimal.
export function formatSize(bytes: number): string {
  if (bytes < kKilobyte) return `${bytes} B`;
  if (bytes < kMegabyte) return `${oneDecimal(bytes / kKilobyte)} KB`;
  return `${oneDecimal(bytes / kMegabyte)} MB`;
}

// A backup's reason code as words: "PRE_LOCK_2026_02" → "PRE LOCK 2026 02".
export function reasonText(reason: string): string {
  return reason.replaceAll('_', ' ');
}

const kAuditLabels: Readonly<Record<string, string>> = {
  BACKUP_MANUAL_CREATED: 'Ručni backup izrađen',
  BACKUP_PRE_MIGRATION_CREATED: 'Automatski backup prije nadogradnje',
  BACKUP_MONTHLY_CREATED: 'Automatski mjesečni backup izrađen',
  BACKUP_PRE_LOCK_CREATED: 'Sigurnosni backup prije zaključavanja',
  RESTORE_STAGED: 'Restore pripremljen',
  RESTORE_APPLIED: 'Restore uspješno primijenjen',
};

// The label of an audit action; an action this page does not know is shown
// by its code.
export function auditLabel(action: string): string {
  return Object.hasOwn(kAuditLabels, action) ? (kAuditLabels[action] as string) : action;
}

// The line under an audit row: when, who ("sustav" for none) and the reason
// when there is one.
export function auditLine(entry: DataProtectionAuditEntry, timeZone?: string): string {
  const parts = [dateTimeText(entry.createdAt, timeZone), entry.actor.trim() === '' ? 'sustav' : entry.actor];
  if (entry.reason.trim() !== '') parts.push(entry.reason);
  return parts.join(' · ');
}

// The line under a managed backup: when, how big, which schema.
export function backupLine(backup: BackupInfo, timeZone?: string): string {
  return [dateTimeText(backup.createdAt, timeZone), formatSize(backup.sizeBytes), `v${backup.schemaVersion}`].join(
    ' · ',
  );
}

export const kShownBackups = 8;

export type TileTone = 'plain' | 'good' | 'warning';

export interface StatusTile {
  caption: string;
  value: string;
  note: string;
  tone: TileTone;
}

export function statusTiles(status: DataProtectionStatus, timeZone?: string): StatusTile[] {
  const monthly: StatusTile = status.backupInProgress
    ? { caption: 'Mjesečni backup', value: 'Izrada…', note: '', tone: 'plain' }
    : status.backupFresh
      ? { caption: 'Mjesečni backup', value: 'Zaštićeno', note: '', tone: 'good' }
      : { caption: 'Mjesečni backup', value: 'Potrebno', note: '', tone: 'warning' };
  monthly.note =
    status.lastSuccessfulBackupAt.trim() === ''
      ? 'Još nema uspješne kopije'
      : `Zadnji: ${dateTimeText(status.lastSuccessfulBackupAt, timeZone)}`;
  return [
    {
      caption: 'Okruženje',
      value: status.environment === 'production' ? 'Produkcija' : 'Razvoj',
      note: 'Odvojena aplikacijska putanja',
      tone: 'plain',
    },
    { caption: 'SQLite baza', value: status.databaseFile, note: `Shema v${status.schemaVersion}`, tone: 'plain' },
    monthly,
    {
      caption: 'Upravljani backupi',
      value: `${status.managedBackups.length}/${status.retentionLimit}`,
      note: 'Mjesečne i safety kopije',
      tone: 'plain',
    },
  ];
}

export interface ActionState {
  backup: boolean; // "Izradi ručni backup" may be used
  validate: boolean; // "Provjeri postojeću kopiju"
  restore: boolean; // "Pripremi kontrolirani restore"
}

// Which actions are open: none while an action of the tab runs or while the
// monthly backup runs; no second restore while one waits for the restart.
export function actionState(status: DataProtectionStatus | null, busy: boolean, restorePending: boolean): ActionState {
  const free = status !== null && !busy && !status.backupInProgress;
  return { backup: free, validate: free, restore: free && !restorePending };
}

// Loads the status for an open tab: one request at a time (a load asked for
// while one runs is sent once after it, so a change announced meanwhile is
// not missed), again after `refreshMs` while the monthly backup runs, and
// nothing more, not even a late answer, once closed.
export interface StatusLoader {
  load: () => void;
  close: () => void;
}

export interface StatusLoaderOptions {
  fetch: () => Promise<DataProtectionStatus>;
  onStatus: (status: DataProtectionStatus) => void;
  onError: (failure: unknown) => void;
  refreshMs: number;
}

export function createStatusLoader({ fetch, onStatus, onError, refreshMs }: StatusLoaderOptions): StatusLoader {
  let open = true;
  let running = false;
  let wanted = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const load = (): void => {
    if (!open) return;
    if (running) {
      wanted = true;
      return;
    }
    running = true;
    fetch()
      .then(
        (status) => {
          if (!open) return;
          onStatus(status);
          clearTimeout(timer);
          timer = status.backupInProgress ? setTimeout(load, refreshMs) : undefined;
        },
        (failure: unknown) => {
          if (open) onError(failure);
        },
      )
      .finally(() => {
        running = false;
        if (wanted) {
          wanted = false;
          load();
        }
      });
  };

  const close = (): void => {
    open = false;
    clearTimeout(timer);
  };

  return { load, close };
}

export const kReasonLabel = 'Razlog restorea *';
export const kReasonMax = 500;
export const kReasonField = 'restore-reason';
export const kPinField = 'restore-pin';

// The submit button waits for a reason and a PIN of at least 4 characters;
// the rest (digits only, the reason's length) is checked when it is pressed.
export function restoreReady(reason: string, pin: string, busy: boolean): boolean {
  return !busy && reason.trim() !== '' && pin.length >= 4;
}

// The restore dialog's checks, field id → Croatian message, only the fields
// that failed.
export function restoreErrors(reason: string, pinText: string): FieldErrors {
  return collectErrors([
    [kReasonField, requiredText(kReasonLabel, reason, kReasonMax)],
    [kPinField, pin(pinText, true)],
  ]);
}
