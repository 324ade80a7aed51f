import { useEffect, useState } from 'react';
import { useApi } from '../../api/context';
import type { Id, Project } from '../../api/types';
import { useProjectActivityStore } from '../../state/projectActivityStore';

const NONE: Project[] = [];

export interface ChannelProjects {
  loading: boolean;
  completed: Project[];
}

/**
 * Fetches the channel's projects whenever the channel changes: the active one goes to the
 * project activity store, the finished ones stay with the caller.
 */
export function useChannelProjects(channelId: Id): ChannelProjects {
  const channels = useApi().channels;
  const [state, setState] = useState<ChannelProjects & { channelId: Id }>({ channelId, loading: true, completed: NONE });

  useEffect(() => {
    let current = true;
    setState({ channelId, loading: true, completed: NONE });
    channels
      .projects(channelId)
      .then((answer) => {
        const active = answer?.activeProject;
        if (active) {
          useProjectActivityStore
            .getState()
            .setActivity(channelId, { ...active, progress: active.progress ?? { done: 0, total: 0 } }, answer.activeTickets ?? []);
        }
        if (current) setState({ channelId, loading: false, completed: answer?.completedProjects ?? NONE });
      })
      .catch((error: unknown) => {
        console.error('[ChannelProjects] Failed to fetch projects:', error);
        if (current) setState({ channelId, loading: false, completed: NONE });
      });
    return () => {
      current = false;
    };
  }, [channels, channelId]);

  // Until the effect has run for a new channel, the previous channel's list is not shown.
  return state.channelId === channelId ? state : { loading: true, completed: NONE };
}
