// The lists the sidebar shows, derived from the store's channel list on every change.
import type { Channel, Id, MissionContext } from '../../api/types';

export const ACTIVE_MISSION_STATUSES: readonly string[] = [
  'queued',
  'claimed',
  'provisioned',
  'running',
  'needs_input',
  'harvested',
];

export const WITHOUT_WORKSPACE = '__without_workspace__';

const compareText = (a: string, b: string): number => a.localeCompare(b);

/** Timestamps are fixed-format texts, so text order is time order. */
export function recencyKey(channel: Channel): string {
  return channel.lastMessageAt || channel.createdAt || '';
}

/** Newest first; a stable sort keeps the store's order among equals. */
export function byRecency(channels: readonly Channel[]): Channel[] {
  return [...channels].sort((a, b) => compareText(recencyKey(b), recencyKey(a)));
}

const NOT_REGULAR = new Set(['direct', 'project', 'mission']);

export interface SidebarLists {
  visible: Channel[];
  hidden: Channel[];
  favorites: Channel[];
  customSections: { name: string; channels: Channel[] }[];
  regular: Channel[];
  projects: Channel[];
  missions: Channel[];
  directs: Channel[];
}

export function customSectionNames(visible: readonly Channel[]): string[] {
  const names = new Set<string>();
  for (const c of visible) if (c.section) names.add(c.section);
  return [...names].sort(compareText);
}

export function deriveSidebarLists(channels: readonly Channel[]): SidebarLists {
  const visible = channels.filter((c) => c.hidden !== true);
  const hidden = channels.filter((c) => c.hidden === true);
  const unsectioned = visible.filter((c) => !c.section);
  const recentVisible = byRecency(visible);
  return {
    visible,
    hidden,
    favorites: visible.filter((c) => c.isFavorite === true),
    customSections: customSectionNames(visible).map((name) => ({
      name,
      channels: recentVisible.filter((c) => c.section === name),
    })),
    regular: unsectioned.filter((c) => !NOT_REGULAR.has(c.channelType)),
    projects: unsectioned.filter((c) => c.channelType === 'project'),
    missions: unsectioned.filter((c) => c.channelType === 'mission'),
    directs: byRecency(unsectioned.filter((c) => c.channelType === 'direct')),
  };
}

/** The status used for ordering: the camelCase field first, then the snake_case one. */
export function missionStatus(channel: Channel): string {
  const mission = channel.metadata?.mission;
  const value = mission?.corvaneStatus ?? mission?.corvane_status;
  return typeof value === 'string' ? value : '';
}

/** The status the row's dot shows; the server's snake_case field only. */
export function missionDotStatus(channel: Channel): string {
  const value = channel.metadata?.mission?.corvane_status;
  return typeof value === 'string' ? value : '';
}

export function isActiveMissionStatus(status: string): boolean {
  return ACTIVE_MISSION_STATUSES.includes(status);
}

/** 0 = waits for the user, 1 = at work, 2 = anything else. */
export function missionRank(channel: Channel): number {
  const status = missionStatus(channel);
  if (status === 'needs_input') return 0;
  return isActiveMissionStatus(status) ? 1 : 2;
}

export interface MissionGroup {
  key: string;
  context: MissionContext | null;
  channels: Channel[];
}

export function missionGroups(missions: readonly Channel[]): MissionGroup[] {
  const groups = new Map<string, MissionGroup>();
  for (const c of missions) {
    const workspaceId = c.missionContext?.workspaceId;
    const key = workspaceId ? workspaceId : WITHOUT_WORKSPACE;
    let group = groups.get(key);
    if (!group) {
      group = { key, context: workspaceId ? (c.missionContext ?? null) : null, channels: [] };
      groups.set(key, group);
    }
    group.channels.push(c);
  }
  const sorted = [...groups.values()].map((g) => ({
    ...g,
    channels: [...g.channels].sort(
      (a, b) => missionRank(a) - missionRank(b) || compareText(recencyKey(b), recencyKey(a)),
    ),
  }));
  const groupRank = (g: MissionGroup) => (g.channels.length ? missionRank(g.channels[0]) : 2);
  return sorted.sort((a, b) => {
    const byRank = groupRank(a) - groupRank(b);
    if (byRank !== 0) return byRank;
    const aLast = a.key === WITHOUT_WORKSPACE;
    const bLast = b.key === WITHOUT_WORKSPACE;
    if (aLast !== bLast) return aLast ? 1 : -1;
    return compareText(a.context?.workspaceName ?? '', b.context?.workspaceName ?? '');
  });
}

export interface RightNowEntry {
  kind: 'mission' | 'mention';
  channelId: Id;
  title: string;
  subtitle: string;
}

export const RIGHT_NOW_LIMIT = 4;

/** What needs the user: missions waiting for an answer, then mentioned channels, newest first. */
export function rightNowEntries(
  visible: readonly Channel[],
  mentionCounts: Record<Id, number>,
  missionWaitingText: string,
): RightNowEntry[] {
  const entries: RightNowEntry[] = [];
  for (const c of visible) {
    if (c.channelType === 'mission' && c.metadata?.mission?.corvane_status === 'needs_input') {
      entries.push({ kind: 'mission', channelId: c.id, title: c.name, subtitle: missionWaitingText });
    }
  }
  const mentioned = visible
    .filter((c) => (mentionCounts[c.id] ?? 0) > 0)
    .sort((a, b) => compareText(b.lastMessageAt ?? '', a.lastMessageAt ?? ''));
  for (const c of mentioned) {
    const count = mentionCounts[c.id];
    const words = count === 1 ? '1 mention' : `${count} mentions`;
    let subtitle = '';
    if (c.lastMessagePreview) {
      subtitle = c.lastMessageSenderName ? `${c.lastMessageSenderName} : ${c.lastMessagePreview}` : c.lastMessagePreview;
    }
    entries.push({ kind: 'mention', channelId: c.id, title: `${words} · ${c.name}`, subtitle });
  }
  return entries.slice(0, RIGHT_NOW_LIMIT);
}

/** A count as a badge shows it: nothing at 0 or below, "9+" above 9. */
export function countText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 9 ? '9+' : String(count);
}

export function isMuted(channel: Channel): boolean {
  return channel.notificationPreference === 'muted';
}

/** Bold, white rows: unread and not muted, or mentioned even when muted. */
export function isEmphasised(channel: Channel, unread: number, mentions: number): boolean {
  return (unread > 0 && !isMuted(channel)) || mentions > 0;
}

export function sumCounts(channels: readonly Channel[], counts: Record<Id, number>): number {
  let total = 0;
  for (const c of channels) total += counts[c.id] ?? 0;
  return total;
}
