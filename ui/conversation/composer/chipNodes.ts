// The four inline atom chips: actor, document and channel mentions, and commands.
import { mergeAttributes } from '@tiptap/core';
import Mention from '@tiptap/extension-mention';
import { PluginKey } from '@tiptap/pm/state';
import type { SuggestionOptions } from '@tiptap/suggestion';
import { CHIP_NODES, type ChipNodeName } from '../editorMarkdown';

interface ChipLook {
  sign: string;
  className: string;
  /** Extra attributes besides `id` and `label`. */
  extra: string[];
}

const LOOKS: Record<ChipNodeName, ChipLook> = {
  [CHIP_NODES.actor]: { sign: '@', className: 'bg-indigo-100 text-indigo-700', extra: ['actorType'] },
  [CHIP_NODES.document]: { sign: '+', className: 'bg-green-100 text-green-700', extra: [] },
  [CHIP_NODES.channel]: { sign: '#', className: 'bg-blue-100 text-blue-700', extra: ['channelType'] },
  [CHIP_NODES.command]: { sign: '/', className: 'bg-amber-100 text-amber-700', extra: [] },
};

function dataName(attr: string): string {
  return `data-${attr.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;
}

/**
 * One chip kind. `suggestion` is left out for editors that hold chips without offering
 * them (e.g. a parsed draft whose command menu is off).
 */
export function chipNode(name: ChipNodeName, suggestion?: Partial<SuggestionOptions>) {
  const look = LOOKS[name];
  return Mention.extend({
    name,
    addAttributes() {
      const attrs: Record<string, object> = {
        id: { default: null, parseHTML: (el: HTMLElement) => el.getAttribute('data-id') },
        label: { default: null, parseHTML: (el: HTMLElement) => el.getAttribute('data-label') },
      };
      for (const extra of look.extra) {
        attrs[extra] = { default: null, parseHTML: (el: HTMLElement) => el.getAttribute(dataName(extra)) };
      }
      return attrs;
    },
    renderHTML({ node }) {
      const attrs: Record<string, string> = { 'data-type': name, class: `rounded px-1 ${look.className}` };
      for (const key of ['id', 'label', ...look.extra]) {
        const value = node.attrs[key];
        if (value !== null && value !== undefined) attrs[dataName(key)] = String(value);
      }
      return ['span', mergeAttributes(attrs), `${look.sign}${node.attrs.label ?? ''}`];
    },
    renderText({ node }) {
      return `${look.sign}${node.attrs.label ?? ''}`;
    },
  }).configure({
    deleteTriggerWithBackspace: true,
    suggestion: {
      char: look.sign,
      pluginKey: new PluginKey(`${name}Suggestion`),
      ...suggestion,
    },
  });
}
