// Comparison of a form's saved snapshot with its current values.

function normalize(value: unknown): unknown {
  if (typeof value === 'string') {
    return value.replace(/\r\n/g, '\n').trim();
  }
  if (Array.isArray(value)) {
    return value.map(normalize);
  }
  if (value !== null && typeof value === 'object') {
    const source = value as Record<string, unknown>;
    const rebuilt: Record<string, unknown> = {};
    for (const key of Object.keys(source).sort()) {
      rebuilt[key] = normalize(source[key]);
    }
    return rebuilt;
  }
  return value;
}

// True when the two values differ after normalising: texts lose Windows line
// breaks and surrounding white space, lists are normalised element by
// element, objects get their keys sorted. Trailing blanks or a different
// field order therefore never count as a change.
export function valuesDiffer(saved: unknown, current: unknown): boolean {
  return JSON.stringify(normalize(saved)) !== JSON.stringify(normalize(current));
}
