// The local operators: add, rename or change the PIN, choose the active one,
// deactivate. Every change needs a PIN and announces the new session.
import { useEffect, useState, type FormEvent } from 'react';
import { ActivateOperator, CreateOperator, DeactivateOperator, GetOperatorSession, UpdateOperator } from '../../api';
import type { OperatorSessionView, OperatorView } from '../../types';
import { DataTable, type Column } from '../../shared/DataTable';
import { Dialog } from '../../shared/Dialog';
import { BusyButton, TextField } from '../../shared/Fields';
import { MessageBoxes } from '../../shared/MessageBoxes';
import { PinField } from '../../shared/PinField';
import { dispatchOperatorSessionChanged } from '../../shared/events';
import { useAction } from '../../shared/useAction';
import { useForm } from '../../shared/useForm';
import { collectErrors, operatorName, pin } from '../../shared/validation';

type Mode = 'create' | 'edit' | 'activate' | 'deactivate';

interface DialogState {
  mode: Mode;
  operator: OperatorView | null;
}

interface DialogFields {
  name: string;
  pin: string;
  pinRepeat: string;
  currentPin: string;
}

const kEmptyFields: DialogFields = { name: '', pin: '', pinRepeat: '', currentPin: '' };
const kNameLabel = 'Ime i prezime / prikazno ime *';

function dialogTitle({ mode, operator }: DialogState): string {
  const name = operator?.displayName ?? '';
  switch (mode) {
    case 'create':
      return 'Dodaj operatora';
    case 'edit':
      return `Uredi: ${name}`;
    case 'activate':
      return `Odaberi: ${name}`;
    case 'deactivate':
      return `Deaktiviraj: ${name}`;
  }
}

function statusLabel(o: OperatorView): string {
  if (o.selected) return 'Aktivna sesija';
  return o.active ? 'Aktivan' : 'Neaktivan';
}

export function OperatorsScreen() {
  const [session, setSession] = useState<OperatorSessionView | null>(null);
  const [open, setOpen] = useState<DialogState | null>(null);
  const form = useForm<DialogFields>(() => kEmptyFields);
  const fields = form.values;
  const messages = useAction();
  const { busy, live, fail } = messages;

  // Loads when the screen opens.
  useEffect(() => {
    live(GetOperatorSession()).then(setSession, fail);
  }, [live, fail]);

  const openDialog = (mode: Mode, operator: OperatorView | null): void => {
    form.load({ ...kEmptyFields, name: mode === 'edit' && operator ? operator.displayName : '' });
    messages.clear();
    setOpen({ mode, operator });
  };

  // An edit clears its field's error and the last failure, which is stale.
  const edit = (id: string, patch: Partial<DialogFields>): void => {
    form.edit(id, patch);
    messages.clearError();
  };

  const anyOperator = (session?.operators.length ?? 0) > 0;

  const submit = (event: FormEvent): void => {
    event.preventDefault();
    if (!open || busy) return;
    const { mode, operator } = open;
    const checks: [string, string][] = [];
    if (mode === 'create' || mode === 'edit') checks.push(['operator-name', operatorName(kNameLabel, fields.name)]);
    if (mode === 'create' || mode === 'activate') checks.push(['operator-pin', pin(fields.pin, true)]);
    if (mode === 'edit') checks.push(['operator-pin', pin(fields.pin, false)]);
    if (mode === 'create' || (mode === 'edit' && fields.pin !== ''))
      checks.push(['operator-pin-repeat', pin(fields.pinRepeat, true)]);
    if ((mode === 'create' && anyOperator) || mode === 'edit' || mode === 'deactivate')
      checks.push(['operator-current-pin', pin(fields.currentPin, true)]);
    if (!form.check(collectErrors(checks))) return;

    const id = operator?.id ?? 0;
    const name = operator?.displayName ?? '';
    let action: () => Promise<OperatorSessionView>;
    let success: string;
    switch (mode) {
      case 'create':
        action = () =>
          CreateOperator({
            displayName: fields.name,
            pin: fields.pin,
            pinConfirm: fields.pinRepeat,
            currentPin: fields.currentPin,
          });
        success = 'Novi operator je dodan.';
        break;
      case 'edit':
        action = () =>
          UpdateOperator({
            id,
            displayName: fields.name,
            newPin: fields.pin,
            newPinConfirm: fields.pin === '' ? '' : fields.pinRepeat,
            currentPin: fields.currentPin,
          });
        success = 'Operator je ažuriran.';
        break;
      case 'activate':
        action = () => ActivateOperator(id, fields.pin);
        success = `${name} je sada aktivni operator.`;
        break;
      case 'deactivate':
        action = () => DeactivateOperator(id, fields.currentPin);
        success = `${name} je deaktiviran.`;
        break;
    }
    void messages.run(async () => {
      const next = await live(action());
      setSession(next);
      form.load(kEmptyFields);
      setOpen(null);
      messages.succeed(success);
      dispatchOperatorSessionChanged(next);
    });
  };

  const columns: readonly Column<OperatorView>[] = [
    {
      title: 'Operator',
      render: (o) => (
        <>
          <strong>{o.displayName}</strong>
          <span className="cell-note">{`ID #${o.id}`}</span>
        </>
      ),
    },
    {
      title: 'Status',
      render: (o) => (
        <span className={o.selected ? 'status status--session' : o.active ? 'status' : 'status status--off'}>
          {statusLabel(o)}
        </span>
      ),
    },
    {
      title: 'Radnje',
      align: 'right',
      render: (o) => (
        <span className="row-actions">
          {o.active && !o.selected ? (
            <button type="button" className="button button--small" onClick={() => openDialog('activate', o)}>
              Odaberi
            </button>
          ) : null}
          {o.active ? (
            <button type="button" className="button button--small" onClick={() => openDialog('edit', o)}>
              Uredi
            </button>
          ) : null}
          {o.active && !o.selected ? (
            <button
              type="button"
              className="button button--small button--danger-outline"
              onClick={() => openDialog('deactivate', o)}
            >
              Deaktiviraj
            </button>
          ) : null}
        </span>
      ),
    },
  ];

  const mode = open?.mode;
  const active = session?.activeOperator ?? null;

  return (
    <div className="settings-page">
      <div className="page-heading page-heading--compact">
        <div>
          <span className="eyebrow">Odgovornost i audit</span>
          <h2>Lokalni operatori</h2>
          <p>Aktivni operator potpisuje poslovne promjene. PIN štiti osjetljive radnje.</p>
        </div>
        <button type="button" className="button button--primary" onClick={() => openDialog('create', null)}>
          + Dodaj operatora
        </button>
      </div>

      {open ? null : <MessageBoxes error={messages.error} success={messages.success} />}

      {active ? (
        <section className="session-card" aria-label="Aktivna lokalna sesija">
          <span className="eyebrow">Aktivna lokalna sesija</span>
          <strong>{active.displayName}</strong>
          <span className="cell-note">{`Audit ID #${active.id}`}</span>
        </section>
      ) : null}

      <section className="panel">
        <DataTable
          label="Operatori"
          columns={columns}
          rows={session?.operators ?? []}
          rowKey={(o) => o.id}
          rowClass={(o) => (o.active ? '' : 'row--inactive')}
          empty="Nema postavljenih operatora."
        />
      </section>

      {open ? (
        <Dialog
          className="operator-dialog"
          labelledBy="operator-dialog-title"
          onCancel={() => {
            if (!busy) setOpen(null);
          }}
        >
          <form noValidate onSubmit={submit}>
            <span className="eyebrow">Lokalni identitet</span>
            <h2 id="operator-dialog-title">{dialogTitle(open)}</h2>
            <MessageBoxes error={messages.error} success="" />
            {mode === 'create' || mode === 'edit' ? (
              <TextField
                id="operator-name"
                label={kNameLabel}
                value={fields.name}
                maxLength={120}
                error={form.errors['operator-name']}
                onChange={(name) => edit('operator-name', { name })}
              />
            ) : null}
            {mode === 'create' || mode === 'activate' ? (
              <PinField
                id="operator-pin"
                label={mode === 'create' ? 'Novi PIN (4–8 znamenki) *' : 'PIN odabranog operatora *'}
                value={fields.pin}
                error={form.errors['operator-pin']}
                onChange={(value) => edit('operator-pin', { pin: value })}
              />
            ) : null}
            {mode === 'edit' ? (
              <PinField
                id="operator-pin"
                label="Novi PIN (ostavite prazno bez promjene)"
                value={fields.pin}
                error={form.errors['operator-pin']}
                onChange={(value) => edit('operator-pin', { pin: value })}
              />
            ) : null}
            {mode === 'create' || (mode === 'edit' && fields.pin !== '') ? (
              <PinField
                id="operator-pin-repeat"
                label="Ponovite novi PIN *"
                value={fields.pinRepeat}
                error={form.errors['operator-pin-repeat']}
                onChange={(pinRepeat) => edit('operator-pin-repeat', { pinRepeat })}
              />
            ) : null}
            {(mode === 'create' && anyOperator) || mode === 'edit' || mode === 'deactivate' ? (
              <PinField
                id="operator-current-pin"
                label="PIN trenutačno aktivnog operatora *"
                value={fields.currentPin}
                error={form.errors['operator-current-pin']}
                onChange={(currentPin) => edit('operator-current-pin', { currentPin })}
              />
            ) : null}
            {mode === 'deactivate' ? (
              <p className="dialog-text">
                Operator više neće moći pokrenuti lokalnu sesiju. Povijesni audit zapisi ostaju nepromijenjeni.
              </p>
            ) : null}
            <div className="dialog-actions">
              <button type="button" className="button" disabled={busy} onClick={() => setOpen(null)}>
                Odustani
              </button>
              <BusyButton
                busy={busy}
                label={mode === 'activate' ? 'Odaberi operatora' : mode === 'deactivate' ? 'Deaktiviraj' : 'Spremi'}
                busyLabel="Spremanje…"
                kind={mode === 'deactivate' ? 'danger' : 'primary'}
              />
            </div>
          </form>
        </Dialog>
      ) : null}
    </div>
  );
}
