// One entry of the mission narrative (speaker line, and its body or card), and the day separator drawn before an entry that starts a day.
import { Flag } from 'lucide-react';
import { memo, type ReactNode } from 'react';
import { MessageContent } from '../../conversation/content';
import { Avatar } from '../../conversation/shared';
import { dayLabel, senderLabel, timeLabel } from '../display';
import { isUserSide } from '../senders';
import type { NarrativeEntry } from '../types';
import { plainUserText } from './derive';

export interface Person {
  id: string;
  name: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
}

export interface NarrativeEntryViewProps {
  entry: NarrativeEntry;
  continues: boolean;
  highlightResult: boolean;
  agentName?: string;
  agent: Person;
  currentUser: Person;
}

function Card({ tone, title, icon, copies, children }: { tone: 'emerald' | 'amber'; title: string; icon?: ReactNode; copies: readonly string[]; children: ReactNode }) {
  const frame = tone === 'emerald' ? 'border-emerald-200 bg-emerald-50' : 'border-amber-200 bg-amber-50';
  const heading = tone === 'emerald' ? 'text-emerald-700' : 'text-amber-700';
  return (
    <div className={`mt-1 rounded-lg border px-3 py-2 ${frame}`} data-card={title}>
      <div className={`mb-1 flex items-center gap-1 text-xs font-semibold ${heading}`}>
        {icon}
        {title}
      </div>
      {children}
      {copies.length > 0 && <p className="mt-1 text-xs text-gray-500">Copie : {copies.join(', ')}</p>}
    </div>
  );
}

function EntryBody({ entry, highlightResult }: { entry: NarrativeEntry; highlightResult: boolean }) {
  const markdown = <MessageContent content={entry.body} />;
  switch (entry.kind) {
    case 'prepared_reply':
      return (
        <Card tone="amber" title="Réponse préparée" copies={entry.copies}>
          {markdown}
        </Card>
      );
    case 'email_delivery':
      return (
        <Card tone="emerald" title={`Réponse envoyée par email${entry.recipient ? ` à ${entry.recipient}` : ''}`} copies={entry.copies}>
          {markdown}
        </Card>
      );
    case 'pulse_delivery':
      return (
        <Card tone="emerald" title={`Réponse postée sur le ticket${entry.ticket ? ` ${entry.ticket}` : ''}`} copies={entry.copies}>
          {markdown}
        </Card>
      );
    default:
      if (highlightResult) {
        return (
          <Card tone="emerald" title="Résultat de la mission" icon={<Flag size={12} aria-hidden="true" />} copies={[]}>
            {markdown}
          </Card>
        );
      }
      if (isUserSide(entry.event)) return <p className="whitespace-pre-wrap text-sm text-gray-800">{plainUserText(entry.body)}</p>;
      return markdown;
  }
}

// Entries keep their identity while the narrative grows: a live event draws only its own.
export const NarrativeEntryView = memo(function NarrativeEntryView({
  entry,
  continues,
  highlightResult,
  agentName,
  agent,
  currentUser,
}: NarrativeEntryViewProps) {
  if (entry.kind === 'interaction_resolved') {
    return <p className="py-1 text-center text-xs text-gray-500">Réponse envoyée à l’agent.</p>;
  }
  if (entry.body.trim() === '') return null;
  const at = entry.event.at;
  const label = senderLabel(entry.event, agentName);
  return (
    <div className={`flex gap-2 ${continues ? 'pl-9' : 'mt-3'}`} data-entry={entry.kind}>
      {!continues && <EntryAvatar entry={entry} label={label} agent={agent} currentUser={currentUser} />}
      <div className="min-w-0 flex-1">
        {!continues && (
          <div className="flex items-baseline gap-2">
            <span className="text-sm font-bold text-gray-900">{label}</span>
            <span className="text-xs text-gray-500">{timeLabel(at)}</span>
          </div>
        )}
        <EntryBody entry={entry} highlightResult={highlightResult} />
      </div>
    </div>
  );
});

export function DaySeparator({ at }: { at: unknown }) {
  return (
    <div className="mt-3 flex items-center gap-2 text-xs text-gray-500" data-day-separator="">
      <span className="h-px flex-1 bg-gray-200" />
      {dayLabel(at)}
      <span className="h-px flex-1 bg-gray-200" />
    </div>
  );
}

function EntryAvatar({ entry, label, agent, currentUser }: { entry: NarrativeEntry; label: string; agent: Person; currentUser: Person }) {
  const person = speaker(entry, label, agent, currentUser);
  return (
    <Avatar
      isAgent={person === agent}
      size={28}
      name={person.name}
      actorId={person.id}
      avatarUrl={person.avatarUrl}
      actorType={person.actorType}
      avatarColor={person.avatarColor}
    />
  );
}

/** The agent, the signed-in user, or another person known only by the event's `by`. */
function speaker(entry: NarrativeEntry, label: string, agent: Person, currentUser: Person): Person {
  if (!isUserSide(entry.event)) return agent;
  const by = typeof entry.event.by === 'string' ? entry.event.by : undefined;
  if (!by || by === currentUser.id || label === currentUser.name) return currentUser;
  return { id: by, name: by, actorType: 'user' };
}
