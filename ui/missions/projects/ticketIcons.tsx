import { Bot, Circle, CircleCheck, CircleX, Clock, LoaderCircle, TriangleAlert, User, type LucideIcon } from 'lucide-react';
import type { Translate } from '../../i18n';

const STATUS_ICONS: Record<string, { Icon: LucideIcon; className: string }> = {
  done: { Icon: CircleCheck, className: 'text-green-600' },
  in_progress: { Icon: LoaderCircle, className: 'animate-spin text-indigo-600 motion-reduce:animate-none' },
  awaiting_human: { Icon: Clock, className: 'text-amber-600' },
  failed: { Icon: CircleX, className: 'text-red-600' },
  blocked: { Icon: TriangleAlert, className: 'text-amber-600' },
};
const OTHER = { Icon: Circle, className: 'text-gray-400' };

/** A ticket's or sub-ticket's status as an icon; a grey circle for any status not listed. */
export function TicketStatusIcon({ status }: { status: string }) {
  const { Icon, className } = Object.hasOwn(STATUS_ICONS, status) ? STATUS_ICONS[status] : OTHER;
  return <Icon className={`h-4 w-4 shrink-0 ${className}`} data-testid="ticket-status-icon" data-status={status} aria-hidden="true" />;
}

/** An amber person for a ticket someone must handle, an indigo bot for the agent's. */
export function AssigneeIcon({ assigneeType }: { assigneeType: string }) {
  const human = assigneeType === 'human';
  const Icon = human ? User : Bot;
  return (
    <Icon
      className={`h-4 w-4 shrink-0 ${human ? 'text-amber-600' : 'text-indigo-600'}`}
      data-testid="ticket-assignee"
      data-assignee={human ? 'human' : 'agent'}
      aria-hidden="true"
    />
  );
}

/** The status text of a ticket; an open ticket has none. */
export function ticketStatusLabel(t: Translate, status: string): string {
  if (status === 'open') return '';
  return t(`activity.ticketStatus.${status}`, { defaultValue: status });
}
