import { CircleCheck, CircleX, FolderKanban } from 'lucide-react';
import type { Id, Project } from '../../api/types';
import { PulsingDots } from '../../conversation/frame/HomeView';
import { dateTimeFormat } from '../../conversation/messageList/dateFormats';
import { useT } from '../../i18n';
import { useProjectActivityStore } from '../../state/projectActivityStore';
import type { ProjectActionHandler } from './actions';
import { ProjectPanel } from './ProjectPanel';
import { badgeTone, progressText, TONE_CLASSES } from './projectLook';
import { useChannelProjects } from './useChannelProjects';

export interface ProjectsTabProps {
  channelId: Id;
  onProjectAction: ProjectActionHandler;
}

/** The channel's active project with its tickets, then its finished projects. */
export function ProjectsTab({ channelId, onProjectAction }: ProjectsTabProps) {
  const t = useT();
  const { loading, completed } = useChannelProjects(channelId);
  const active = useProjectActivityStore((s) => s.projects[channelId]);

  if (loading) return <PulsingDots />;
  if (!active && completed.length === 0) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 text-gray-400" data-testid="no-projects">
        <FolderKanban className="h-10 w-10" strokeWidth={1.5} aria-hidden="true" />
        <p className="text-sm">{t('activity.noProjects')}</p>
      </div>
    );
  }

  return (
    <div className="flex-1 space-y-6 overflow-y-auto p-4" data-testid="projects-tab">
      {active && (
        <section>
          <h2 className="mb-2 text-xs font-semibold uppercase tracking-wide text-gray-500">{t('activity.activeProject')}</h2>
          <div className="overflow-hidden rounded-lg border border-gray-200">
            <div className="flex items-center gap-2 px-4 py-3">
              <span className="min-w-0 flex-1 truncate font-semibold text-indigo-700">{active.label}</span>
              <StatusBadge status={active.status} />
            </div>
            <p className="px-4 pb-2 text-xs text-gray-500" data-testid="active-project-count">
              {progressText(active.progress)} {t('activity.tickets')}
            </p>
            <ProjectPanel channelId={channelId} onProjectAction={onProjectAction} />
          </div>
        </section>
      )}
      {completed.length > 0 && (
        <section>
          <h2 className="mb-2 text-xs font-semibold uppercase tracking-wide text-gray-500">{t('activity.completedProjects')}</h2>
          <ul className="space-y-2">
            {completed.map((project) => (
              <CompletedCard key={project.id} project={project} />
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}

function StatusBadge({ status }: { status: string }) {
  const t = useT();
  const tone = TONE_CLASSES[badgeTone(status)];
  return (
    <span className={`shrink-0 rounded-full px-2 py-0.5 text-xs font-medium ${tone.soft} ${tone.text}`} data-testid="project-status-badge" data-tone={badgeTone(status)}>
      {t(`activity.projectStatus.${status}`, { defaultValue: status })}
    </span>
  );
}

/** The user's short date, or nothing for a missing or unreadable time. */
function shortDate(time: string | null | undefined): string {
  if (!time) return '';
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? '' : dateTimeFormat(undefined, { dateStyle: 'short' }).format(date);
}

function CompletedCard({ project }: { project: Project }) {
  const succeeded = project.status === 'completed';
  const date = shortDate(project.completedAt);
  return (
    <li className="flex items-center gap-3 rounded-lg border border-gray-200 px-4 py-2 text-sm" data-testid="completed-project">
      {succeeded ? (
        <CircleCheck className="h-4 w-4 shrink-0 text-green-600" data-outcome="completed" aria-hidden="true" />
      ) : (
        <CircleX className="h-4 w-4 shrink-0 text-red-600" data-outcome="failed" aria-hidden="true" />
      )}
      <span className="min-w-0 flex-1 truncate text-gray-800">{project.label}</span>
      <span className="shrink-0 text-xs text-gray-500">
        {progressText(project.progress)}
        {date && ` · ${date}`}
      </span>
    </li>
  );
}
