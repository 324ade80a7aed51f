// Members in three groups — people online, agents, people offline — each headed by its
// name in capitals and its count, left out when empty.
import type { ReactNode } from 'react';
import type { MemberWithPresence } from '../realtime/memberPresence';
import { useT } from '../i18n';

export interface MemberGroupsProps {
  onlineUsers: MemberWithPresence[];
  agentMembers: MemberWithPresence[];
  offlineUsers: MemberWithPresence[];
  renderRow: (member: MemberWithPresence) => ReactNode;
}

export function MemberGroups({ onlineUsers, agentMembers, offlineUsers, renderRow }: MemberGroupsProps) {
  const t = useT();
  const groups = [
    { key: 'online', title: t('common.online'), members: onlineUsers },
    { key: 'agents', title: t('common.agentModal.agents'), members: agentMembers },
    { key: 'offline', title: t('common.offline'), members: offlineUsers },
  ];
  return (
    <>
      {groups
        .filter((g) => g.members.length > 0)
        .map((g) => (
          <section key={g.key} data-group={g.key} className="mb-3">
            <h3 className="px-1 pb-1 text-[11px] font-semibold tracking-wide text-gray-500">
              {`${g.title.toUpperCase()} — ${g.members.length}`}
            </h3>
            <ul>{g.members.map((m) => renderRow(m))}</ul>
          </section>
        ))}
    </>
  );
}
