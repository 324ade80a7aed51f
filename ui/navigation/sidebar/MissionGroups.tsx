import { ChevronDown, ChevronRight } from 'lucide-react';
import type { Channel, Id } from '../../api/types';
import { useMissionGroupCollapsed } from './collapseState';
import { ChannelRow, type OpenChannelMenu } from './ChannelRow';
import { UnreadBadge } from './marks';
import { missionGroups, sumCounts, type MissionGroup } from './sidebarLists';

export const DEFAULT_WORKSPACE_COLOR = '#64748b';
export const WITHOUT_WORKSPACE_NAME = 'Sans espace de travail';

export interface RowContext {
  currentChannelId: Id | null;
  unreadCounts: Record<Id, number>;
  draftIds: ReadonlySet<Id>;
  onContextMenu: OpenChannelMenu;
}

function MissionGroupView({ group, rows }: { group: MissionGroup; rows: RowContext }) {
  const [collapsed, toggle] = useMissionGroupCollapsed(group.key);
  const name = group.context?.workspaceName || WITHOUT_WORKSPACE_NAME;
  const colour = group.context?.workspaceColor || DEFAULT_WORKSPACE_COLOR;
  const Chevron = collapsed ? ChevronRight : ChevronDown;
  return (
    <div data-group={group.key}>
      <button
        type="button"
        title={name}
        aria-expanded={!collapsed}
        onClick={toggle}
        className="flex w-full items-center gap-1.5 rounded px-1.5 py-1 text-xs text-gray-400 hover:bg-white/5 hover:text-gray-200"
      >
        <Chevron size={12} aria-hidden="true" className="shrink-0" />
        <span className="h-2.5 w-2.5 shrink-0 rounded-sm" style={{ backgroundColor: colour }} />
        <span className="min-w-0 flex-1 truncate text-left font-medium">{name}</span>
        {collapsed && <UnreadBadge count={sumCounts(group.channels, rows.unreadCounts)} />}
        <span className="shrink-0 text-[10px] tabular-nums text-gray-400">{group.channels.length}</span>
      </button>
      {!collapsed && (
        <div className="space-y-px pl-2">
          {group.channels.map((c) => (
            <ChannelRow
              key={c.id}
              channel={c}
              isCurrent={c.id === rows.currentChannelId}
              unreadCount={rows.unreadCounts[c.id] ?? 0}
              hasDraft={rows.draftIds.has(c.id)}
              onContextMenu={rows.onContextMenu}
            />
          ))}
        </div>
      )}
    </div>
  );
}

export function MissionGroups({ missions, rows }: { missions: Channel[]; rows: RowContext }) {
  return (
    <>
      {missionGroups(missions).map((g) => (
        <MissionGroupView key={g.key} group={g} rows={rows} />
      ))}
    </>
  );
}
