import { AtSign, Sparkles } from 'lucide-react';
import { useNavigate } from 'react-router';
import type { RightNowEntry } from './sidebarLists';

export function RightNowPanel({ heading, entries }: { heading: string; entries: RightNowEntry[] }) {
  const navigate = useNavigate();
  if (entries.length === 0) return null;
  return (
    <div className="mb-1 px-1 pt-2" data-testid="right-now">
      <h2 className="mb-1.5 px-1 text-[11px] font-semibold uppercase tracking-wider text-indigo-400">{heading}</h2>
      <div className="space-y-1">
        {entries.map((entry) => {
          const isMission = entry.kind === 'mission';
          const Icon = isMission ? Sparkles : AtSign;
          return (
            <button
              key={`${entry.kind}:${entry.channelId}`}
              type="button"
              onClick={() => navigate(`/channels/${entry.channelId}`)}
              className="flex w-full items-center gap-2.5 rounded-lg border border-white/5 bg-white/[0.03] px-2 py-1.5 text-left hover:border-indigo-500/40 hover:bg-white/[0.06]"
            >
              <span
                className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md ${isMission ? 'bg-amber-400/15 text-amber-400' : 'bg-red-500/15 text-red-400'}`}
              >
                <Icon size={14} aria-hidden="true" />
              </span>
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-xs font-semibold text-gray-100">{entry.title}</span>
                {entry.subtitle && <span className="truncate text-[11px] text-gray-400">{entry.subtitle}</span>}
              </span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
