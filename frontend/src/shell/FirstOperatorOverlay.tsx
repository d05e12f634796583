// The first-operator setup: a modal overlay that cannot be closed until an
// operator exists.
import type { FormEvent } from 'react';
import { ErrorBox } from '../shared/MessageBoxes';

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
          <label className="field">
            <span>PIN (4–8 znamenki) *</span>
            <input
              id="onboarding-pin"
              type="password"
              inputMode="numeric"
              minLength={4}
              maxLength={8}
              pattern="[0-9]{4,8}"
              required
              autoComplete="off"
              value={form.pin}
              onChange={(e) => onChange({ pin: e.target.value })}
            />
          </label>
          <label className="field">
            <span>Ponovite PIN *</span>
            <input
              id="onboarding-pin-repeat"
              type="password"
              inputMode="numeric"
              minLength={4}
              maxLength={8}
              pattern="[0-9]{4,8}"
              required
              autoComplete="off"
              value={form.pinRepeat}
              onChange={(e) => onChange({ pinRepeat: e.target.value })}
            />
          </label>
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
