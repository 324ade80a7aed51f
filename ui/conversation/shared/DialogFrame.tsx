import { X } from 'lucide-react';
import { type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useModalLayer } from './useModalLayer';

export type DialogSize = 'sm' | 'md' | 'lg' | 'xl';

const MAX_WIDTHS: Record<DialogSize, string> = {
  sm: 'max-w-[24rem]',
  md: 'max-w-[28rem]',
  lg: 'max-w-[32rem]',
  xl: 'max-w-[36rem]',
};

export interface DialogFrameProps {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  size?: DialogSize;
  footer?: ReactNode;
  children?: ReactNode;
}

/** The frame several dialogs are drawn in: dimmed backdrop, centred box, Escape closes. */
export function DialogFrame({ open, onClose, title, size = 'md', footer, children }: DialogFrameProps) {
  useModalLayer(open, onClose);

  if (!open) return null;

  const onBackdropClick = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  const frame = (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-gray-900/50 p-4 backdrop-blur-sm"
      data-testid="dialog-backdrop"
      onMouseDown={onBackdropClick}
    >
      <div
        role="dialog"
        aria-modal="true"
        className={`flex max-h-[90vh] w-full ${MAX_WIDTHS[size]} flex-col overflow-hidden rounded-xl bg-white shadow-2xl`}
      >
        {title !== undefined && title !== null && title !== '' && (
          <div className="flex items-center justify-between border-b border-gray-100 px-5 py-3">
            <h2 className="text-base font-semibold text-gray-900">{title}</h2>
            <button
              type="button"
              aria-label="Fermer"
              className="rounded-md p-1 text-gray-400 transition hover:bg-gray-100 hover:text-gray-600"
              onClick={onClose}
            >
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        )}
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
        {footer && <div className="border-t border-gray-100 bg-gray-50 px-5 py-3">{footer}</div>}
      </div>
    </div>
  );

  const portal = document.getElementById('modal-portal');
  return portal ? createPortal(frame, portal) : frame;
}
