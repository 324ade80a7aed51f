import { useEffect } from 'react';
import type { Id } from '../../api/types';
import { useAppStore } from '../../state/appStore';
import { windowTitle } from './address';

export function useWindowTitle(channelId: Id | null): void {
  const channel = useAppStore((s) => (channelId ? s.channels.find((c) => c.id === channelId) : undefined));
  const title = windowTitle(channel);
  useEffect(() => {
    document.title = title;
  }, [title]);
}
