import { useMemo } from 'react';
import type { MessageBlock } from '../../api/types';
import { ActionsBlock } from './ActionsBlock';
import { FormBlock } from './FormBlock';
import { blockIdOf, normalizeBlocks } from './schema';
import { CollapsibleBlock, ContextBlock, DividerBlock, HeaderBlock, ProgressBlock, SectionBlock } from './simpleBlocks';
import type { Interact } from './types';

export interface BlockListProps {
  blocks: readonly MessageBlock[];
  messageId: string;
  /** None in views that show every form (the mission run view). */
  currentUserId?: string | null;
  onInteract?: Interact;
}

export function BlockList({ blocks, messageId, currentUserId, onInteract }: BlockListProps) {
  const normalized = useMemo(() => normalizeBlocks(blocks), [blocks]);
  return (
    <div className="mt-1 flex flex-col gap-1" data-blocks={messageId}>
      {normalized.map((block, index) => {
        // A block the server put in place of another (new identifier or kind) starts with fresh
        // state; the same block keeps its busy or submitted state across redraws.
        const i = `${index}:${String(block.type)}:${blockIdOf(block)}`;
        switch (block.type) {
          case 'section':
            return <SectionBlock key={i} block={block} />;
          case 'collapsible':
            return <CollapsibleBlock key={i} block={block} />;
          case 'actions':
            return <ActionsBlock key={i} block={block} messageId={messageId} onInteract={onInteract} />;
          case 'form':
            return <FormBlock key={i} block={block} messageId={messageId} currentUserId={currentUserId} onInteract={onInteract} />;
          case 'progress':
            return <ProgressBlock key={i} block={block} />;
          case 'context':
            return <ContextBlock key={i} block={block} />;
          case 'divider':
            return <DividerBlock key={i} />;
          case 'header':
            return <HeaderBlock key={i} block={block} />;
          default:
            return null;
        }
      })}
    </div>
  );
}
