import { Bot, FolderKanban, Hash, Lock, MessageSquare } from 'lucide-react';

/** The icon of a channel's type; the drafts page shows missions with the hash. */
export function ChannelTypeIcon({ channelType, missions = true }: { channelType?: string; missions?: boolean }) {
  const props = { size: 16, 'aria-hidden': true, className: 'shrink-0 text-gray-400' } as const;
  switch (channelType) {
    case 'direct':
      return <MessageSquare {...props} />;
    case 'private':
      return <Lock {...props} />;
    case 'project':
      return <FolderKanban {...props} className="shrink-0 text-amber-500" />;
    case 'mission':
      return missions ? <Bot {...props} className="shrink-0 text-indigo-500" /> : <Hash {...props} />;
    default:
      return <Hash {...props} />;
  }
}
