import { ChevronDown, ChevronRight, Clock, Zap } from 'lucide-react';
import type { Id } from '../../api/types';
import { useT } from '../../i18n';
import { useProjectActivityStore } from '../../state/projectActivityStore';
import { barTone, progressPercent, progressText, TONE_CLASSES } from './projectLook';

export interface ProjectBarProps {
  channelId: Id;
  expanded: boolean;
  onToggle: () => void;
}

/** The channel's active project under the message list; folds the ticket panel open and shut. */
export function ProjectBar({ channelId, expanded, onToggle }: ProjectBarProps) {
  const t = useT();
  const project = useProjectActivityStore((s) => s.projects[channelId]);
  if (!project) return null;

  const tone = barTone(project.status);
  const classes = TONE_CLASSES[tone];
  const pending = project.status === 'pending_approval';
  const percent = progressPercent(project.progress);
  const Icon = pending ? Clock : Zap;
  const Chevron = expanded ? ChevronDown : ChevronRight;

  return (
    <button
      type="button"
      onClick={onToggle}
      aria-expanded={expanded}
      data-testid="project-bar"
      data-tone={tone}
      className={`flex h-10 w-full shrink-0 items-center gap-2 border-t px-4 text-left text-sm transition hover:brightness-95 ${classes.soft} ${classes.border} ${classes.text}`}
    >
      <Icon
        className={`h-4 w-4 shrink-0 ${project.status === 'completed' ? '' : 'animate-pulse motion-reduce:animate-none'}`}
        data-testid="project-bar-icon"
        data-icon={pending ? 'clock' : 'zap'}
        aria-hidden="true"
      />
      <span className="min-w-0 flex-1 truncate font-medium">{project.label}</span>
      {pending ? (
        <span className="shrink-0 text-xs">{t('activity.pendingApproval')}</span>
      ) : (
        <span className="flex shrink-0 items-center gap-2 text-xs">
          <span data-testid="project-bar-count">{progressText(project.progress)}</span>
          <span className="h-1.5 w-20 overflow-hidden rounded-full bg-white/70" aria-hidden="true">
            <span className={`block h-full rounded-full ${classes.fill}`} style={{ width: `${percent}%` }} data-testid="project-bar-fill" />
          </span>
          <span data-testid="project-bar-percent">{percent}%</span>
        </span>
      )}
      <Chevron className="h-4 w-4 shrink-0" data-testid="project-bar-chevron" data-direction={expanded ? 'down' : 'right'} aria-hidden="true" />
    </button>
  );
}
