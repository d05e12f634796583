// The first-operator setup: a modal overlay that cannot be closed until an
// operator exists.
import type { FormEvent } from 'react';
import { ErrorBox } from '../shared/MessageBoxes';
import { PinField } from '../shared/PinField';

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

export function FirstOperatorOverlay({ form, onChange, onSubmit }: FirstOperatorOverlayProps) {
  const submit = (event: FormEvent): void => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <div className="overlay overlay--onboarding">
      <form
        className="dialog onboarding"
        role="dialog"
        aria-modal="true"
        aria-labelledby="onboarding-title"
        onSubmit={submit}
      >
        <span className="eyebrow">Prvo pokretanje</span>
        <h2 id="onboarding-title">Postavite prvog operatora</h2>
        <p className="dialog-text">
          Ovo ime bit će vidljivo u auditu i uz zaključane obračunske mjesece. PIN se sprema samo kao sigurni
          kriptografski derivat.
        </p>
        <ErrorBox text={form.error} />
        <label className="field">
          <span>Ime i prezime / prikazno ime *</span>
          <input
            id="onboarding-name"
            type="text"
            value={form.name}
            maxLength={120}
            required
            autoFocus
            onChange={(e) => onChange({ name: e.target.value })}
          />
        </label>
        <div className="field-row">
          <PinField
            id="onboarding-pin"
            label="PIN (4–8 znamenki) *"
            value={form.pin}
            onChange={(pin) => onChange({ pin })}
          />
          <PinField
            id="onboarding-pin-repeat"
            label="Ponovite PIN *"
            value={form.pinRepeat}
            onChange={(pinRepeat) => onChange({ pinRepeat })}
          />
        </div>
        <div className="dialog-actions">
          <button type="submit" className="button button--primary" disabled={form.busy}>
            {form.busy ? 'Postavljanje…' : 'Postavi operatora i nastavi'}
          </button>
        </div>
      </form>
    </div>
  );
}
