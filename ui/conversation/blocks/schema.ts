// Block records as they arrive, read leniently: several fields come under a camelCase and
// a snake_case name (the first listed wins), and anything unlisted is ignored.
import type { MessageBlock } from '../../api/types';
import { t } from '../../i18n';

export type Block = MessageBlock;

function field(record: Record<string, unknown>, ...names: string[]): unknown {
  for (const name of names) if (record[name] !== undefined && record[name] !== null) return record[name];
  return undefined;
}

export function text(record: Record<string, unknown>, ...names: string[]): string {
  const value = field(record, ...names);
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

export function list(record: Record<string, unknown>, name: string): Record<string, unknown>[] {
  const value = record[name];
  return Array.isArray(value) ? value.filter((item): item is Record<string, unknown> => !!item && typeof item === 'object') : [];
}

export function number(record: Record<string, unknown>, name: string, fallback: number): number {
  const value = record[name];
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export const blockIdOf = (block: Block) => text(block, 'blockId', 'block_id');

export interface Button {
  caption: string;
  actionId: string;
  style: 'primary' | 'danger' | 'default';
  icon?: string;
}

export function readButton(element: Record<string, unknown>): Button {
  const style = element.style === 'primary' || element.style === 'danger' ? element.style : 'default';
  const icon = typeof element.icon === 'string' ? element.icon : undefined;
  return { caption: text(element, 'text', 'label'), actionId: text(element, 'actionId', 'action_id'), style, icon };
}

export type FieldType = 'text' | 'textarea' | 'select' | 'checkbox' | 'date';
const FIELD_TYPES: FieldType[] = ['text', 'textarea', 'select', 'checkbox', 'date'];

export interface FormField {
  key: string;
  caption: string;
  type: FieldType;
  placeholder: string;
  required: boolean;
  options: Array<{ value: string; label: string }>;
}

export function readFormField(record: Record<string, unknown>): FormField {
  const type = FIELD_TYPES.includes(record.type as FieldType) ? (record.type as FieldType) : 'text';
  return {
    key: text(record, 'key', 'name'),
    caption: text(record, 'label', 'name', 'key'),
    type,
    placeholder: text(record, 'placeholder'),
    required: record.required === true,
    options: list(record, 'options').map((option) => ({ value: text(option, 'value'), label: text(option, 'label') })),
  };
}

/** Each "mention_invite" becomes a section and the two answer buttons; others stay as they are. */
export function normalizeBlocks(blocks: readonly Block[]): Block[] {
  const out: Block[] = [];
  for (const block of blocks) {
    if (!block || typeof block !== 'object') continue;
    if (block.type !== 'mention_invite') {
      out.push(block);
      continue;
    }
    const name = text(block, 'actorName', 'actor_name') || 'Unknown';
    const blockId = blockIdOf(block);
    out.push({
      type: 'section',
      text: `${t('common.mentionInvitePre', 'Vous avez mentionné')} **${name}**, ${t(
        'common.mentionInvitePost',
        "mais cette personne n'est pas dans ce canal.",
      )}`,
    });
    out.push({
      type: 'actions',
      blockId,
      block_id: blockId,
      elements: [
        { type: 'button', text: t('common.addThemToChannel', 'Les ajouter'), actionId: 'add', action_id: 'add', icon: 'user-plus' },
        { type: 'button', text: t('common.doNothing', 'Ne rien faire'), actionId: 'dismiss', action_id: 'dismiss' },
      ],
    });
  }
  return out;
}

export type EmphasisRun = { text: string; style: 'plain' | 'strong' | 'em' };

/** Section emphasis: "**x**" strong, else "*x*" italic, shortest enclosure, nothing else. */
export function sectionRuns(source: string): EmphasisRun[] {
  const runs: EmphasisRun[] = [];
  let plain = '';
  let i = 0;
  const enclosed = (open: string): { inner: string; end: number } | null => {
    if (!source.startsWith(open, i)) return null;
    const close = source.indexOf(open, i + open.length + 1);
    return close < 0 ? null : { inner: source.slice(i + open.length, close), end: close + open.length };
  };
  while (i < source.length) {
    const strong = enclosed('**');
    const found = strong ?? enclosed('*');
    if (found) {
      if (plain) runs.push({ text: plain, style: 'plain' });
      plain = '';
      runs.push({ text: found.inner, style: strong ? 'strong' : 'em' });
      i = found.end;
    } else {
      plain += source[i];
      i += 1;
    }
  }
  if (plain) runs.push({ text: plain, style: 'plain' });
  return runs;
}

/** done × 100 ÷ total to the nearest whole number; 0 when total is not above 0. */
export function progressPercent(done: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.round((done * 100) / total);
}
