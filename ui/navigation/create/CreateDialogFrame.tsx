// The look shared by the new channel, new project and new direct message dialogs: a dark
// layer without blur and a dark box. Escape does not close them, so a stray key press
// cannot throw away what the user typed; the layer, × and "Annuler" do.
import { X } from 'lucide-react';
import { useRef, type MouseEvent, type ReactNode } from 'react';
import { useFocusScope } from '../../conversation/shared/useFocusScope';

export interface CreateDialogFrameProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  testId?: string;
}

export function CreateDialogFrame({ title, onClose, children, testId }: CreateDialogFrameProps) {
  const box = useRef<HTMLDivElement>(null);
  // Tab stays inside, and the focus goes back to the opener afterwards; no Escape.
  useFocusScope(box, true);
  const onLayerPress = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4"
      data-testid="create-dialog-layer"
      onMouseDown={onLayerPress}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        data-testid={testId}
        className="flex max-h-[90vh] w-[28rem] max-w-full flex-col overflow-hidden rounded-xl border border-white/10 bg-gray-900 text-gray-100 shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-white/10 px-5 py-3">
          <h2 className="text-base font-semibold text-white">{title}</h2>
          <button
            type="button"
            aria-label="Fermer"
            onClick={onClose}
            className="rounded-md p-1 text-gray-400 transition hover:bg-white/10 hover:text-white"
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
      </div>
    </div>
  );
}

/** Label above a field, with the grey "(optionnel)" mark when asked. */
export function FieldLabel({ htmlFor, text, optional }: { htmlFor?: string; text: string; optional?: string }) {
  return (
    <label htmlFor={htmlFor} className="mb-1 block text-xs font-medium text-gray-300">
      {text}
      {optional && <span className="ml-1 font-normal text-gray-400">({optional})</span>}
    </label>
  );
}

export const FIELD_CLASS =
  'w-full rounded-lg border border-white/10 bg-gray-800 px-3 py-2 text-sm text-white placeholder-gray-500 outline-none focus:border-indigo-500';

export function ErrorText({ text }: { text: string }) {
  return text ? (
    <p role="alert" className="text-sm text-red-400">
      {text}
    </p>
  ) : null;
}

/** "Annuler" and the create button, which reads "..." while creating. */
export function DialogButtons({
  cancelLabel,
  createLabel,
  creating,
  disabled,
  onCancel,
  onCreate,
}: {
  cancelLabel: string;
  createLabel: string;
  creating: boolean;
  disabled: boolean;
  onCancel: () => void;
  onCreate: () => void;
}) {
  return (
    <div className="flex justify-end gap-2 pt-1">
      <button type="button" onClick={onCancel} className="rounded-lg px-3 py-2 text-sm text-gray-300 hover:bg-white/10">
        {cancelLabel}
      </button>
      <button
        type="button"
        onClick={onCreate}
        disabled={disabled}
        className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white transition hover:bg-indigo-500 disabled:cursor-not-allowed disabled:opacity-50"
      >
        {creating ? '...' : createLabel}
      </button>
    </div>
  );
}
