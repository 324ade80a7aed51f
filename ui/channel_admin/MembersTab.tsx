// Members tab: the list by presence with search and removal, and the add-people view.
import { UserPlus } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useApi } from '../api/context';
import type { ActorSummary, Channel, Id } from '../api/types';
import { useT } from '../i18n';
import { useMemberPresence } from '../realtime/memberPresence';
import { useAppStore } from '../state/appStore';
import { AddPeopleView } from './AddPeopleView';
import { channelActions } from './channelRules';
import { filterTabMembers } from './filters';
import { MemberGroups } from './MemberGroups';
import { MemberAvatar, RoleMark } from './MemberIdentity';
import { useChannelMembers } from './useChannelMembers';

interface MembersTabProps {
  channel: Channel;
  currentUserId: Id;
  setCount: (update: (count: number) => number) => void;
}

const PLACEHOLDER_ROWS = 5;

export function MembersTab({ channel, currentUserId, setCount }: MembersTabProps) {
  const t = useT();
  const channels = useApi().channels;
  const { members, setMembers, loading, loaded } = useChannelMembers(channel.id);
  const [search, setSearch] = useState('');
  const [adding, setAdding] = useState(false);
  const [view, setView] = useState<'list' | 'add'>('list');
  const [chosen, setChosen] = useState<ActorSummary[]>([]);
  const live = useRef(true);
  const channelId = channel.id;

  // The answers to removals and adds are dropped once the tab has closed.
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, [channelId]);

  // Once loaded, the count is the list's length: a live count change and the answer to the
  // user's own add or remove may come in either order, and must not count twice.
  useEffect(() => {
    if (loaded) setCount(() => members.length);
  }, [loaded, members, setCount]);

  const groups = useMemberPresence(filterTabMembers(members, search));
  const canRemove = channelActions(channel).removeMembers;
  const bump = () => useAppStore.getState().bumpMembersVersion(channelId);

  const remove = (memberId: Id) => {
    channels.removeMember(channelId, memberId).then(
      () => {
        bump();
        if (!live.current) return;
        setMembers((list) => list.filter((m) => m.id !== memberId));
      },
      () => {},
    );
  };

  // One request at a time in the order chosen; a refusal skips that person only.
  const addChosen = async () => {
    setAdding(true);
    for (const actor of chosen) {
      try {
        const answer = await channels.addMember(channelId, actor.id);
        bump();
        if (!live.current) continue;
        setMembers((list) => [...list, answer.member]);
        setView('list');
      } catch {
        // Skipped: the others still go.
      }
    }
    if (!live.current) return;
    setAdding(false);
    setChosen([]);
    setView('list');
  };

  if (view === 'add') {
    return (
      <AddPeopleView
        channel={channel}
        memberIds={new Set(members.map((m) => m.id))}
        chosen={chosen}
        adding={adding}
        onChoose={(actor) => setChosen((list) => (list.some((a) => a.id === actor.id) ? list : [...list, actor]))}
        onUnchoose={(id) => setChosen((list) => list.filter((a) => a.id !== id))}
        onAdd={() => void addChosen()}
        onBack={() => setView('list')}
      />
    );
  }

  return (
    <div className="space-y-2">
      <input
        type="search"
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        placeholder={t('common.detailsFindMembers')}
        className="w-full rounded-md border border-gray-200 px-2.5 py-1.5 text-sm outline-none focus:border-indigo-400"
      />
      <button
        type="button"
        onClick={() => setView('add')}
        className="flex w-full items-center gap-3 rounded-md px-1 py-1.5 text-left text-sm text-gray-800 hover:bg-gray-50"
      >
        <span className="flex h-9 w-9 items-center justify-center rounded-[28%] bg-indigo-50 text-indigo-600">
          <UserPlus size={18} aria-hidden="true" />
        </span>
        {t('common.detailsAddPeople')}
      </button>
      {loading ? (
        <ul aria-busy="true">
          {Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
            <li key={i} data-testid="member-placeholder" className="my-1 h-9 animate-pulse rounded-md bg-gray-100" />
          ))}
        </ul>
      ) : (
        <MemberGroups
          {...groups}
          renderRow={(m) => (
            <li key={m.id} data-member={m.id} className="flex items-center gap-3 rounded-md px-1 py-1 hover:bg-gray-50">
              <MemberAvatar member={m} size={36} />
              <span className="min-w-0 flex-1 truncate text-sm text-gray-800">{m.name}</span>
              <RoleMark role={m.role} />
              {canRemove && m.id !== currentUserId && m.role !== 'owner' && (
                <button
                  type="button"
                  onClick={() => remove(m.id)}
                  className="rounded-md px-2 py-0.5 text-xs text-red-600 hover:bg-red-50"
                >
                  {t('common.detailsRemove')}
                </button>
              )}
            </li>
          )}
        />
      )}
    </div>
  );
}
