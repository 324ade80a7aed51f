// The header's and the details dialog's operations on the channel itself.
import { useEffect, useMemo, useRef } from 'react';
import { useNavigate } from 'react-router';
import { useApi } from '../../api/context';
import type { Channel, Id, NotificationPreference } from '../../api/types';
import { useAppStore } from '../../state/appStore';
import type { ProjectActionKind } from '../../missions/projects';

export interface ChannelSettingsOperations {
  setNotificationPreference: (preference: NotificationPreference) => Promise<boolean>;
  toggleFavorite: () => Promise<boolean>;
  leave: () => void;
  channelUpdated: (changes: Partial<Channel>) => void;
  channelDeleted: () => void;
  projectAction: (kind: ProjectActionKind, projectId: Id) => void;
}

export function useChannelSettings(channelId: Id): ChannelSettingsOperations {
  const channels = useApi().channels;
  const navigate = useNavigate();
  // A leave answered after the user went elsewhere must not pull them back home.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, [channelId]);

  return useMemo(() => {
    const store = () => useAppStore.getState();
    const projectRequests: Record<string, (channel: Id, project: Id) => Promise<unknown>> = {
      approve: channels.approveProject,
      modify: channels.modifyProject,
      reject: channels.rejectProject,
      pause: channels.pauseProject,
      cancel: channels.cancelProject,
    };
    return {
      setNotificationPreference: (preference) =>
        channels.updateMembership(channelId, { notification_preference: preference }).then(
          (answer) => {
            store().updateChannel(channelId, { notificationPreference: answer?.notificationPreference ?? preference });
            return true;
          },
          () => false,
        ),
      toggleFavorite: () =>
        channels.toggleFavorite(channelId).then(
          (answer) => {
            store().updateChannel(channelId, { isFavorite: Boolean(answer?.isFavorite) });
            return true;
          },
          () => false,
        ),
      leave: () => {
        channels.leave(channelId).then(
          () => {
            if (shown.current) navigate('/');
          },
          () => {},
        );
      },
      channelUpdated: (changes) => store().updateChannel(channelId, changes),
      channelDeleted: () => {
        store().removeChannel(channelId);
        navigate('/');
      },
      projectAction: (kind, projectId) => {
        const request = Object.hasOwn(projectRequests, kind) ? projectRequests[kind] : undefined;
        request?.(channelId, projectId).catch(() => {});
      },
    };
  }, [channels, channelId, navigate]);
}
