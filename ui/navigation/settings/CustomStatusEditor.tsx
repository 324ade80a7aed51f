import { useState, type KeyboardEvent } from 'react';

export const STATUS_EMOJIS = ['😊', '📅', '🏠', '🚗', '🤒', '🎉', '💻', '☕'] as const;
export const STATUS_TEXT_LIMIT = 100;

export interface CustomStatusEditorProps {
  initialEmoji: string;
  initialText: string;
  onSave: (emoji: string | null, text: string | null) => void;
  onClear: () => void;
  onCancel: () => void;
}

/** Emoji choices, a text and the two actions of the custom status. */
export function CustomStatusEditor({ initialEmoji, initialText, onSave, onClear, onCancel }: CustomStatusEditorProps) {
  const [emoji, setEmoji] = useState(initialEmoji);
  const [text, setText] = useState(initialText);
  const empty = emoji === '' && text === '';

  const save = () => {
    if (empty) return;
    onSave(emoji || null, text || null);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      save();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onCancel();
    }
  };

  return (
    <div className="space-y-2 px-3 py-2">
      <div className="grid grid-cols-8 gap-0.5">
        {STATUS_EMOJIS.map((choice) => (
          <button
            key={choice}
            type="button"
            aria-pressed={emoji === choice}
            onClick={() => setEmoji((was) => (was === choice ? '' : choice))}
            className={`flex h-7 items-center justify-center rounded-md text-base transition ${
              emoji === choice ? 'bg-indigo-600/40 ring-1 ring-indigo-400' : 'hover:bg-white/10'
            }`}
          >
            {choice}
          </button>
        ))}
      </div>
      <input
        type="text"
        autoFocus
        value={text}
        maxLength={STATUS_TEXT_LIMIT}
        placeholder="Quel est votre statut ?"
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
        className="w-full rounded-md border border-white/10 bg-gray-800 px-2 py-1.5 text-sm text-gray-100 placeholder:text-gray-500 focus:border-indigo-500 focus:outline-none"
      />
      <div className="flex gap-2">
        <button
          type="button"
          disabled={empty}
          onClick={save}
          className="flex-1 rounded-md bg-indigo-600 px-2 py-1 text-xs font-medium text-white transition hover:bg-indigo-500 disabled:cursor-not-allowed disabled:opacity-40"
        >
          Enregistrer
        </button>
        <button
          type="button"
          onClick={onClear}
          className="flex-1 rounded-md border border-white/10 px-2 py-1 text-xs text-gray-300 transition hover:bg-white/10"
        >
          Effacer
        </button>
      </div>
    </div>
  );
}
