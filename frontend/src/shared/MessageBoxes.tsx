// The error box (alert) and the success box (status) shown above the form or
// list they belong to, and a hook that keeps their texts.
import { useCallback, useMemo, useState } from 'react';
import { errorText } from './errorText';

export function ErrorBox({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="message message--error" role="alert">
      {text}
    </div>
  );
}

export function SuccessBox({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="message message--success" role="status">
      {text}
    </div>
  );
}

export function MessageBoxes({ error, success }: { error: string; success: string }) {
  return (
    <>
      <ErrorBox text={error} />
      <SuccessBox text={success} />
    </>
  );
}

export interface Messages {
  error: string;
  success: string;
  clear: () => void; // a new action clears both boxes before it starts
  clearError: () => void; // the user edited a field: the last failure is stale
  fail: (failure: unknown) => void;
  succeed: (text: string) => void;
}

export function useMessages(): Messages {
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const clear = useCallback(() => {
    setError('');
    setSuccess('');
  }, []);
  const clearError = useCallback(() => setError(''), []);
  const fail = useCallback((failure: unknown) => {
    setSuccess('');
    setError(errorText(failure));
  }, []);
  const succeed = useCallback((text: string) => {
    setError('');
    setSuccess(text);
  }, []);
  return useMemo(
    () => ({ error, success, clear, clearError, fail, succeed }),
    [error, success, clear, clearError, fail, succeed],
  );
}
