// Simple line icons drawn with the current text colour.
import type { ReactNode } from 'react';
import type { ModuleId } from './modules';

function Icon({ children, size = 18 }: { children: ReactNode; size?: number }) {
  return (
    <svg
      className="icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.6}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

const dot = { fill: 'currentColor', stroke: 'none' } as const;

export function ModuleIcon({ id }: { id: ModuleId }) {
  switch (id) {
    case 'overview':
      return (
        <Icon>
          <rect x="3.5" y="3.5" width="7" height="7" rx="1.5" />
          <rect x="13.5" y="3.5" width="7" height="7" rx="1.5" />
          <rect x="3.5" y="13.5" width="7" height="7" rx="1.5" />
          <rect x="13.5" y="13.5" width="7" height="7" rx="1.5" />
        </Icon>
      );
    case 'employees':
      return (
        <Icon>
          <circle cx="9" cy="8" r="3.5" />
          <path d="M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6" />
          <path d="M16 4.8a3.3 3.3 0 0 1 0 6.4" />
          <path d="M18 14.4c2.1.6 3.5 2.7 3.5 5.6" />
        </Icon>
      );
    case 'payroll':
      return (
        <Icon>
          <rect x="5" y="2.5" width="14" height="19" rx="2" />
          <rect x="8" y="5.5" width="8" height="4" rx="0.8" />
          <circle cx="8.8" cy="13" r="1" {...dot} />
          <circle cx="12" cy="13" r="1" {...dot} />
          <circle cx="15.2" cy="13" r="1" {...dot} />
          <circle cx="8.8" cy="17" r="1" {...dot} />
          <circle cx="12" cy="17" r="1" {...dot} />
          <circle cx="15.2" cy="17" r="1" {...dot} />
        </Icon>
      );
    case 'archive':
      return (
        <Icon>
          <rect x="3" y="4" width="18" height="5" rx="1" />
          <path d="M5 9v10a1.5 1.5 0 0 0 1.5 1.5h11A1.5 1.5 0 0 0 19 19V9" />
          <path d="M10 13h4" />
        </Icon>
      );
    case 'reports':
      return (
        <Icon>
          <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
          <path d="M14 3v5h5" />
          <path d="M9 13h6M9 17h6M9 9h2" />
        </Icon>
      );
    case 'settings':
      return (
        <Icon>
          <path d="M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12" />
          <circle cx="16" cy="6" r="2" />
          <circle cx="10" cy="12" r="2" />
          <circle cx="18" cy="18" r="2" />
        </Icon>
      );
  }
}

export function InfoIcon() {
  return (
    <Icon size={16}>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 11v5" />
      <circle cx="12" cy="7.8" r="1" {...dot} />
    </Icon>
  );
}

export function UserIcon() {
  return (
    <Icon size={18}>
      <circle cx="12" cy="8" r="4" />
      <path d="M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7" />
    </Icon>
  );
}

export function CalendarIcon() {
  return (
    <Icon size={16}>
      <rect x="3.5" y="5" width="17" height="15.5" rx="2" />
      <path d="M3.5 10h17M8 3v4M16 3v4" />
    </Icon>
  );
}

export function CheckIcon() {
  return (
    <Icon size={14}>
      <path d="M5 12.5l4.5 4.5L19 7.5" />
    </Icon>
  );
}

export function ShieldIcon() {
  return (
    <Icon size={18}>
      <path d="M12 3l7.5 3v5.5c0 4.6-3.2 8.2-7.5 9.5-4.3-1.3-7.5-4.9-7.5-9.5V6z" />
      <path d="M8.8 12l2.3 2.3 4.3-4.6" />
    </Icon>
  );
}

export function BoltIcon() {
  return (
    <Icon size={18}>
      <path d="M13 2.5L5 13.5h6l-1 8 8-11h-6z" />
    </Icon>
  );
}

export function FlowIcon() {
  return (
    <Icon size={18}>
      <circle cx="6" cy="6" r="2.5" />
      <circle cx="18" cy="18" r="2.5" />
      <path d="M8.5 6H15a3 3 0 0 1 0 6H9a3 3 0 0 0 0 6h6.5" />
    </Icon>
  );
}

export function BrandMark() {
  return (
    <svg className="brand-mark" width="34" height="34" viewBox="0 0 128 128" aria-hidden="true" focusable="false">
      <rect width="128" height="128" rx="28" fill="#2B3A49" />
      <g stroke="#E9EFF5" strokeWidth="13" strokeLinecap="round" fill="none">
        <path d="M44 32v64M86 32L50 66M56 60l32 36" />
      </g>
      <path d="M44 108h44" stroke="#4C9AFF" strokeWidth="7" strokeLinecap="round" />
    </svg>
  );
}
