// One line of the monthly entry form: the label with its small hint, the
// field with its unit, the amount it yields, and the stored value's error
// under the whole line. Built on the kit's field parts, so the hint and the
// error are the field's description and the label alone is its name.
import { described, ErrorSlot, LabelHint } from '../../shared/Fields';
import { selectOnFocus } from '../../shared/selectOnFocus';

interface EntryFieldProps {
  id: string;
  label: string;
  hint?: string | undefined;
  unit?: string;
  inputMode: 'numeric' | 'decimal';
  placeholder?: string;
  value: string;
  error?: string | undefined; // the server's check of the stored value, shown under the field
  disabled: boolean;
  amount?: string;
  onChange: (value: string) => void;
}

export function EntryField({
  id,
  label,
  hint,
  unit,
  inputMode,
  placeholder,
  value,
  error,
  disabled,
  amount,
  onChange,
}: EntryFieldProps) {
  return (
    <div className={error ? 'entry-field entry-field--invalid' : 'entry-field'}>
      <label htmlFor={id}>
        {label}
        <LabelHint id={id} hint={hint} />
      </label>
      <span className="field-control">
        <input
          id={id}
          ref={selectOnFocus}
          type="text"
          inputMode={inputMode}
          autoComplete="off"
          className={unit && unit.length > 2 ? 'amount-input amount-input--wide' : 'amount-input'}
          placeholder={placeholder}
          value={value}
          disabled={disabled}
          onChange={(e) => onChange(e.target.value)}
          {...described(id, error, Boolean(hint))}
        />
        {unit ? (
          <span className="field-unit" aria-hidden="true">
            {unit}
          </span>
        ) : null}
      </span>
      {amount !== undefined ? <span className="entry-amount">{amount}</span> : null}
      <ErrorSlot id={id} error={error} className="entry-field-error" />
    </div>
  );
}
