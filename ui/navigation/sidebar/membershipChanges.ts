// The context menu's membership changes: applied to the store first, put back on failure.
import type { Api } from '../../api/catalog';
import type { Channel, Id } from '../../api/types';
import { useAppStore } from '../../state/appStore';

type ChannelsApi = Pick<Api['channels'], 'setSection' | 'setHidden' | 'toggleFavorite'>;

function findChannel(channelId: Id) {
  return useAppStore.getState().channels.find((c) => c.id === channelId);
}

function update(channelId: Id, fields: Partial<Channel>) {
  useAppStore.getState().updateChannel(channelId, fields);
}

/** Files the channel under `name`; the empty text takes it out of its section. */
export async function changeSection(api: ChannelsApi, channelId: Id, name: string): Promise<void> {
  const previous = findChannel(channelId)?.section ?? null;
  update(channelId, { section: name === '' ? null : name });
  try {
    await api.setSection(channelId, name);
  } catch {
    update(channelId, { section: previous });
  }
}

export async function changeHidden(api: ChannelsApi, channelId: Id, hidden: boolean): Promise<void> {
  update(channelId, { hidden });
  try {
    await api.setHidden(channelId, hidden);
  } catch {
    update(channelId, { hidden: !hidden });
  }
}

export async function toggleFavorite(api: ChannelsApi, channelId: Id): Promise<void> {
  const previous = findChannel(channelId)?.isFavorite ?? false;
  update(channelId, { isFavorite: !previous });
  try {
    const answer = await api.toggleFavorite(channelId);
    // The server's answer is the truth when two clients toggle at once.
    if (typeof answer?.isFavorite === 'boolean') update(channelId, { isFavorite: answer.isFavorite });
  } catch {
    update(channelId, { isFavorite: previous });
  }
}
