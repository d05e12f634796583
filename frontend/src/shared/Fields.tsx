// Form fields with a label, an optional unit and the field's own error under
// it. Every form of every screen is built from these; forms set noValidate
// and check values with shared/validation.ts, so all messages are Croatian.
import type { ReactNode } from 'react';
import { selectOnFocus } from './selectOnFocus';
import './fields.css';

interface FieldFrameProps {
  id: string;
  label: string;
  error?: string | undefined;
  hint?: string | undefined;
  className?: string | undefined;
  children: ReactNode;
}

const hintId = (id: string) => `${id}-hint`;
const errorId = (id: string) => `${id}-error`;

// The frame of a field: the label (the control's name), the control, a hint
// line and the error slot under it. The control takes described(id, ...) so
// that a screen reader reads the hint and the error as its description.
export function FieldFrame({ id, label, error, hint, className, children }: FieldFrameProps) {
  return (
    <div className={`field${error ? ' field--invalid' : ''}${className ? ` ${className}` : ''}`}>
      <label htmlFor={id}>{label}</label>
      {children}
      {hint ? (
        <span className="field-hint" id={hintId(id)}>
          {hint}
        </span>
      ) : null}
      <ErrorSlot id={id} error={error} />
    </div>
  );
}

// The field's error, under it, with the id that described() points at.
export function ErrorSlot({ id, error, className }: { id: string; error: string | undefined; className?: string }) {
  if (!error) return null;
  return (
    <span className={className ? `field-error ${className}` : 'field-error'} id={errorId(id)}>
      {error}
    </span>
  );
}

// A field hint shown inside the label: seen beside the name, but read as
// the control's description (described(id, error, true)), not as its name.
export function LabelHint({ id, hint }: { id: string; hint: string | undefined }) {
  if (!hint) return null;
  return (
    <small id={hintId(id)} aria-hidden="true">
      {hint}
    </small>
  );
}

// The control's state and description: invalid while it shows an error,
// described by its hint and its error.
export function described(id: string, error: string | undefined, hint = false) {
  const ids = [hint ? hintId(id) : '', error ? errorId(id) : ''].filter(Boolean).join(' ');
  return {
    ...(error ? { 'aria-invalid': true as const } : {}),
    ...(ids ? { 'aria-describedby': ids } : {}),
  };
}

interface TextFieldProps {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  error?: string | undefined;
  maxLength?: number;
  disabled?: boolean;
  placeholder?: string;
  className?: string;
}

export function TextField({
  id,
  label,
  value,
  onChange,
  error,
  maxLength,
  disabled,
  placeholder,
  className,
}: TextFieldProps) {
  return (
    <FieldFrame id={id} label={label} error={error} className={className}>
      <input
        id={id}
        type="text"
        value={value}
        maxLength={maxLength}
        disabled={disabled}
        placeholder={placeholder}
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
        {...described(id, error)}
      />
    </FieldFrame>
  );
}

export function TextAreaField({
  id,
  label,
  value,
  onChange,
  error,
  maxLength,
  disabled,
  rows,
  className,
  placeholder,
  required,
}: TextFieldProps & { rows: number; required?: boolean }) {
  return (
    <FieldFrame id={id} label={label} error={error} className={className}>
      <textarea
        id={id}
        rows={rows}
        value={value}
        maxLength={maxLength}
        disabled={disabled}
        placeholder={placeholder}
        required={required}
        onChange={(e) => onChange(e.target.value)}
        {...described(id, error)}
      />
    </FieldFrame>
  );
}

// An amount ("KM") or percentage ("%") edited as text with a decimal comma:
// decimal keypad, whole text selected on focus, the unit after the field.
export function AmountField({
  id,
  label,
  value,
  onChange,
  error,
  disabled,
  unit,
  className,
}: Omit<TextFieldProps, 'maxLength' | 'placeholder'> & { unit: 'KM' | '%' }) {
  return (
    <FieldFrame id={id} label={label} error={error} className={className}>
      <span className="field-control">
        <input
          id={id}
          ref={selectOnFocus}
          type="text"
          inputMode="decimal"
          autoComplete="off"
          className="amount-input"
          value={value}
          disabled={disabled}
          onChange={(e) => onChange(e.target.value)}
          {...described(id, error)}
        />
        <span className="field-unit" aria-hidden="true">
          {unit}
        </span>
      </span>
    </FieldFrame>
  );
}

export function DateField({
  id,
  label,
  value,
  onChange,
  error,
  disabled,
  className,
}: Omit<TextFieldProps, 'maxLength' | 'placeholder'>) {
  return (
    <FieldFrame id={id} label={label} error={error} className={className}>
      <input
        id={id}
        type="date"
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
        {...described(id, error)}
      />
    </FieldFrame>
  );
}

export interface Choice<T extends string | number> {
  value: T;
  label: string;
}

interface SelectFieldProps<T extends string | number> {
  id: string;
  label: string;
  value: T;
  choices: readonly Choice<T>[];
  onChange: (value: T) => void;
  disabled?: boolean;
  className?: string;
  hint?: string; // a line under the list that explains the choice
}

export function SelectField<T extends string | number>({
  id,
  label,
  value,
  choices,
  onChange,
  disabled,
  className,
  hint,
}: SelectFieldProps<T>) {
  return (
    <FieldFrame id={id} label={label} className={className} hint={hint}>
      <select
        id={id}
        value={String(value)}
        disabled={disabled}
        {...described(id, undefined, Boolean(hint))}
        onChange={(e) => {
          const picked = choices.find((c) => String(c.value) === e.target.value);
          if (picked) onChange(picked.value);
        }}
      >
        {choices.map((c) => (
          <option key={String(c.value)} value={String(c.value)}>
            {c.label}
          </option>
        ))}
      </select>
    </FieldFrame>
  );
}

export function CheckField({
  id,
  label,
  checked,
  onChange,
  disabled,
}: {
  id: string;
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <label className="check" htmlFor={id}>
      <input
        id={id}
        type="checkbox"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span>{label}</span>
    </label>
  );
}

// A button that shows what it is doing while its action runs.
export function BusyButton({
  busy,
  label,
  busyLabel,
  kind = 'primary',
  type = 'submit',
  disabled = false,
  onClick,
  hint,
  keyText,
  title,
}: {
  busy: boolean;
  label: string;
  busyLabel: string;
  kind?: 'primary' | 'danger' | 'plain';
  type?: 'submit' | 'button';
  disabled?: boolean;
  onClick?: () => void;
  hint?: string; // a keyboard shortcut shown beside the label as a key
  keyText?: string; // a keyboard shortcut shown as text after the label ("Ctrl + S")
  title?: string | undefined; // tooltip
}) {
  const cls = kind === 'plain' ? 'button' : `button button--${kind}`;
  const shortcut = hint ?? keyText;
  return (
    <button
      type={type}
      className={cls}
      disabled={busy || disabled}
      onClick={onClick}
      title={title}
      aria-keyshortcuts={shortcut ? shortcut.replace(/\s+/g, '').replace('Ctrl', 'Control') : undefined}
    >
      {/* One flex item, so the text runs on as if it were one. */}
      {keyText && !busy ? (
        <span>
          {label}
          <span aria-hidden="true">{` · ${keyText}`}</span>
        </span>
      ) : busy ? (
        busyLabel
      ) : (
        label
      )}
      {/* The key is announced through aria-keyshortcuts; the name stays the label. */}
      {hint && !busy ? (
        <kbd className="key-hint" aria-hidden="true">
          {hint}
        </kbd>
      ) : null}
    </button>
  );
}
