// The side panel listing a channel's members by presence, reloaded whenever they change.
import { useState } from 'react';
import type { Id } from '../api/types';
import { useT } from '../i18n';
import { useMemberPresence } from '../realtime/memberPresence';
import { useAppStore } from '../state/appStore';
import { CloseButton } from './CloseButton';
import { filterPanelMembers } from './filters';
import { MemberGroups } from './MemberGroups';
import { MemberAvatar, RoleMark } from './MemberIdentity';
import { useChannelMembers } from './useChannelMembers';

export interface MembersPanelProps {
  channelId: Id;
  onClose: () => void;
  /** A click on a row reports the member; nothing acts on it yet. */
  onMemberClick?: (memberId: Id) => void;
}

export function MembersPanel({ channelId, onClose, onMemberClick }: MembersPanelProps) {
  const t = useT();
  const membersVersion = useAppStore((s) => s.membersVersion[channelId] ?? 0);
  const { members, loading } = useChannelMembers(channelId, membersVersion);
  const [search, setSearch] = useState('');

  const groups = useMemberPresence(filterPanelMembers(members, search));

  return (
    <div className="flex h-full w-[320px] flex-col" data-testid="members-panel">
      <div className="flex items-center justify-between border-b border-gray-100 px-4 py-3">
        <h2 className="text-sm font-semibold text-gray-900">
          {t('common.members')} ({members.length})
        </h2>
        <CloseButton onClick={onClose} />
      </div>
      <div className="px-4 py-2">
        <input
          type="search"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          placeholder={t('common.searchMembers')}
          className="w-full rounded-md border border-gray-200 px-2.5 py-1.5 text-sm outline-none focus:border-indigo-400"
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3">
        {loading ? (
          <p className="px-1 py-2 text-sm text-gray-400">Loading...</p>
        ) : (
          <MemberGroups
            {...groups}
            renderRow={(m) => (
              <li key={m.id}>
                <button
                  type="button"
                  onClick={() => onMemberClick?.(m.id)}
                  className="flex w-full items-center gap-2 rounded-md px-1 py-1 text-left hover:bg-gray-50"
                >
                  <MemberAvatar member={m} size={28} />
                  <span className="min-w-0 flex-1 truncate text-sm text-gray-800">{m.name}</span>
                  <RoleMark role={m.role} titled />
                </button>
              </li>
            )}
          />
        )}
      </div>
    </div>
  );
}
