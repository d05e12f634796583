// A modal dialog on the platform's own <dialog> element, opened with
// showModal() while it is rendered: the page behind it is inert, focus stays
// inside, Escape arrives as the cancel event, and when it goes the focus goes
// back to where it was before it opened.
import { useLayoutEffect, useRef, type MouseEvent, type ReactNode } from 'react';
import './dialog.css';

interface DialogProps {
  className: string;
  labelledBy: string;
  describedBy?: string;
  role?: 'dialog' | 'alertdialog';
  // Escape, a click on the backdrop (with closeOnBackdrop) or a close by the
  // browser itself. Without it the dialog cannot be dismissed.
  onCancel?: () => void;
  closeOnBackdrop?: boolean;
  // Selector (inside the dialog) of the field to focus on opening; otherwise
  // the browser focuses the first focusable element.
  initialFocus?: string;
  children: ReactNode;
}

export function Dialog({
  className,
  labelledBy,
  describedBy,
  role,
  onCancel,
  closeOnBackdrop = false,
  initialFocus,
  children,
}: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const cancelRef = useRef(onCancel);
  useLayoutEffect(() => {
    cancelRef.current = onCancel;
  });

  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!dialog) return undefined;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    let leaving = false;
    // A browser may close a modal on its own (a repeated Escape without user
    // activation skips the cancel event): report it, or reopen a dialog that
    // cannot be dismissed.
    const onClose = (): void => {
      if (leaving) return;
      if (!cancelRef.current) {
        dialog.showModal();
        return;
      }
      cancelRef.current();
      // Still here once the owner had its say (it may refuse, e.g. while busy):
      // stay open as rendered.
      setTimeout(() => {
        if (!leaving && dialog.isConnected && !dialog.open) dialog.showModal();
      }, 0);
    };
    dialog.addEventListener('close', onClose);
    if (!dialog.open) dialog.showModal();
    if (initialFocus) dialog.querySelector<HTMLElement>(initialFocus)?.focus();
    return () => {
      leaving = true;
      dialog.removeEventListener('close', onClose);
      if (dialog.open) dialog.close();
      if (before?.isConnected && !before.closest('[inert]')) before.focus();
    };
    // Opens once per mount; initialFocus is read only then.
  }, []);

  const onMouseDown = (event: MouseEvent<HTMLDialogElement>): void => {
    if (!closeOnBackdrop || event.target !== event.currentTarget) return;
    const box = event.currentTarget.getBoundingClientRect();
    const inside =
      event.clientX >= box.left &&
      event.clientX <= box.right &&
      event.clientY >= box.top &&
      event.clientY <= box.bottom;
    if (!inside) cancelRef.current?.();
  };

  return (
    <dialog
      ref={ref}
      className={`dialog ${className}`}
      role={role === 'alertdialog' ? 'alertdialog' : undefined}
      aria-modal="true"
      aria-labelledby={labelledBy}
      aria-describedby={describedBy}
      onCancel={(event) => {
        event.preventDefault();
        cancelRef.current?.();
      }}
      onMouseDown={onMouseDown}
    >
      {children}
    </dialog>
  );
}
