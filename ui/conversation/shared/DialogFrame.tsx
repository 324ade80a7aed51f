import { X } from 'lucide-react';
import { useId, useRef, type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useFocusScope } from './useFocusScope';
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
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusScope(box, open);

  if (!open) return null;
  const hasTitle = title !== undefined && title !== null && title !== '';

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
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby={hasTitle ? titleId : undefined}
        className={`flex max-h-[90vh] w-full ${MAX_WIDTHS[size]} flex-col overflow-hidden rounded-xl bg-white shadow-2xl`}
      >
        {hasTitle && (
          <div className="flex items-center justify-between border-b border-gray-100 px-5 py-3">
            <h2 id={titleId} className="text-base font-semibold text-gray-900">
              {title}
            </h2>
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
