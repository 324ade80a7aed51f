// Blocks that only show: section, collapsible, progress, context, divider, header.
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { MessageContent } from '../content';
import { ContextIcon, SectionIcon } from './icons';
import { list, number, progressPercent, sectionRuns, text, type Block } from './schema';

export function SectionBlock({ block }: { block: Block }) {
  const body = text(block, 'text');
  if (!body) return null;
  const tags = list(block, 'fields').map((f) => text(f, 'text', 'label'));
  return (
    <div className="flex items-center justify-between gap-2 py-0.5" data-block="section">
      <div className="flex min-w-0 items-center gap-1.5 text-sm text-gray-700">
        <SectionIcon name={block.icon} />
        <span>
          {sectionRuns(body).map((run, i) =>
            run.style === 'strong' ? (
              <strong key={i} className="font-semibold text-gray-900">
                {run.text}
              </strong>
            ) : run.style === 'em' ? (
              <em key={i}>{run.text}</em>
            ) : (
              <span key={i}>{run.text}</span>
            ),
          )}
        </span>
      </div>
      {tags.length > 0 && (
        <div className="flex shrink-0 gap-1">
          {tags.map((tag, i) => (
            <span key={i} className="rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-500">
              {tag}
            </span>
          ))}
        </div>
      )}
    </div>
  );
}

export function CollapsibleBlock({ block }: { block: Block }) {
  const [open, setOpen] = useState(false);
  const content = text(block, 'content');
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <div className="my-1 rounded-lg border border-gray-200 bg-gray-50" data-block="collapsible">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        className="flex w-full items-center gap-1 px-3 py-2 text-left text-sm font-semibold text-gray-700"
      >
        <Chevron size={14} />
        {text(block, 'title')}
      </button>
      {open && content && (
        <div className="border-t border-gray-200 px-3 py-2 text-sm">
          <MessageContent content={content} />
        </div>
      )}
    </div>
  );
}

export function ProgressBlock({ block }: { block: Block }) {
  const done = number(block, 'done', 0);
  const total = number(block, 'total', 1);
  const percent = progressPercent(done, total);
  // The text shows the figures as sent; only the bar is kept inside its track.
  const width = Math.min(100, Math.max(0, percent));
  return (
    <div className="flex items-center gap-2 py-1" data-block="progress">
      <div className="h-2 flex-1 overflow-hidden rounded-full bg-gray-200">
        <div role="progressbar" aria-valuenow={percent} className="h-full bg-indigo-500 transition-[width] duration-500" style={{ width: `${width}%` }} />
      </div>
      <span className="shrink-0 text-xs text-gray-500">{`${done}/${total} — ${percent}%`}</span>
    </div>
  );
}

export function ContextBlock({ block }: { block: Block }) {
  return (
    <div className="flex flex-wrap items-center gap-3 py-0.5 text-xs text-gray-500" data-block="context">
      {list(block, 'elements').map((element, i) => (
        <span key={i} className="flex items-center gap-1">
          <ContextIcon name={element.icon} />
          {text(element, 'text')}
        </span>
      ))}
    </div>
  );
}

export function DividerBlock() {
  return <hr className="my-2 border-gray-200" data-block="divider" />;
}

export function HeaderBlock({ block }: { block: Block }) {
  return (
    <div className="py-0.5 text-base font-bold text-gray-900" data-block="header">
      {text(block, 'text')}
    </div>
  );
}
