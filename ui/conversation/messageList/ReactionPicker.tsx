import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useFocusScope } from '../shared/useFocusScope';
import { createPortal } from 'react-dom';
import { filterReactionEmoji } from './reactionSet';

interface ReactionPickerProps {
  /** The React button the picker belongs to. */
  anchor: HTMLElement;
  onPick: (emoji: string) => void;
  onClose: () => void;
}

/** Lower right corner 8px above the anchor's top, at its right edge. */
function placement(anchor: HTMLElement): { right: number; bottom: number } {
  const rect = anchor.getBoundingClientRect();
  return { right: window.innerWidth - rect.right, bottom: window.innerHeight - rect.top + 8 };
}

export function ReactionPicker({ anchor, onPick, onClose }: ReactionPickerProps) {
  const [search, setSearch] = useState('');
  const [position, setPosition] = useState(() => placement(anchor));
  const panelRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  useFocusScope(panelRef, true, { initial: 'input' });

  useLayoutEffect(() => {
    setPosition(placement(anchor));
    inputRef.current?.focus();
  }, [anchor]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node;
      // A press on the React button itself toggles the picker there.
      if (panelRef.current && !panelRef.current.contains(target) && !anchor.contains(target)) onClose();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress);
    };
  }, [onClose, anchor]);

  const shown = filterReactionEmoji(search);
  return createPortal(
    <div
      ref={panelRef}
      role="dialog"
      aria-label="Réactions"
      className="fixed z-[1000] w-72 rounded-lg border border-gray-200 bg-white p-2 shadow-lg"
      style={{ right: position.right, bottom: position.bottom }}
    >
      <div className="mb-2 flex items-center gap-1">
        <input
          ref={inputRef}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder="Search..."
          className="min-w-0 flex-1 rounded border border-gray-200 px-2 py-1 text-sm outline-none focus:border-indigo-400"
        />
        <button type="button" onClick={onClose} aria-label="Fermer" className="rounded p-1 text-gray-500 hover:bg-gray-100">
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
      {shown.length === 0 ? (
        <p className="py-4 text-center text-sm text-gray-500">No results</p>
      ) : (
        <div className="grid grid-cols-8 gap-0.5">
          {shown.map(({ emoji, name }) => (
            <button
              key={emoji}
              type="button"
              title={name}
              onClick={() => onPick(emoji)}
              className="rounded p-1 text-lg hover:bg-gray-100"
            >
              {emoji}
            </button>
          ))}
        </div>
      )}
    </div>,
    document.body,
  );
}
