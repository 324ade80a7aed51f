// Splits a channel's members into online people, agents and offline people.
import { useMemo } from 'react';
import { useStore } from 'zustand';
import type { ChannelMember } from '../api/types';
import { usePresenceStore } from './presenceStore';

export interface MemberWithPresence extends ChannelMember {
  isAgent: boolean;
  online: boolean;
}

export interface MemberPresencePartition {
  members: MemberWithPresence[];
  onlineUsers: MemberWithPresence[];
  agentMembers: MemberWithPresence[];
  offlineUsers: MemberWithPresence[];
}

export function isAgentMember(member: ChannelMember): boolean {
  if (member.actorType != null) return member.actorType === 'bot';
  return (member.type ?? '').toLowerCase() !== 'user';
}

export function partitionMemberPresence(
  members: ChannelMember[],
  isOnline: (userId: string) => boolean,
): MemberPresencePartition {
  const withPresence = members.map((member) => {
    const isAgent = isAgentMember(member);
    return { ...member, isAgent, online: isAgent || isOnline(member.id) || member.online === true };
  });
  return {
    members: withPresence,
    onlineUsers: withPresence.filter((m) => !m.isAgent && m.online),
    agentMembers: withPresence.filter((m) => m.isAgent),
    offlineUsers: withPresence.filter((m) => !m.isAgent && !m.online),
  };
}

/** The partition, recomputed whenever presence changes. */
export function useMemberPresence(members: ChannelMember[]): MemberPresencePartition {
  const onlineUsers = useStore(usePresenceStore, (s) => s.onlineUsers);
  return useMemo(() => partitionMemberPresence(members, (id) => onlineUsers[id] === true), [members, onlineUsers]);
}
