import { useEffect } from 'react';
import type { Id } from '../../api/types';
import { useAppStore } from '../../state/appStore';
import { APP_NAME, windowTitle } from './address';

export function useWindowTitle(channelId: Id | null): void {
  const channel = useAppStore((s) => (channelId ? s.channels.find((c) => c.id === channelId) : undefined));
  const title = windowTitle(channel);
  useEffect(() => {
    document.title = title;
  }, [title]);
  // After sign-out the window must not keep naming a channel of the session that ended.
  useEffect(
    () => () => {
      document.title = APP_NAME;
    },
    [],
  );
}
