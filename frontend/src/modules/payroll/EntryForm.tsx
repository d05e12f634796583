// The chosen employee's entry form with the calculated result beside it.
// Enter moves to the next field in reading order; in "Na račun" it saves the
// entry as completed and moves on to the next employee.
import type { FormEvent, KeyboardEvent } from 'react';
import type { PayrollEntryInput, PayrollEntryView } from '../../types';
import { BusyButton } from '../../shared/Fields';
import { EntryField } from './EntryField';
import { shownAmount, transportEstimate, type EntryFieldErrors } from './entry';

type TimeKey =
  | 'regularTime'
  | 'sundayTime'
  | 'overtimeTime'
  | 'nightTime'
  | 'sickTime'
  | 'vacationTime'
  | 'holidayTime'
  | 'workFromHomeTime'
  | 'waitingTime';

type MoneyKey =
  | 'advance'
  | 'stimulation'
  | 'otherAllowance'
  | 'mobileBill'
  | 'creditRepayment'
  | 'drinks'
  | 'destimulation'
  | 'otherDeduction'
  | 'accountPayment';

export interface EntryFormProps {
  view: PayrollEntryView;
  input: PayrollEntryInput;
  errors: EntryFieldErrors;
  busy: boolean;
  onChange: (patch: Partial<PayrollEntryInput>) => void;
  onSave: (completed: boolean, moveOn?: boolean) => void;
  onStep: (direction: 1 | -1, focus?: boolean) => void;
}

export function EntryForm({ view, input, errors, busy, onChange, onSave, onStep }: EntryFormProps) {
  const { rates, result } = view;
  const disabled = view.readOnly;
  const timeRows: [TimeKey, string, string, string][] = [
    ['regularTime', 'Redovni rad', rates.regularRate, result.regularAmount],
    ['sundayTime', 'Nedjelja', `${rates.regularRate} + ${rates.sundayBonus}`, result.sundayAmount],
    ['overtimeTime', 'Prekovremeni', `${rates.regularRate} + ${rates.overtimeBonus}`, result.overtimeAmount],
    ['nightTime', 'Noćni rad', `${rates.regularRate} + ${rates.nightBonus}`, result.nightAmount],
    ['sickTime', 'Bolovanje', rates.sickRate, result.sickAmount],
    ['vacationTime', 'Godišnji odmor', rates.vacationRate, result.vacationAmount],
    ['holidayTime', 'Blagdani', rates.holidayRate, result.holidayAmount],
    ['workFromHomeTime', 'Rad od kuće', rates.workFromHomeRate, result.workFromHomeAmount],
    ['waitingTime', 'Čekanje', rates.waitingRate, result.waitingAmount],
  ];
  const perDay = rates.transportMode === 'PER_DAY' && /[1-9]/.test(rates.transport);
  const fixedTransport = rates.transportMode === 'FIXED';

  const submit = (event: FormEvent): void => {
    event.preventDefault();
    onSave(false);
  };

  // Enter moves to the next field in reading order; in the last field
  // ("Na račun") it saves the entry as completed and moves on.
  const onKeyDown = (event: KeyboardEvent<HTMLFormElement>): void => {
    if (event.key !== 'Enter' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
    // Shift+Enter still breaks a line in the note.
    const target = event.target;
    if (!(target instanceof HTMLInputElement) && !(target instanceof HTMLTextAreaElement)) return;
    event.preventDefault();
    if (target.id === 'entry-accountPayment') {
      onSave(true, true);
      return;
    }
    const fields = [
      ...event.currentTarget.querySelectorAll<HTMLElement>('input:not(:disabled), textarea:not(:disabled)'),
    ];
    fields[fields.indexOf(target) + 1]?.focus();
  };

  const money = (key: MoneyKey, label: string, hint?: string) => (
    <EntryField
      id={`entry-${key}`}
      label={label}
      hint={hint}
      unit="KM"
      inputMode="decimal"
      value={input[key]}
      error={errors[key]}
      disabled={disabled}
      onChange={(v) => onChange({ [key]: v })}
    />
  );

  const banner =
    view.payrollType === 'FIX'
      ? [
          'FIX obračun',
          'Fiksni iznos je osnovica. Naknade i akontacija se dodaju, a obustave i povrat kredita oduzimaju.',
        ]
      : view.payrollType === 'SEZ'
        ? ['SEZ obračun', 'Iznos se računa iz unesenih sati, sezonske satnice i pripadajućih dodataka.']
        : ['SAT obračun', ''];

  return (
    <div className="entry-card">
      <header className="card-head entry-person">
        <div>
          <span className="eyebrow">{`${view.employeeCode} · ${view.departmentName || 'Bez odjela'}`}</span>
          <h2>{view.employeeName}</h2>
        </div>
        <div className="entry-person-actions">
          <span className={`type-badge type-badge--${view.payrollType.toLowerCase()}`}>{view.payrollType}</span>
          <span className={`entry-status entry-status--${view.status.toLowerCase()}`}>{view.statusLabel}</span>
          <button
            type="button"
            className="button button--small"
            disabled={busy}
            onClick={() => onStep(-1)}
            aria-keyshortcuts="PageUp"
          >
            Prethodni
          </button>
          <button
            type="button"
            className="button button--small"
            disabled={busy}
            onClick={() => onStep(1)}
            aria-keyshortcuts="PageDown"
          >
            Sljedeći
          </button>
        </div>
      </header>
      <p className="key-line" aria-label="Tipke">
        <kbd>Enter</kbd> sljedeće polje · <kbd>PgDn</kbd>/<kbd>PgUp</kbd>
        {' sljedeći/prethodni djelatnik · '}
        <kbd>Ctrl + S</kbd> skica · <kbd>Enter</kbd> u „Na račun”: dovršeno i dalje
      </p>
      {!view.supported ? (
        <div className="empty-card">
          <span className="empty-mark" aria-hidden="true">
            {view.payrollType}
          </span>
          <strong>Vrsta obračuna nije podržana</strong>
          <p>Provjerite postavke djelatnika. SAT, FIX i SEZ koriste zasebne verzionirane kalkulatore.</p>
        </div>
      ) : (
        <form className="entry-form" noValidate onSubmit={submit} onKeyDown={onKeyDown}>
          {view.readOnly ? (
            <div className="notice notice--plain">
              <strong>Zaključani mjesec</strong> Podaci su dostupni samo za pregled. Za izmjene je potrebno ponovno
              otvoriti mjesec.
            </div>
          ) : null}
          {view.settingsChanged ? (
            <div className="notice notice--plain" role="status">
              <strong>Postavke plaće promijenjene su nakon unosa.</strong> Iznosi su izračunati prema postavkama koje
              sada vrijede. Provjerite unose i spremite obračun ponovno – do tada se mjesec ne može zaključati.
            </div>
          ) : null}
          {view.formError ? (
            <div className="message message--error" role="alert">
              {`Spremljeni unosi više se ne mogu obračunati: ${view.formError}. Ispravite sate ili iznose i spremite obračun.`}
            </div>
          ) : null}
          <div className="calc-banner">
            <strong>{banner[0]}</strong>
            {banner[1] ? <span>{banner[1]}</span> : null}
          </div>
          <div className="entry-columns">
            <div>
              <section className="entry-section" aria-label="Rad i odsutnosti">
                <header>
                  <h3>Rad i odsutnosti</h3>
                  <span>Sati i minute · Format: sati:minute</span>
                </header>
                {timeRows.map(([key, label, hint, amount]) => (
                  <EntryField
                    key={key}
                    id={`entry-${key}`}
                    label={label}
                    hint={hint}
                    inputMode="numeric"
                    placeholder="0:00"
                    value={input[key]}
                    error={errors[key]}
                    disabled={disabled}
                    amount={shownAmount(amount)}
                    onChange={(v) => onChange({ [key]: v })}
                  />
                ))}
              </section>
              <section className="entry-section" aria-label="Naknade">
                <header>
                  <h3>Naknade</h3>
                  <span>Dodaci</span>
                </header>
                {perDay ? (
                  <>
                    <EntryField
                      id="entry-transportDays"
                      label="Prijevoz"
                      hint={`${rates.transport} po danu`}
                      unit="dana"
                      inputMode="numeric"
                      placeholder="dani"
                      value={input.transportDays}
                      error={errors.transportDays}
                      disabled={disabled}
                      onChange={(v) => onChange({ transportDays: v })}
                    />
                    <p className="entry-line">
                      <span>Iznos prijevoza</span>
                      <strong>
                        {shownAmount(transportEstimate(rates.transport, input.transportDays, result.transportAmount))}
                      </strong>
                    </p>
                  </>
                ) : (
                  <p className="entry-line">
                    <span>
                      Prijevoz <small>{fixedTransport ? 'fiksni iznos iz postavki' : 'nema dnevne naknade'}</small>
                    </span>
                    <strong>{fixedTransport ? rates.transport : '0,00 KM'}</strong>
                  </p>
                )}
                {result.loanDisbursement !== '' && result.loanDisbursement !== '0,00 KM' ? (
                  <p className="entry-line">
                    <span>
                      Isplata kredita <small>evidentirano na kartici djelatnika</small>
                    </span>
                    <strong>{`+ ${result.loanDisbursement}`}</strong>
                  </p>
                ) : null}
                {money('advance', 'Akontacija', 'dodatna isplata')}
                {money('stimulation', 'Stimulacija')}
                {money('otherAllowance', 'Ostali dodaci')}
              </section>
              <section className="entry-section" aria-label="Obustave">
                <header>
                  <h3>Obustave</h3>
                  <span>Odbitci</span>
                </header>
                {money('mobileBill', 'Račun mobitela', `dopušteno ${rates.mobileAllowance}`)}
                <p className="entry-line">
                  <span>Automatski odbitak telefona</span>
                  <strong>{shownAmount(result.mobileDeduction)}</strong>
                </p>
                {view.loans && view.loans.length > 0
                  ? view.loans.map((loan) => {
                      const repayment = input.loanRepayments?.find((r) => r.loanId === loan.loanId)?.amount ?? '';
                      return (
                        <EntryField
                          key={loan.loanId}
                          id={`entry-loan-${loan.loanId}`}
                          label={`Povrat kredita · ${loan.typeLabel} · ${loan.issuedOn}`}
                          hint={`preostalo ${loan.remainingBefore} · planirana rata ${loan.plannedInstallment}`}
                          unit="KM"
                          inputMode="decimal"
                          value={repayment}
                          disabled={disabled}
                          onChange={(amount) => {
                            // Kept in place, so typing a value back leaves the form unchanged.
                            const list = input.loanRepayments ?? [];
                            const next = list.some((r) => r.loanId === loan.loanId)
                              ? list.map((r) => (r.loanId === loan.loanId ? { ...r, amount } : r))
                              : [...list, { loanId: loan.loanId, amount }];
                            onChange({ loanRepayments: next });
                          }}
                        />
                      );
                    })
                  : money('creditRepayment', 'Povrat kredita', 'stari nepovezani unos')}
                {money('drinks', 'Piće')}
                {money('destimulation', 'Destimulacija')}
                {money('otherDeduction', 'Ostali odbitci')}
              </section>
              <section className="entry-section" aria-label="Napomena obračuna">
                <header>
                  <h3>Napomena obračuna</h3>
                  <span>Interna bilješka</span>
                </header>
                <textarea
                  id="entry-note"
                  aria-label="Napomena obračuna"
                  rows={2}
                  maxLength={2000}
                  placeholder="Neobvezna napomena uz mjesečni obračun"
                  value={input.note}
                  disabled={disabled}
                  onChange={(e) => onChange({ note: e.target.value })}
                />
              </section>
            </div>
            <aside className="entry-summary" aria-label="Rekapitulacija">
              <h3>Rekapitulacija</h3>
              <dl>
                <dt>Ukupno sati</dt>
                <dd>{result.totalTime}</dd>
                <dt>Fiksni dio</dt>
                <dd>{shownAmount(result.fixedAmount)}</dd>
                <dt>Obračunati sati</dt>
                <dd>{shownAmount(result.hoursTotal)}</dd>
                <dt>Naknade</dt>
                <dd>{shownAmount(result.allowancesTotal, '+ ')}</dd>
                <dt>Obustave</dt>
                <dd className="negative">{shownAmount(result.deductionsTotal, '− ')}</dd>
              </dl>
              <p className="entry-total">
                <span>UKUPNO ZA ISPLATU</span>
                <strong data-testid="entry-total">{shownAmount(result.totalPayment)}</strong>
              </p>
              <EntryField
                id="entry-accountPayment"
                label="Na račun"
                unit="KM"
                inputMode="decimal"
                value={input.accountPayment}
                error={errors.accountPayment}
                disabled={disabled}
                onChange={(v) => onChange({ accountPayment: v })}
              />
              <p className="entry-line">
                <span>Gotovina</span>
                <strong>{shownAmount(result.cashPayment)}</strong>
              </p>
              <p className="dialog-note">Gotovina se izračunava kao razlika ukupne isplate i iznosa na račun.</p>
              {view.readOnly ? null : (
                <div className="entry-actions">
                  <BusyButton
                    busy={busy}
                    type="button"
                    label="Spremi kao dovršeno"
                    busyLabel="Spremanje..."
                    onClick={() => onSave(true)}
                  />
                  <BusyButton
                    busy={busy}
                    kind="plain"
                    label="Spremi skicu"
                    keyText="Ctrl + S"
                    busyLabel="Spremanje..."
                  />
                </div>
              )}
              <button type="button" className="button entry-next" disabled={busy} onClick={() => onStep(1)}>
                Sljedeći djelatnik
              </button>
            </aside>
          </div>
        </form>
      )}
    </div>
  );
}
