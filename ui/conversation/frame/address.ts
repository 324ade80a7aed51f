import type { Channel, Id } from '../../api/types';
import { DRAFT_PREFIX } from '../../session/storageKeys';

const CHANNEL_IN_PATH = /\/channels\/([0-9a-f-]+)/;

/** The channel an address names: the first identifier run after "/channels/". */
export function channelIdFromPath(path: string): Id | null {
  return CHANNEL_IN_PATH.exec(path)?.[1] ?? null;
}

export const APP_NAME = 'Velnix';

/** "Velnix", or the channel's label before it; direct and project channels go without "# ". */
export function windowTitle(channel: Pick<Channel, 'name' | 'channelType'> | null | undefined): string {
  if (!channel) return APP_NAME;
  const bare = channel.channelType === 'direct' || channel.channelType === 'project';
  return `${bare ? channel.name : `# ${channel.name}`} — ${APP_NAME}`;
}

const DRAFT_KEY = new RegExp(`^${DRAFT_PREFIX.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}([0-9a-f-]+)`);

/** Channels holding a draft; a thread draft counts for its channel. */
export function draftChannelIds(drafts: Record<string, string>): Id[] {
  const ids = new Set<Id>();
  for (const key of Object.keys(drafts)) {
    const match = DRAFT_KEY.exec(key);
    if (match) ids.add(match[1]);
  }
  return [...ids];
}
