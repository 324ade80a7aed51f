// Reports the last message as read once the user has really seen it.
import { useCallback, useEffect, useRef } from 'react';
import { useApi } from '../../api/context';
import type { Id, Message } from '../../api/types';
import { useAppStore } from '../../state/appStore';
import { isOptimisticId } from '../messageList/messageKinds';

/**
 * Delays before a refused or lost read report is sent again: until it reaches the server,
 * the server keeps counting the channel unread while the window shows it read.
 */
export const MARK_READ_RETRY_DELAYS_MS = [2000, 4000, 8000];

export interface MarkReadInputs {
  channelId: Id;
  messages: readonly Message[];
  atBottom: boolean;
  activeTab: string;
  missionChannel: boolean;
}

/** Answers the check, to be run again when the list reports reaching its bottom. */
export function useMarkRead(inputs: MarkReadInputs): () => void {
  const channels = useApi().channels;
  const latest = useRef(inputs);
  const lastReported = useRef<Id | null>(null);
  const retry = useRef<{ timer?: ReturnType<typeof setTimeout>; attempt: number }>({ attempt: 0 });
  useEffect(() => {
    latest.current = inputs;
  });

  const check = useCallback(() => {
    const { channelId, messages, atBottom, activeTab, missionChannel } = latest.current;
    if (!channelId || messages.length === 0 || !document.hasFocus()) return;
    if (!missionChannel && !(atBottom && activeTab === 'messages')) return;
    const last = messages[messages.length - 1];
    if (!last?.id || isOptimisticId(last.id) || last.id === lastReported.current) return;
    lastReported.current = last.id;
    useAppStore.getState().clearUnreadCount(channelId);
    channels
      .markRead(channelId, last.id)
      .then(() => {
        if (latest.current.channelId === channelId) retry.current.attempt = 0;
      })
      .catch(() => {
        // Not reported after all: the next check sends it again, and one comes soon.
        if (latest.current.channelId !== channelId || lastReported.current !== last.id) return;
        lastReported.current = null;
        const pending = retry.current;
        if (pending.timer !== undefined) return;
        const delay = MARK_READ_RETRY_DELAYS_MS[Math.min(pending.attempt, MARK_READ_RETRY_DELAYS_MS.length - 1)];
        pending.attempt += 1;
        pending.timer = setTimeout(() => {
          pending.timer = undefined;
          checkRef.current();
        }, delay);
      });
  }, [channels]);
  const checkRef = useRef(check);
  useEffect(() => {
    checkRef.current = check;
  }, [check]);

  const { channelId, messages, atBottom, activeTab, missionChannel } = inputs;
  useEffect(() => {
    lastReported.current = null;
    return () => {
      clearTimeout(retry.current.timer);
      retry.current = { attempt: 0 };
    };
  }, [channelId]);
  useEffect(() => {
    check();
  }, [check, channelId, messages, atBottom, activeTab, missionChannel]);
  useEffect(() => {
    window.addEventListener('focus', check);
    return () => window.removeEventListener('focus', check);
  }, [check]);

  return check;
}
