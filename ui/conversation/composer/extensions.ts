// The editor's extension set: starter kit, highlighted code blocks, links and the chips
// with their suggestion popups.
import type { AnyExtension, Editor, Range } from '@tiptap/core';
import CodeBlockLowlight from '@tiptap/extension-code-block-lowlight';
import StarterKit from '@tiptap/starter-kit';
import type { SuggestionOptions, SuggestionProps } from '@tiptap/suggestion';
import type { Api } from '../../api/catalog';
import { chipNode } from './chipNodes';
import { lowlight } from './lowlight';
import { chipAttrs, fetchSuggestions, NODE_OF_KIND, type SuggestionItem, type SuggestionKind } from './suggestionItems';
import type { SuggestionPopup } from './suggestionPopup';

const SIGNS: Record<SuggestionKind, string> = { actor: '@', document: '+', channel: '#', command: '/' };

/** Puts the chip and one blank in place of the sign and query, taking over a blank that follows. */
export function insertChip(editor: Editor, range: Range, kind: SuggestionKind, item: SuggestionItem): void {
  const to = editor.state.doc.textBetween(range.to, Math.min(range.to + 1, editor.state.doc.content.size)) === ' '
    ? range.to + 1
    : range.to;
  editor
    .chain()
    .focus()
    .insertContentAt({ from: range.from, to }, [
      { type: NODE_OF_KIND[kind], attrs: chipAttrs(kind, item) },
      { type: 'text', text: ' ' },
    ])
    .run();
}

export interface SuggestionSource {
  api: Pick<Api, 'client'>;
  /** Read at each request, so a composer that switches channels asks for the new one. */
  getChannelId: () => string;
  popup: SuggestionPopup;
}

function suggestionFor(kind: SuggestionKind, source: SuggestionSource): Partial<SuggestionOptions<SuggestionItem>> {
  const toPopup = (props: SuggestionProps<SuggestionItem>) => ({
    kind,
    items: props.items,
    clientRect: props.clientRect ?? null,
    choose: (item: SuggestionItem) => insertChip(props.editor, props.range, kind, item),
  });
  return {
    char: SIGNS[kind],
    allowSpaces: kind !== 'command',
    startOfLine: kind === 'command',
    allowedPrefixes: [' ', '\u00a0'],
    items: ({ query, signal }) => fetchSuggestions(source.api, kind, source.getChannelId(), query, signal),
    command: ({ editor, range, props }) => insertChip(editor, range, kind, props),
    render: () => ({
      onStart: (props) => source.popup.open(toPopup(props)),
      onUpdate: (props) => source.popup.update(toPopup(props)),
      onExit: () => source.popup.close(),
      onKeyDown: ({ event }) => source.popup.keyDown(event.key),
    }),
  };
}

export interface ExtensionOptions {
  /** Without a source, chips can be held but no popup opens. */
  suggestions?: SuggestionSource;
  /** The command menu ("/"); off in the inline editor. */
  commands?: boolean;
}

export function editorExtensions({ suggestions, commands = true }: ExtensionOptions = {}): AnyExtension[] {
  const offer = (kind: SuggestionKind) => (suggestions ? suggestionFor(kind, suggestions) : undefined);
  const commandOffer = commands ? offer('command') : { allow: () => false };
  return [
    StarterKit.configure({
      codeBlock: false,
      link: { openOnClick: false, autolink: true },
    }),
    CodeBlockLowlight.configure({ lowlight }),
    chipNode(NODE_OF_KIND.actor, offer('actor')),
    chipNode(NODE_OF_KIND.document, offer('document')),
    chipNode(NODE_OF_KIND.channel, offer('channel')),
    chipNode(NODE_OF_KIND.command, commandOffer),
  ];
}
