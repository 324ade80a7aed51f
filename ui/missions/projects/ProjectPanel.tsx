import { Check, Pause, Square } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Id, Ticket } from '../../api/types';
import { useT } from '../../i18n';
import { useProjectActivityStore } from '../../state/projectActivityStore';
import type { ProjectActionHandler, ProjectActionKind } from './actions';
import { projectButtons } from './projectLook';
import { TicketRow } from './TicketRow';

const NO_TICKETS: Ticket[] = [];

export interface ProjectPanelProps {
  channelId: Id;
  onProjectAction: ProjectActionHandler;
}

/** The tickets of the channel's active project, with the buttons its status allows. */
export function ProjectPanel({ channelId, onProjectAction }: ProjectPanelProps) {
  const project = useProjectActivityStore((s) => s.projects[channelId]);
  const tickets = useProjectActivityStore((s) => (project ? s.tickets[project.id] : undefined) ?? NO_TICKETS);
  if (!project) return null;

  const buttons = projectButtons(project.status);
  const act = (kind: ProjectActionKind) => () => onProjectAction(kind, project.id);

  return (
    <section
      data-testid="project-panel"
      data-frame={buttons === 'approval' ? 'amber' : 'plain'}
      className={`shrink-0 border-t ${buttons === 'approval' ? 'border-amber-300 bg-amber-50/40' : 'border-gray-200 bg-white'}`}
    >
      <ul className="max-h-[40vh] overflow-y-auto px-2 py-2" data-testid="ticket-list">
        {tickets.map((ticket) => (
          <TicketRow key={ticket.id} ticket={ticket} />
        ))}
      </ul>
      {buttons !== 'none' && <ActionRow kind={buttons} act={act} />}
    </section>
  );
}

function ActionRow({ kind, act }: { kind: 'approval' | 'running'; act: (k: ProjectActionKind) => () => void }) {
  const t = useT();
  const stop = <Square className="h-3.5 w-3.5" aria-hidden="true" />;
  return (
    <div className="flex gap-2 border-t border-gray-100 px-4 py-2" data-testid="project-actions">
      {kind === 'approval' ? (
        <>
          <ActionButton tone="green" icon={<Check className="h-3.5 w-3.5" aria-hidden="true" />} onClick={act('approve')}>
            {t('activity.approve')}
          </ActionButton>
          <ActionButton tone="amber" onClick={act('modify')}>
            {t('activity.modify')}
          </ActionButton>
          <ActionButton tone="red" icon={stop} onClick={act('reject')}>
            {t('activity.reject')}
          </ActionButton>
        </>
      ) : (
        <>
          <ActionButton tone="grey" icon={<Pause className="h-3.5 w-3.5" aria-hidden="true" />} onClick={act('pause')}>
            {t('activity.pause')}
          </ActionButton>
          <ActionButton tone="red" icon={stop} onClick={act('cancel')}>
            {t('activity.cancel')}
          </ActionButton>
        </>
      )}
    </div>
  );
}

const BUTTON_TONES = {
  green: 'bg-green-600 hover:bg-green-700',
  amber: 'bg-amber-500 hover:bg-amber-600',
  red: 'bg-red-600 hover:bg-red-700',
  grey: 'bg-gray-500 hover:bg-gray-600',
};

interface ActionButtonProps {
  tone: keyof typeof BUTTON_TONES;
  icon?: ReactNode;
  onClick: () => void;
  children: ReactNode;
}

function ActionButton({ tone, icon, onClick, children }: ActionButtonProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      data-tone={tone}
      className={`flex items-center gap-1.5 rounded-md px-3 py-1.5 text-xs font-medium text-white shadow-sm transition ${BUTTON_TONES[tone]}`}
    >
      {icon}
      {children}
    </button>
  );
}
