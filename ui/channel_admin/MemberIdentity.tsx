// A member as both member lists draw them: the avatar with its presence dot, and the mark of
// the channel's owner or an admin.
import { Crown, Shield } from 'lucide-react';
import type { MemberRole } from '../api/types';
import { Avatar, PresenceDot } from '../conversation/shared';
import type { MemberWithPresence } from '../realtime/memberPresence';

export function MemberAvatar({ member, size }: { member: MemberWithPresence; size: number }) {
  return (
    <span className="relative">
      <Avatar
        name={member.name}
        actorId={member.id}
        avatarUrl={member.avatarUrl}
        actorType={member.actorType}
        avatarColor={member.avatarColor}
        isAgent={member.isAgent}
        size={size}
      />
      <PresenceDot online={member.online} className="absolute -bottom-0.5 -right-0.5" />
    </span>
  );
}

/** The owner's crown or an admin's shield, nothing for others; `titled` adds a hover tooltip. */
export function RoleMark({ role, titled = false }: { role: MemberRole; titled?: boolean }) {
  const mark =
    role === 'owner' ? (
      <Crown size={14} className="text-amber-500" aria-label="Propriétaire" />
    ) : role === 'admin' ? (
      <Shield size={14} className="text-indigo-500" aria-label="Administrateur" />
    ) : null;
  if (!mark || !titled) return mark;
  return <span title={role === 'owner' ? 'Owner' : 'Admin'}>{mark}</span>;
}
