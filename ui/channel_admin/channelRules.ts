// What the user's role lets them do in a channel, and how its name is shown.
import type { Channel } from '../api/types';

type RoleFields = Pick<Channel, 'memberRole'>;

export function isChannelAdmin(channel: RoleFields): boolean {
  return channel.memberRole === 'admin' || channel.memberRole === 'owner';
}

export function isChannelOwner(channel: RoleFields): boolean {
  return channel.memberRole === 'owner';
}

/** Private channels show their bare name; every other type carries "# ". */
export function namePrefix(channelType: string): string {
  return channelType === 'private' ? '' : '# ';
}

export function prefixedName(channel: Pick<Channel, 'name' | 'channelType'>): string {
  return namePrefix(channel.channelType) + channel.name;
}

/** The actions the details dialog offers for this channel to this user. */
export interface ChannelActions {
  edit: boolean;
  removeMembers: boolean;
  leave: boolean;
  convertToPrivate: boolean;
  archive: boolean;
  destroy: boolean;
}

export function channelActions(channel: Pick<Channel, 'memberRole' | 'channelType'>): ChannelActions {
  const admin = isChannelAdmin(channel);
  const owner = isChannelOwner(channel);
  const direct = channel.channelType === 'direct';
  return {
    edit: admin,
    removeMembers: admin,
    leave: !direct,
    convertToPrivate: admin && !direct && channel.channelType === 'public',
    archive: owner && !direct,
    // The server keeps direct conversations: offering their deletion would only fail.
    destroy: owner && !direct,
  };
}

/** The first ten characters of the id, upper-cased, as the About tab shows it. */
export function shortChannelId(id: string): string {
  return id.slice(0, 10).toUpperCase();
}
