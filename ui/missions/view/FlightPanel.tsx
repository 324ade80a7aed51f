// The side panel of a mission: plan, deliverables, telemetry and the technical activity.
import { PanelRightClose, PanelRightOpen } from 'lucide-react';
import { memo } from 'react';
import type { MissionDeliverableFile } from '../../api/types';
import type { PlanItem } from '../types';
import { ActivityFeed } from './ActivityFeed';
import { Deliverables } from './Deliverables';
import { isErrorResult, type Telemetry as TelemetryValues } from './derive';
import { Plan } from './Plan';
import type { TechnicalEvents } from './runFigures';
import { Spinner } from './StatusHeader';
import { Telemetry } from './Telemetry';
import { plural } from './texts';

export interface ActivityState {
  open: boolean;
  errorsOnly: boolean;
}

export interface FlightPanelProps {
  collapsed: boolean;
  onCollapsedChange: (collapsed: boolean) => void;
  wide: boolean;
  todos: readonly PlanItem[];
  files: readonly MissionDeliverableFile[];
  siteUrl: string | null | undefined;
  telemetry: TelemetryValues;
  technical: TechnicalEvents;
  activity: ActivityState;
  onActivityChange: (activity: ActivityState) => void;
  onShowErrors: () => void;
  active: boolean;
  currentActivity: string | undefined;
}

// Each section is drawn again only when what it shows changes: most live events touch one of
// them at most (a tool call the activity, metrics the telemetry).
export const FlightPanel = memo(function FlightPanel(props: FlightPanelProps) {
  if (props.collapsed) {
    return (
      <aside className="flex w-10 shrink-0 flex-col items-center border-l border-gray-100 py-2" data-flight-panel="collapsed">
        <button
          type="button"
          title="Afficher le panneau (Plan, Livrables, Activité)"
          aria-label="Afficher le panneau"
          onClick={() => props.onCollapsedChange(false)}
          className="rounded p-1 text-gray-500 hover:bg-gray-100"
        >
          <PanelRightOpen size={16} aria-hidden="true" />
        </button>
      </aside>
    );
  }
  return (
    <aside
      className={`flex shrink-0 flex-col overflow-y-auto border-l border-gray-100 ${props.wide ? 'w-96' : 'w-80'}`}
      data-flight-panel="expanded"
    >
      <div className="flex items-center justify-between border-b border-gray-100 px-4 py-2">
        <h3 className="text-sm font-semibold text-gray-900">Panneau de vol</h3>
        <button
          type="button"
          title="Réduire le panneau"
          aria-label="Réduire le panneau"
          onClick={() => props.onCollapsedChange(true)}
          className="rounded p-1 text-gray-500 hover:bg-gray-100"
        >
          <PanelRightClose size={16} aria-hidden="true" />
        </button>
      </div>
      {props.todos.length > 0 && <Plan todos={props.todos} />}
      <Deliverables files={props.files} siteUrl={props.siteUrl} />
      <Telemetry values={props.telemetry} onShowErrors={props.onShowErrors} />
      <ActivitySection
        technical={props.technical}
        toolCount={props.telemetry.toolCount}
        errorCount={props.telemetry.errorCount}
        activity={props.activity}
        onActivityChange={props.onActivityChange}
        active={props.active}
        currentActivity={props.currentActivity}
      />
    </aside>
  );
});

interface ActivitySectionProps {
  technical: TechnicalEvents;
  toolCount: number;
  errorCount: number;
  activity: ActivityState;
  onActivityChange: (activity: ActivityState) => void;
  active: boolean;
  currentActivity: string | undefined;
}

const ActivitySection = memo(function ActivitySection({
  technical,
  toolCount,
  errorCount,
  activity,
  onActivityChange,
  active,
  currentActivity,
}: ActivitySectionProps) {
  return (
    <section className="px-4 py-3" data-activity="">
      <button
        type="button"
        aria-expanded={activity.open}
        onClick={() => onActivityChange({ ...activity, open: !activity.open })}
        className="flex w-full items-center gap-1 text-left text-xs font-semibold text-gray-700"
      >
        Activité
        <span className="font-normal text-gray-500">
          · {toolCount} {plural(toolCount, 'outil')}
        </span>
        {errorCount > 0 && <span className="font-normal text-red-700">{errorCount} en erreur</span>}
      </button>
      {!activity.open && active && currentActivity && (
        <p className="mt-1 flex items-center gap-1 text-xs text-gray-500" data-current-activity="">
          <Spinner />
          {currentActivity}
        </p>
      )}
      {activity.open && (
        <div className="mt-2">
          {errorCount > 0 && (
            <label className="mb-2 flex items-center gap-1 text-xs text-gray-600">
              <input
                type="checkbox"
                checked={activity.errorsOnly}
                onChange={(event) => onActivityChange({ ...activity, errorsOnly: event.target.checked })}
              />
              Erreurs seulement
            </label>
          )}
          <ActivityFeed events={activity.errorsOnly && errorCount > 0 ? technical.list().filter(isErrorResult) : technical.list()} />
        </div>
      )}
    </section>
  );
});
