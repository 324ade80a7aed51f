// What a composer holds besides its text, per draft key, for as long as the application runs:
// the attachments picked and not sent yet, and whether a send is on its way. The composer goes
// away with its tab or channel; coming back finds both as they were, so picked files are not
// lost and a send still uploading cannot be started a second time.
import { create } from 'zustand';
import type { PendingAttachment } from './attachments';

export interface ComposerSession {
  attachments: PendingAttachment[];
  /** Uploads and then the message are on their way: the text is not sent again. */
  sending: boolean;
  /** Stamp of the last send that went out (0: none); a composer showing the key clears its text. */
  sentStamp: number;
}

const EMPTY: ComposerSession = { attachments: [], sending: false, sentStamp: 0 };

interface SessionsState {
  sessions: Record<string, ComposerSession>;
}

const useSessions = create<SessionsState>(() => ({ sessions: {} }));

// Only grows, so a stamp seen once is never taken for a newer send.
let lastStamp = 0;

export function nextSentStamp(): number {
  lastStamp += 1;
  return lastStamp;
}

export function composerSession(key: string): ComposerSession {
  return useSessions.getState().sessions[key] ?? EMPTY;
}

export function updateComposerSession(key: string, change: (session: ComposerSession) => Partial<ComposerSession>): void {
  useSessions.setState((state) => {
    const current = state.sessions[key] ?? EMPTY;
    return { sessions: { ...state.sessions, [key]: { ...current, ...change(current) } } };
  });
}

export function changeAttachments(key: string, change: (list: PendingAttachment[]) => PendingAttachment[]): void {
  updateComposerSession(key, (session) => ({ attachments: change(session.attachments) }));
}

export function useComposerSession(key: string): ComposerSession {
  return useSessions((state) => state.sessions[key] ?? EMPTY);
}

/** Forgets every session (tests). */
export function resetComposerSessions(): void {
  useSessions.setState({ sessions: {} });
}
