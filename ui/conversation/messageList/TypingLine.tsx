import { useEffect } from 'react';
import { useT } from '../../i18n';
import { usePresenceStore } from '../../realtime/presenceStore';
import { announce, liveAnnouncer } from '../shared/liveAnnouncer';
import { typingText } from './typingText';

const SWEEP_MS = 2000;
const NO_ENTRIES: never[] = [];

interface TypingLineProps {
  channelId: string;
  currentUserId: string | null | undefined;
}

/** Who is typing in the channel, below the message list. */
export function TypingLine({ channelId, currentUserId }: TypingLineProps) {
  const t = useT();
  const entries = usePresenceStore((s) => s.typingUsers[channelId] ?? NO_ENTRIES);
  const clearStale = usePresenceStore((s) => s.clearStaleTyping);

  useEffect(() => {
    const timer = window.setInterval(clearStale, SWEEP_MS);
    return () => window.clearInterval(timer);
  }, [clearStale]);

  const text = typingText(entries, currentUserId, t);
  // Read through the window's live region, batched with the messages (not a region of its own).
  useEffect(() => {
    if (text) announce({ key: 'typing', text });
    else liveAnnouncer.withdraw('typing');
  }, [text]);
  return (
    <div className="h-5 px-4 text-xs text-gray-500">
      {text && (
        <span className="flex items-center gap-1.5">
          <span className="flex gap-0.5" aria-hidden="true">
            {[0, 150, 300].map((delay) => (
              <span
                key={delay}
                className="h-1 w-1 animate-bounce rounded-full bg-gray-400 [animation-duration:1s]"
                style={{ animationDelay: `${delay}ms` }}
              />
            ))}
          </span>
          <span>{text}</span>
        </span>
      )}
    </div>
  );
}
