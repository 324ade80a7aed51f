import { LoaderCircle } from 'lucide-react';
import { useState } from 'react';
import { ButtonIcon } from './icons';
import { blockIdOf, list, readButton, type Block } from './schema';
import { interactionAccepted, type Interact } from './types';

const STYLES = {
  primary: 'bg-indigo-600 text-white hover:bg-indigo-700',
  danger: 'bg-red-600 text-white hover:bg-red-700',
  default: 'border border-gray-300 bg-white text-gray-700 hover:bg-gray-50',
};

export function ActionsBlock({ block, messageId, onInteract }: { block: Block; messageId: string; onInteract?: Interact }) {
  // Stays set once the server took the answer (the host then replaces or removes the message);
  // cleared when it did not, so the user can try again.
  const [busyAction, setBusyAction] = useState<string | null>(null);
  const blockId = blockIdOf(block);
  const buttons = list(block, 'elements').map(readButton);

  const click = (actionId: string) => {
    if (!onInteract || !blockId || busyAction !== null) return;
    setBusyAction(actionId);
    void interactionAccepted(() => onInteract(messageId, blockId, actionId)).then((accepted) => {
      if (!accepted) setBusyAction(null);
    });
  };

  return (
    <div className="flex flex-wrap gap-2 py-1" data-block="actions">
      {buttons.map((button, i) => (
        <button
          key={i}
          type="button"
          disabled={busyAction !== null}
          onClick={() => click(button.actionId)}
          className={`flex items-center gap-1 rounded-md px-3 py-1.5 text-sm font-medium disabled:opacity-50 ${STYLES[button.style]}`}
        >
          {busyAction !== null && busyAction === button.actionId ? (
            <LoaderCircle size={14} className="animate-spin" data-testid="spinner" />
          ) : (
            <ButtonIcon name={button.icon} />
          )}
          {button.caption}
        </button>
      ))}
    </div>
  );
}
