// A masked PIN input of 4 to 8 digits with the numeric keypad, never
// autocompleted. Every screen that asks for an operator's PIN uses it.
interface PinFieldProps {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  required?: boolean;
}

export function PinField({ id, label, value, onChange, required = true }: PinFieldProps) {
  return (
    <label className="field">
      <span>{label}</span>
      <input
        id={id}
        type="password"
        inputMode="numeric"
        minLength={4}
        maxLength={8}
        pattern="[0-9]{4,8}"
        required={required}
        autoComplete="off"
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}
