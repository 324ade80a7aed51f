// A channel's members, loaded again whenever the channel or `reloadKey` changes; an answer
// that arrives after the channel changed or the view closed is dropped.
import { useEffect, useState } from 'react';
import { useApi } from '../api/context';
import type { ChannelMember, Id } from '../api/types';

export function useChannelMembers(channelId: Id, reloadKey: unknown = 0) {
  const channels = useApi().channels;
  const [members, setMembers] = useState<ChannelMember[]>([]);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);

  useEffect(() => {
    let live = true;
    setLoading(true);
    channels.members(channelId).then(
      (answer) => {
        if (!live) return;
        setMembers(answer.members ?? []);
        setLoaded(true);
        setLoading(false);
      },
      () => {
        if (live) setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [channels, channelId, reloadKey]);

  return { members, setMembers, loading, loaded };
}
