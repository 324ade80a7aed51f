// Reports the last message as read once the user has really seen it.
import { useCallback, useEffect, useRef } from 'react';
import { useApi } from '../../api/context';
import type { Id, Message } from '../../api/types';
import { useAppStore } from '../../state/appStore';
import { isOptimisticId } from '../messageList/messageKinds';
import { reportRead } from './readReports';

export interface MarkReadInputs {
  channelId: Id;
  messages: readonly Message[];
  atBottom: boolean;
  activeTab: string;
  missionChannel: boolean;
}

function lastConfirmed(messages: readonly Message[]): Message | undefined {
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    if (!isOptimisticId(messages[i].id)) return messages[i];
  }
  return undefined;
}

/** Answers the check, to be run again when the list reports reaching its bottom. */
export function useMarkRead(inputs: MarkReadInputs): () => void {
  const channels = useApi().channels;
  const latest = useRef(inputs);
  const lastReported = useRef<Id | null>(null);
  useEffect(() => {
    latest.current = inputs;
  });

  const check = useCallback(() => {
    const { channelId, messages, atBottom, activeTab, missionChannel } = latest.current;
    if (!channelId || messages.length === 0 || !document.hasFocus()) return;
    if (!missionChannel && !(atBottom && activeTab === 'messages')) return;
    // The newest message the server has: a send still pending or failed at the end of the
    // list is not one, and skipping the whole check for it would leave what others wrote
    // before it unread on the server for as long as the failed send stays there.
    const last = lastConfirmed(messages);
    if (!last?.id || last.id === lastReported.current) return;
    lastReported.current = last.id;
    useAppStore.getState().clearUnreadCount(channelId);
    reportRead((id, messageId) => channels.markRead(id, messageId), channelId, last.id);
  }, [channels]);

  const { channelId, messages, atBottom, activeTab, missionChannel } = inputs;
  useEffect(() => {
    lastReported.current = null;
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
