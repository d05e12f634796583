// The first-operator setup: a modal dialog that cannot be closed until an
// operator exists. The page checks the fields itself; a differing repeated
// PIN is left to the program, which answers "PIN operatora nije ispravan".
import type { FormEvent } from 'react';
import { Dialog } from '../shared/Dialog';
import { TextField } from '../shared/Fields';
import { ErrorBox } from '../shared/MessageBoxes';
import { PinField } from '../shared/PinField';
import { useFieldErrors } from '../shared/useFieldErrors';
import { collectErrors, operatorName, pin } from '../shared/validation';

export interface FirstOperatorForm {
  name: string;
  pin: string;
  pinRepeat: string;
  busy: boolean;
  error: string;
}

interface FirstOperatorOverlayProps {
  form: FirstOperatorForm;
  onChange: (patch: Partial<FirstOperatorForm>) => void;
  onSubmit: () => void;
}

const kName = 'Ime i prezime / prikazno ime *';

export function FirstOperatorOverlay({ form, onChange, onSubmit }: FirstOperatorOverlayProps) {
  const fields = useFieldErrors();
  const edit = (id: string, patch: Partial<FirstOperatorForm>): void => {
    fields.clear(id);
    onChange({ ...patch, error: '' });
  };
  const submit = (event: FormEvent): void => {
    event.preventDefault();
    const ok = fields.show(
      collectErrors([
        ['onboarding-name', operatorName(kName, form.name)],
        ['onboarding-pin', pin(form.pin, true)],
        ['onboarding-pin-repeat', pin(form.pinRepeat, true)],
      ]),
    );
    if (ok) onSubmit();
  };
  return (
    <Dialog className="onboarding" labelledBy="onboarding-title" initialFocus="#onboarding-name">
      <form noValidate onSubmit={submit}>
        <span className="eyebrow">Prvo pokretanje</span>
        <h2 id="onboarding-title">Postavite prvog operatora</h2>
        <p className="dialog-text">
          Ovo ime bit će vidljivo u auditu i uz zaključane obračunske mjesece. PIN se sprema samo kao sigurni
          kriptografski derivat.
        </p>
        <ErrorBox text={form.error} />
        <TextField
          id="onboarding-name"
          label={kName}
          value={form.name}
          maxLength={120}
          error={fields.errors['onboarding-name']}
          onChange={(name) => edit('onboarding-name', { name })}
        />
        <div className="field-row">
          <PinField
            id="onboarding-pin"
            label="PIN (4–8 znamenki) *"
            value={form.pin}
            error={fields.errors['onboarding-pin']}
            onChange={(value) => edit('onboarding-pin', { pin: value })}
          />
          <PinField
            id="onboarding-pin-repeat"
            label="Ponovite PIN *"
            value={form.pinRepeat}
            error={fields.errors['onboarding-pin-repeat']}
            onChange={(pinRepeat) => edit('onboarding-pin-repeat', { pinRepeat })}
          />
        </div>
        <div className="dialog-actions">
          <button type="submit" className="button button--primary" disabled={form.busy}>
            {form.busy ? 'Postavljanje…' : 'Postavi operatora i nastavi'}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
