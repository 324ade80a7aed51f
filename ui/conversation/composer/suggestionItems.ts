// What each suggestion popup lists, and what a chosen row puts into the editor.
import type { Api } from '../../api/catalog';
import { channelPath, seg } from '../../api/paths';
import type {
  ActorMentionCandidate,
  ChannelMentionCandidate,
  DocumentMentionCandidate,
  SlashCommand,
} from '../../api/types';
import { CHIP_NODES, type ChipNodeName } from '../editorMarkdown';

export type SuggestionKind = 'actor' | 'document' | 'channel' | 'command';

export type SuggestionItem = ActorMentionCandidate | DocumentMentionCandidate | ChannelMentionCandidate | SlashCommand;

export const NODE_OF_KIND: Record<SuggestionKind, ChipNodeName> = {
  actor: CHIP_NODES.actor,
  document: CHIP_NODES.document,
  channel: CHIP_NODES.channel,
  command: CHIP_NODES.command,
};

export const AGENT_TYPE = 'Agents::Agent';

export const BUILTIN_COMMANDS: readonly SlashCommand[] = [
  { id: 'plan', label: 'plan', description: 'Afficher le plan en cours' },
  { id: 'actions', label: 'actions', description: 'Actions en attente' },
  { id: 'status', label: 'status', description: 'Statut des agents' },
];

export function filterCommands(query: string): SlashCommand[] {
  const q = query.toLowerCase();
  return BUILTIN_COMMANDS.filter((c) => c.label.includes(q) || c.description.toLowerCase().includes(q));
}

/** A failed request lists nothing, so the popup goes away. */
export async function fetchSuggestions(
  api: Pick<Api, 'client'>,
  kind: SuggestionKind,
  channelId: string,
  query: string,
  signal?: AbortSignal,
): Promise<SuggestionItem[]> {
  if (kind === 'command') return filterCommands(query);
  const q = `?q=${seg(query)}`;
  let path: string;
  if (kind === 'actor') path = channelPath(channelId, 'mentionable_actors') + q;
  else if (kind === 'channel') path = channelPath(channelId, 'mentionable_channels') + q;
  else path = channelPath(channelId, 'mentionable_documents') + (query ? q : '');
  try {
    const items = await api.client.get<SuggestionItem[]>(path, { signal });
    return Array.isArray(items) ? items : [];
  } catch {
    return [];
  }
}

function firstText(...values: Array<string | null | undefined>): string {
  for (const value of values) if (value) return value;
  return '';
}

/** The text of a row (commands get their "/" where they are drawn). */
export function itemText(kind: SuggestionKind, item: SuggestionItem): string {
  if (kind === 'command') return (item as SlashCommand).label;
  const named = item as ActorMentionCandidate;
  return firstText(named.name, named.displayName, named.label);
}

/** The attributes of the chip a chosen row becomes. */
export function chipAttrs(kind: SuggestionKind, item: SuggestionItem): Record<string, string | null> {
  switch (kind) {
    case 'actor': {
      const actor = item as ActorMentionCandidate;
      return { id: actor.id, label: firstText(actor.name, actor.displayName, actor.label), actorType: actor.type ?? null };
    }
    case 'document': {
      const doc = item as DocumentMentionCandidate;
      return { id: doc.id, label: firstText(doc.name, doc.label) };
    }
    case 'channel': {
      const channel = item as ChannelMentionCandidate;
      return { id: channel.id, label: firstText(channel.name, channel.label), channelType: channel.channelType ?? null };
    }
    default: {
      const command = item as SlashCommand;
      return { id: command.id, label: command.label };
    }
  }
}
