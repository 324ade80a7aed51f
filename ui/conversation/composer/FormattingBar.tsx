import type { Editor } from '@tiptap/core';
import { useEditorState } from '@tiptap/react';
import { Bold, Code, Italic, Link, List, ListOrdered, Quote, SquareCode, Strikethrough, Underline, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useT } from '../../i18n';
import { applyLink, toggleCodeBlock } from './formatting';

interface ToolButtonProps {
  Icon: LucideIcon;
  label: string;
  active: boolean;
  onPress: () => void;
}

function ToolButton({ Icon, label, active, onPress }: ToolButtonProps) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={active}
      // Keep the focus (and the selection) in the editor.
      onMouseDown={(event) => event.preventDefault()}
      onClick={onPress}
      className={`rounded p-1.5 ${active ? 'bg-indigo-100 text-indigo-700' : 'text-gray-500 hover:bg-gray-200'}`}
    >
      <Icon size={15} />
    </button>
  );
}

function LinkBox({ onApply, onClose }: { onApply: (address: string) => void; onClose: () => void }) {
  const [address, setAddress] = useState('');
  const fieldRef = useRef<HTMLInputElement>(null);
  useEffect(() => fieldRef.current?.focus(), []);
  const apply = () => {
    onApply(address);
    setAddress('');
  };
  return (
    <div className="absolute top-full left-0 z-40 mt-1 flex gap-1 rounded-md border border-gray-200 bg-white p-1.5 shadow-md">
      <input
        ref={fieldRef}
        value={address}
        placeholder="https://..."
        onChange={(event) => setAddress(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            apply();
          } else if (event.key === 'Escape') onClose();
        }}
        className="w-56 rounded border border-gray-200 px-2 py-1 text-sm outline-none focus:border-indigo-400"
      />
      <button type="button" onClick={apply} className="rounded bg-indigo-600 px-2 text-sm text-white">
        OK
      </button>
    </div>
  );
}

export function FormattingBar({ editor }: { editor: Editor }) {
  const t = useT();
  const [linkOpen, setLinkOpen] = useState(false);
  const active = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      bold: e.isActive('bold'),
      italic: e.isActive('italic'),
      underline: e.isActive('underline'),
      strike: e.isActive('strike'),
      link: e.isActive('link'),
      orderedList: e.isActive('orderedList'),
      bulletList: e.isActive('bulletList'),
      blockquote: e.isActive('blockquote'),
      code: e.isActive('code'),
      codeBlock: e.isActive('codeBlock'),
    }),
  });
  const run = () => editor.chain().focus();
  const separator = <span className="mx-1 h-4 w-px bg-gray-300" />;

  return (
    <div className="flex items-center gap-0.5 border-b border-gray-200 px-2 py-1" data-formatting-bar>
      <ToolButton Icon={Bold} label={t('common.composer.bold', 'Gras')} active={active.bold} onPress={() => run().toggleBold().run()} />
      <ToolButton Icon={Italic} label={t('common.composer.italic', 'Italique')} active={active.italic} onPress={() => run().toggleItalic().run()} />
      <ToolButton Icon={Underline} label={t('common.composer.underline', 'Souligné')} active={active.underline} onPress={() => run().toggleUnderline().run()} />
      <ToolButton Icon={Strikethrough} label={t('common.composer.strikethrough', 'Barré')} active={active.strike} onPress={() => run().toggleStrike().run()} />
      {separator}
      <span className="relative">
        <ToolButton
          Icon={Link}
          label={t('common.composer.link', 'Lien')}
          active={active.link}
          onPress={() => {
            if (editor.isActive('link')) run().extendMarkRange('link').unsetLink().run();
            else setLinkOpen((open) => !open);
          }}
        />
        {linkOpen && (
          <LinkBox
            onClose={() => setLinkOpen(false)}
            onApply={(address) => {
              applyLink(editor, address);
              setLinkOpen(false);
            }}
          />
        )}
      </span>
      <ToolButton Icon={ListOrdered} label={t('common.composer.orderedList', 'Liste numérotée')} active={active.orderedList} onPress={() => run().toggleOrderedList().run()} />
      <ToolButton Icon={List} label={t('common.composer.bulletList', 'Liste à puces')} active={active.bulletList} onPress={() => run().toggleBulletList().run()} />
      {separator}
      <ToolButton Icon={Quote} label={t('common.composer.quote', 'Citation')} active={active.blockquote} onPress={() => run().toggleBlockquote().run()} />
      <ToolButton Icon={Code} label={t('common.composer.code', 'Code en ligne')} active={active.code} onPress={() => run().toggleCode().run()} />
      <ToolButton Icon={SquareCode} label={t('common.composer.codeBlock', 'Bloc de code')} active={active.codeBlock} onPress={() => toggleCodeBlock(editor)} />
    </div>
  );
}
