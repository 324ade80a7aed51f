// A question the agent waits on: prompt, the answers its kind allows, and a failed answer.
import { useState } from 'react';
import type { MissionInteractionResponse } from '../../api/types';
import type { Interaction } from '../types';

export const ANSWER_FAILED_TEXT = 'La réponse n’a pas pu être envoyée. Réessayez.';

export interface InteractionCardProps {
  interaction: Interaction;
  superseded: boolean;
  onRespond: (interactionId: string, response: MissionInteractionResponse) => Promise<unknown>;
  onDismiss: (interactionId: string) => void;
}

const BUTTON = 'rounded-md px-3 py-1 text-xs font-medium disabled:opacity-50';

export function InteractionCard({ interaction, superseded, onRespond, onDismiss }: InteractionCardProps) {
  const [expanded, setExpanded] = useState(!superseded);
  const [chosen, setChosen] = useState<string[]>([]);
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const respond = async (response: MissionInteractionResponse) => {
    setSending(true);
    setFailure(null);
    try {
      await onRespond(interaction.id, response);
    } catch (error) {
      setFailure((error instanceof Error && error.message) || ANSWER_FAILED_TEXT);
    } finally {
      setSending(false);
    }
  };
  const toggle = (value: string) =>
    setChosen((list) => (list.includes(value) ? list.filter((v) => v !== value) : [...list, value]));
  const sendText = () => {
    if (text.trim() !== '') void respond({ text });
  };

  const options = interaction.options ?? [];
  let answers = null;
  if (interaction.kind === 'confirm') {
    answers = (
      <>
        <button type="button" disabled={sending} onClick={() => void respond({ selected: ['yes'], text: 'oui' })} className={`${BUTTON} bg-emerald-600 text-white`}>
          Oui
        </button>
        <button type="button" disabled={sending} onClick={() => void respond({ selected: ['no'], text: 'non' })} className={`${BUTTON} border border-gray-200 bg-white text-gray-700`}>
          Non
        </button>
      </>
    );
  } else if (interaction.kind === 'choice') {
    answers = (
      <>
        {options.map((option) => {
          const on = chosen.includes(option.value);
          return (
            <button
              key={option.value}
              type="button"
              title={option.description}
              aria-pressed={interaction.multi ? on : undefined}
              disabled={sending}
              onClick={() => (interaction.multi ? toggle(option.value) : void respond({ selected: [option.value] }))}
              className={`${BUTTON} border ${on ? 'border-indigo-600 bg-indigo-600 text-white' : 'border-gray-200 bg-white text-gray-700'}`}
            >
              {option.label ?? option.value}
            </button>
          );
        })}
        {interaction.multi && (
          <button type="button" disabled={sending || chosen.length === 0} onClick={() => void respond({ selected: chosen })} className={`${BUTTON} bg-indigo-600 text-white`}>
            Valider
          </button>
        )}
      </>
    );
  } else if (interaction.kind === 'question' || interaction.kind === 'link') {
    answers = (
      <>
        <input
          value={text}
          placeholder="Votre réponse…"
          disabled={sending}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
              event.preventDefault();
              sendText();
            }
          }}
          className="min-w-0 flex-1 rounded-md border border-gray-200 px-2 py-1 text-sm"
        />
        <button type="button" disabled={sending || text.trim() === ''} onClick={sendText} className={`${BUTTON} bg-indigo-600 text-white`}>
          Répondre
        </button>
      </>
    );
  }

  return (
    <div className="my-2" data-interaction={interaction.id}>
      <div className={`rounded-lg border px-3 py-2 ${superseded ? 'border-amber-100 bg-amber-50/40' : 'border-amber-300 bg-amber-50'}`}>
        {superseded && <p className="mb-1 text-xs text-gray-500">Demande précédente — peut-être plus d’actualité</p>}
        <div className="flex items-start gap-2">
          <p
            className={`flex-1 cursor-pointer whitespace-pre-wrap text-sm text-gray-800 ${expanded ? '' : 'line-clamp-2'}`}
            onClick={() => setExpanded((open) => !open)}
          >
            {interaction.prompt}
          </p>
          <button
            type="button"
            title="Masquer cette demande"
            aria-label="Masquer cette demande"
            disabled={sending}
            onClick={() => onDismiss(interaction.id)}
            className="text-gray-400 hover:text-gray-600"
          >
            ✕
          </button>
        </div>
        {expanded ? (
          answers && <div className="mt-2 flex flex-wrap items-center gap-2">{answers}</div>
        ) : (
          <button type="button" disabled={sending} onClick={() => setExpanded(true)} className="mt-1 text-xs text-indigo-600 hover:underline">
            Afficher les réponses possibles
          </button>
        )}
      </div>
      {failure && <p className="mt-1 text-xs text-red-600">{failure}</p>}
    </div>
  );
}
