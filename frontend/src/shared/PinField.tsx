// A masked PIN input of 4 to 8 digits with the numeric keypad, never
// autocompleted. Every screen that asks for an operator's PIN uses it; the
// form checks the value itself (shared/validation.ts) and passes the message.
interface PinFieldProps {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  required?: boolean;
  error?: string | undefined;
}

export function PinField({ id, label, value, onChange, required, error }: PinFieldProps) {
  return (
    <div className={`field${error ? ' field--invalid' : ''}`}>
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="password"
        inputMode="numeric"
        maxLength={8}
        minLength={required ? 4 : undefined}
        pattern="[0-9]{4,8}"
        required={required}
        autoComplete="off"
        value={value}
        onChange={(e) => onChange(e.target.value)}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? `${id}-error` : undefined}
      />
      {error ? (
        <span className="field-error" id={`${id}-error`}>
          {error}
        </span>
      ) : null}
    </div>
  );
}
