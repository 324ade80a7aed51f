import { FileText, Hash, User } from 'lucide-react';
import { Link, useInRouterContext } from 'react-router';
import type { MentionKind } from './mentions';

interface ChipProps {
  name: string;
  id: string;
}

const ICON_CLASS = 'h-3 w-3 shrink-0';
const CHIP_BASE = 'inline-flex items-center gap-0.5 rounded px-1 align-baseline font-medium';

export function ActorChip({ name, id }: ChipProps) {
  return (
    <span
      className={`${CHIP_BASE} cursor-pointer bg-indigo-50 text-indigo-700 hover:bg-indigo-100`}
      data-mention="actor"
      data-id={id}
    >
      <User className={ICON_CLASS} aria-hidden="true" />
      {name}
    </span>
  );
}

export function DocumentChip({ name, id }: ChipProps) {
  // Resolved against the instance's URL when clicked: its document page, in the system browser.
  return (
    <a
      href={`/documents/files/${id}`}
      target="_blank"
      rel="noopener noreferrer"
      className={`${CHIP_BASE} bg-green-50 text-green-700 no-underline hover:bg-green-100`}
      data-mention="doc"
      data-id={id}
    >
      <FileText className={ICON_CLASS} aria-hidden="true" />
      {name}
    </a>
  );
}

export function ChannelChip({ name, id }: ChipProps) {
  const inRouter = useInRouterContext();
  const className = `${CHIP_BASE} bg-blue-50 text-blue-700 no-underline hover:bg-blue-100`;
  const content = (
    <>
      <Hash className={ICON_CLASS} aria-hidden="true" />
      {name}
    </>
  );
  // Inside the application the router follows the link without reloading the page.
  if (inRouter) {
    return (
      <Link to={`/channels/${id}`} className={className} data-mention="channel" data-id={id}>
        {content}
      </Link>
    );
  }
  // Outside the router the route is still the application's own fragment, never another page.
  return (
    <a href={`#/channels/${id}`} className={className} data-mention="channel" data-id={id}>
      {content}
    </a>
  );
}

export function MentionChip({ kind, name, id }: ChipProps & { kind: MentionKind }) {
  switch (kind) {
    case 'actor':
      return <ActorChip name={name} id={id} />;
    case 'doc':
      return <DocumentChip name={name} id={id} />;
    case 'channel':
      return <ChannelChip name={name} id={id} />;
  }
}
