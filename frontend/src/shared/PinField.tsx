// A masked PIN input of 4 to 8 digits with the numeric keypad, never
// autocompleted. Every screen that asks for an operator's PIN uses it; the
// form checks the value itself (shared/validation.ts) and passes the message.
import { described, FieldFrame } from './Fields';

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
    <FieldFrame id={id} label={label} error={error}>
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
        {...described(id, error)}
      />
    </FieldFrame>
  );
}
