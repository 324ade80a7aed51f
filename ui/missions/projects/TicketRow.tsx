import { ChevronDown, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import type { Ticket } from '../../api/types';
import { useT } from '../../i18n';
import { subtaskCount } from './projectLook';
import { AssigneeIcon, TicketStatusIcon, ticketStatusLabel } from './ticketIcons';

/** One ticket; a ticket with sub-tickets unfolds their list on click. */
export function TicketRow({ ticket }: { ticket: Ticket }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const subtasks = ticket.subtasks ?? [];
  const count = subtaskCount(ticket);
  const running = ticket.status === 'in_progress';

  const line = (
    <>
      {count !== null && (open ? <ChevronDown className="h-3.5 w-3.5 shrink-0" aria-hidden="true" /> : <ChevronRight className="h-3.5 w-3.5 shrink-0" aria-hidden="true" />)}
      <TicketStatusIcon status={ticket.status} />
      <AssigneeIcon assigneeType={ticket.assigneeType} />
      <span className={`min-w-0 flex-1 truncate ${running ? 'font-semibold text-indigo-700' : 'text-gray-800'}`}>{ticket.title}</span>
      {count !== null ? (
        <span className="shrink-0 rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-600" data-testid="subtask-count">
          {count}
        </span>
      ) : (
        <span className="shrink-0 text-xs text-gray-500" data-testid="ticket-status-label">
          {ticketStatusLabel(t, ticket.status)}
        </span>
      )}
    </>
  );
  const rowClass = `flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm ${running ? 'bg-indigo-50' : ''}`;

  return (
    <li data-testid="ticket-row" data-ticket={ticket.id}>
      {count !== null ? (
        <button type="button" className={`${rowClass} hover:bg-gray-50`} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          {line}
        </button>
      ) : (
        <div className={rowClass}>{line}</div>
      )}
      {open && subtasks.length > 0 && (
        <ul className="ml-6 border-l border-gray-200 pl-3" data-testid="subtasks">
          {subtasks.map((sub) => (
            <li key={sub.id} className="flex items-center gap-2 py-1 text-xs text-gray-700">
              <TicketStatusIcon status={sub.status} />
              <span className="min-w-0 flex-1 truncate">{sub.title}</span>
              <span className="shrink-0 text-gray-500">{ticketStatusLabel(t, sub.status)}</span>
            </li>
          ))}
        </ul>
      )}
    </li>
  );
}
