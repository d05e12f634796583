import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackupInfo, DataProtectionStatus } from '../../types';
import {
  actionState,
  auditLabel,
  auditLine,
  backupLine,
  createStatusLoader,
  formatSize,
  reasonText,
  restoreErrors,
  restoreReady,
  statusTiles,
} from './dataProtection';

const kZone = 'Europe/Sarajevo';

function status(patch: Partial<DataProtectionStatus> = {}): DataProtectionStatus {
  return {
    environment: 'production',
    databaseFile: 'kelmira.db',
    databasePath: '/data/kelmira.db',
    backupDirectory: '/data/backups',
    retentionLimit: 20,
    databaseValid: true,
    schemaVersion: 7,
    pendingRestore: false,
    managedBackups: [],
    recentAudit: [],
    lastSuccessfulBackupAt: '',
    backupFresh: false,
    backupWarning: '',
    backupInProgress: false,
    ...patch,
  };
}

function backup(patch: Partial<BackupInfo> = {}): BackupInfo {
  return {
    fileName: 'kelmira-monthly_startup-20250131T101502.123Z.db',
    path: '/data/backups/kelmira-monthly_startup-20250131T101502.123Z.db',
    createdAt: '2025-01-31T10:15:02Z',
    reason: 'MONTHLY_STARTUP',
    schemaVersion: 7,
    sizeBytes: 2048,
    sha256: 'a'.repeat(64),
    valid: true,
    managed: true,
    ...patch,
  };
}

describe('formats', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1,0 KB'],
    [1536, '1,5 KB'],
    [1048575, '1024,0 KB'],
    [1048576, '1,0 MB'],
    [123456789, '117,7 MB'],
  ])('size %d bytes reads %s', (bytes, want) => {
    expect(formatSize(bytes)).toBe(want);
  });

  it.each([
    ['MONTHLY_STARTUP', 'MONTHLY STARTUP'],
    ['PRE_LOCK_2026_02', 'PRE LOCK 2026 02'],
    ['MANUAL', 'MANUAL'],
    ['', ''],
  ])('reason %s reads "%s"', (reason, want) => {
    expect(reasonText(reason)).toBe(want);
  });
});

describe('audit rows', () => {
  it.each([
    ['BACKUP_MANUAL_CREATED', 'Ručni backup izrađen'],
    ['BACKUP_PRE_MIGRATION_CREATED', 'Automatski backup prije nadogradnje'],
    ['BACKUP_MONTHLY_CREATED', 'Automatski mjesečni backup izrađen'],
    ['BACKUP_PRE_LOCK_CREATED', 'Sigurnosni backup prije zaključavanja'],
    ['RESTORE_STAGED', 'Restore pripremljen'],
    ['RESTORE_APPLIED', 'Restore uspješno primijenjen'],
    ['RESTORE_CANCELLED', 'RESTORE_CANCELLED'],
    ['toString', 'toString'],
  ])('%s is labelled "%s"', (action, want) => {
    expect(auditLabel(action)).toBe(want);
  });

  it.each([
    ['system row without reason', { actor: '', reason: '' }, '31. sij 2025. 11:15 · sustav'],
    [
      'operator with a reason',
      { actor: 'Ana Kovač', reason: 'Povrat prije uvoza' },
      '31. sij 2025. 11:15 · Ana Kovač · Povrat prije uvoza',
    ],
    ['blank reason is left out', { actor: 'Ana Kovač', reason: '  ' }, '31. sij 2025. 11:15 · Ana Kovač'],
  ])('line: %s', (_name, patch, want) => {
    expect(
      auditLine({ createdAt: '2025-01-31T10:15:02Z', actorId: null, action: 'RESTORE_STAGED', ...patch }, kZone),
    ).toBe(want);
  });

  it('backup line joins time, size and schema version', () => {
    expect(backupLine(backup({ sizeBytes: 3 * 1048576 }), kZone)).toBe('31. sij 2025. 11:15 · 3,0 MB · v7');
  });
});

describe('status tiles', () => {
  it('show environment, database, retention and their notes', () => {
    const tiles = statusTiles(status({ managedBackups: [backup(), backup()], environment: 'development' }), kZone);
    expect(tiles.map((t) => [t.caption, t.value, t.note])).toEqual([
      ['Okruženje', 'Razvoj', 'Odvojena aplikacijska putanja'],
      ['SQLite baza', 'kelmira.db', 'Shema v7'],
      ['Mjesečni backup', 'Potrebno', 'Još nema uspješne kopije'],
      ['Upravljani backupi', '2/20', 'Mjesečne i safety kopije'],
    ]);
    expect(statusTiles(status(), kZone)[0]?.value).toBe('Produkcija');
  });

  it.each([
    ['running wins over fresh', { backupInProgress: true, backupFresh: true }, 'Izrada…', 'plain'],
    ['fresh', { backupFresh: true }, 'Zaštićeno', 'good'],
    ['neither: warning', {}, 'Potrebno', 'warning'],
  ] as const)('monthly tile: %s', (_name, patch, value, tone) => {
    const tile = statusTiles(status({ ...patch, lastSuccessfulBackupAt: '2025-01-31T10:15:02Z' }), kZone)[2];
    expect(tile).toEqual({ caption: 'Mjesečni backup', value, note: 'Zadnji: 31. sij 2025. 11:15', tone });
  });
});

describe('actions and the restore dialog', () => {
  it.each([
    ['idle', status(), false, false, { backup: true, validate: true, restore: true }],
    ['no status yet', null, false, false, { backup: false, validate: false, restore: false }],
    ['an action runs', status(), true, false, { backup: false, validate: false, restore: false }],
    [
      'monthly backup runs',
      status({ backupInProgress: true }),
      false,
      false,
      { backup: false, validate: false, restore: false },
    ],
    ['restore pending', status(), false, true, { backup: true, validate: true, restore: false }],
  ])('%s', (_name, s, busy, pending, want) => {
    expect(actionState(s, busy, pending)).toEqual(want);
  });

  it.each([
    ['ready', 'Povrat', '1234', false, true],
    ['blank reason', '   ', '1234', false, false],
    ['PIN too short', 'Povrat', '123', false, false],
    ['busy', 'Povrat', '1234', true, false],
    ['four characters that are not all digits still enable it', 'Povrat', '12a4', false, true],
  ])('submit button: %s', (_name, reason, pin, busy, want) => {
    expect(restoreReady(reason, pin, busy)).toBe(want);
  });

  it.each([
    ['valid', 'Povrat prije uvoza', '24680', {}],
    [
      'blank reason, short PIN',
      '  ',
      '123',
      { 'restore-reason': 'Polje „Razlog restorea” je obvezno.', 'restore-pin': 'PIN mora imati od 4 do 8 znamenki' },
    ],
    [
      'reason of 501 characters',
      'č'.repeat(501),
      '1234',
      { 'restore-reason': 'Polje „Razlog restorea” može imati najviše 500 znakova.' },
    ],
    ['reason of 500 characters', 'č'.repeat(500), '12345678', {}],
    ['PIN with a letter', 'Povrat', '12a4', { 'restore-pin': 'PIN mora imati od 4 do 8 znamenki' }],
  ])('checks: %s', (_name, reason, pin, want) => {
    expect(restoreErrors(reason, pin)).toEqual(want);
  });
});

describe('status loader', () => {
  // Each fetch waits until the test answers it.
  let answers: ((s: DataProtectionStatus) => void)[];
  let failures: ((e: unknown) => void)[];
  let shown: DataProtectionStatus[];
  let errors: unknown[];

  beforeEach(() => {
    vi.useFakeTimers();
    answers = [];
    failures = [];
    shown = [];
    errors = [];
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function loader() {
    return createStatusLoader({
      fetch: () =>
        new Promise<DataProtectionStatus>((resolve, reject) => {
          answers.push(resolve);
          failures.push(reject);
        }),
      onStatus: (s) => shown.push(s),
      onError: (e) => errors.push(e),
      refreshMs: 1000,
    });
  }

  async function answer(i: number, s: DataProtectionStatus): Promise<void> {
    answers[i]?.(s);
    await vi.advanceTimersByTimeAsync(0);
  }

  it('sends no second request while one runs, and one after it for all that came meanwhile', async () => {
    const l = loader();
    l.load();
    l.load();
    l.load();
    expect(answers).toHaveLength(1);
    await answer(0, status({ schemaVersion: 1 }));
    expect(answers).toHaveLength(2);
    await answer(1, status({ schemaVersion: 2 }));
    expect(answers).toHaveLength(2);
    expect(shown.map((s) => s.schemaVersion)).toEqual([1, 2]);
  });

  it('asks again every second while the monthly backup runs, then stops', async () => {
    const l = loader();
    l.load();
    await answer(0, status({ backupInProgress: true }));
    await vi.advanceTimersByTimeAsync(999);
    expect(answers).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(answers).toHaveLength(2);
    await answer(1, status({ backupInProgress: true }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(answers).toHaveLength(3);
    await answer(2, status({ backupFresh: true }));
    await vi.advanceTimersByTimeAsync(5000);
    expect(answers).toHaveLength(3);
    expect(shown.map((s) => s.backupInProgress)).toEqual([true, true, false]);
  });

  it('an event during the wait for the timer does not start a second timer', async () => {
    const l = loader();
    l.load();
    await answer(0, status({ backupInProgress: true }));
    await vi.advanceTimersByTimeAsync(600);
    l.load();
    await answer(1, status({ backupInProgress: true }));
    // The first answer's timer is gone; the second's runs a second later.
    await vi.advanceTimersByTimeAsync(400);
    expect(answers).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(600);
    expect(answers).toHaveLength(3);
  });

  it('once closed: no timer, no late answer, no new request', async () => {
    const l = loader();
    l.load();
    await answer(0, status({ backupInProgress: true }));
    l.load();
    l.close();
    await answer(1, status({ schemaVersion: 9 }));
    await vi.advanceTimersByTimeAsync(5000);
    l.load();
    expect(answers).toHaveLength(2);
    expect(shown).toHaveLength(1);
  });

  it('reports a failed load and loads again when asked', async () => {
    const l = loader();
    l.load();
    failures[0]?.(new Error('Error: baza je zaključana'));
    await vi.advanceTimersByTimeAsync(0);
    expect(errors).toEqual([new Error('Error: baza je zaključana')]);
    l.load();
    expect(answers).toHaveLength(2);
  });
});
