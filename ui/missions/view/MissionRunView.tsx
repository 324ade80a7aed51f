// The mission channel's view: status header, the agent's narrative with its questions, the
// composer, and the flight panel, all over the run tracker of the mission.
import { useCallback, useMemo, useState } from 'react';
import { useApi } from '../../api/context';
import type { Message, MissionInteractionResponse } from '../../api/types';
import type { InteractOperation } from '../../conversation/blocks/channelSlots';
import type { MirrorEvent } from '../../conversation/channel/missionFeeds';
import { MessageBlocks } from '../../conversation/blocks/channelSlots';
import { createMissionNarrativeMemo } from '../narrativeMemo';
import type { OpenLiveStream } from '../runTracker';
import { isActiveStatus, isDormantStatus } from '../status';
import type { MissionEvent } from '../types';
import { useMissionRunTracker } from '../useMissionRunTracker';
import { FlightPanel, type ActivityState } from './FlightPanel';
import { readFlightPanelCollapsed, writeFlightPanelCollapsed } from './flightPanelSetting';
import { InteractionCard } from './InteractionCard';
import { MissionComposer } from './MissionComposer';
import type { Person } from './NarrativeEntryView';
import { NarrativeList } from './NarrativeList';
import { CompactPlan } from './Plan';
import { Deliverables } from './Deliverables';
import { Spinner, StatusHeader } from './StatusHeader';
import { createRunFiguresMemo } from './runFigures';
import { createSupersededMemo } from './superseded';
import { useDeliverables } from './useDeliverables';
import { useSamePerson } from './useSamePerson';
import { useWindowWidth } from './useWindowWidth';
import { WakingOverlay } from './WakingOverlay';

export interface MissionRunViewProps {
  missionId: string;
  agentName?: string;
  agent: Person;
  currentUser: Person;
  siteUrl?: string;
  /** The channel's messages as run events, shown while the mission's own events tell nothing. */
  mirrorEvents: readonly MirrorEvent[];
  channelId: string;
  systemPrompts: readonly Message[];
  onInteract: InteractOperation;
  /** The live connection of a run; the session's transport unless a test gives one. */
  openStream?: OpenLiveStream;
}

/** A mirror event is a message event: the same array (the memo compares it by identity). */
function asRunEvents(mirrors: readonly MirrorEvent[]): readonly MissionEvent[] {
  return mirrors as readonly (MirrorEvent & Record<string, unknown>)[];
}

export function MissionRunView(props: MissionRunViewProps) {
  const { missionId, agentName, mirrorEvents, channelId, systemPrompts, onInteract } = props;
  const agent = useSamePerson(props.agent);
  const currentUser = useSamePerson(props.currentUser);
  const { missions } = useApi();
  const { state, tracker } = useMissionRunTracker(missionId, props.openStream);
  const width = useWindowWidth();
  const { status, events, continuationPhase: phase } = state;

  const active = isActiveStatus(status);
  const dormant = isDormantStatus(status);
  const waking = phase !== 'idle';

  const [narrativeOf] = useState(createMissionNarrativeMemo);
  const narrative = narrativeOf(events, asRunEvents(mirrorEvents));
  const [figuresOf] = useState(createRunFiguresMemo);
  const { technical, telemetry: figures, currentActivity } = figuresOf(events);
  const pending = state.pendingInteractions;
  const [supersededOf] = useState(createSupersededMemo);
  const superseded = supersededOf(
    events,
    pending.map((interaction) => interaction.id),
  );
  const deliverables = useDeliverables(missions.deliverables, missionId, status, active);
  const siteUrl = deliverables.siteUrl ?? props.siteUrl;

  const [collapsed, setCollapsed] = useState(readFlightPanelCollapsed);
  const [activity, setActivity] = useState<ActivityState>({ open: false, errorsOnly: false });
  // Stable, so that the memoized parts are drawn again only when what they show changes.
  const changeCollapsed = useCallback((next: boolean) => {
    setCollapsed(next);
    writeFlightPanelCollapsed(next);
  }, []);
  const showErrors = useCallback(() => {
    changeCollapsed(false);
    setActivity({ open: true, errorsOnly: true });
  }, [changeCollapsed]);

  const wake = () => {
    if (!waking) tracker.wake().catch(() => {});
  };
  const cancel = () => void tracker.cancel();
  const respond = useCallback(
    (interactionId: string, response: MissionInteractionResponse) => tracker.respondInteraction(interactionId, response),
    [tracker],
  );
  const dismiss = useCallback((interactionId: string) => tracker.dismissInteraction(interactionId), [tracker]);

  const lastResult = status === 'done' ? narrative.findLastIndex((entry) => entry.kind === 'result') : -1;
  const shownError = state.error ?? state.interactionError;
  const withPanel = width >= 1024;
  const nothingTold = !state.loading && narrative.length === 0 && !shownError;

  const narrativeTop = useMemo(
    () => (
      <>
        {state.loading && (
          <p className="flex items-center gap-2 py-4 text-sm text-gray-500">
            <Spinner size={14} />
            Chargement de la mission…
          </p>
        )}
        {shownError && <div className="my-2 rounded-md border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">{shownError}</div>}
      </>
    ),
    [state.loading, shownError],
  );
  const narrativeBottom = useMemo(
    () => (
      <>
        {pending.map((interaction) => (
          <InteractionCard
            key={interaction.id}
            interaction={interaction}
            superseded={superseded.has(interaction.id)}
            onRespond={respond}
            onDismiss={dismiss}
          />
        ))}
        {nothingTold && (
          <p className="py-6 text-center text-sm text-gray-500">
            L’agent n’a encore rien raconté — son activité technique est visible dans le panneau Activité.
          </p>
        )}
      </>
    ),
    [pending, superseded, respond, dismiss, nothingTold],
  );

  return (
    <div className="relative flex min-h-0 flex-1 flex-col" data-mission-view={missionId}>
      <StatusHeader
        agentName={agentName}
        status={status}
        active={active}
        dormant={dormant}
        waking={waking}
        phase={phase}
        connection={state.connection}
        wide={width >= 768}
        toolCount={figures.toolCount}
        errorCount={figures.errorCount}
        eventCount={events.length}
        onShowErrors={showErrors}
        onCancel={cancel}
        onWake={wake}
      />
      {state.wakeError && <p className="bg-red-50 px-4 py-1 text-xs text-red-700">La reprise a échoué : {state.wakeError}</p>}
      {state.continuationError && state.continuationError !== state.wakeError && (
        <p className="bg-red-50 px-4 py-1 text-xs text-red-700">La reprise a échoué : {state.continuationError}</p>
      )}
      <div className="flex min-h-0 flex-1">
        <div className="flex min-w-0 flex-1 flex-col">
          {!withPanel && (
            <>
              {state.todos.length > 0 && <CompactPlan todos={state.todos} />}
              <Deliverables files={deliverables.files} siteUrl={siteUrl} />
            </>
          )}
          <NarrativeList
            narrative={narrative}
            highlightIndex={lastResult}
            pendingCount={pending.length}
            agentName={agentName}
            agent={agent}
            currentUser={currentUser}
            top={narrativeTop}
            bottom={narrativeBottom}
          />
          {systemPrompts.map((message) => (
            <div key={message.id} className="px-4">
              <MessageBlocks message={message} onInteract={onInteract} />
            </div>
          ))}
          <MissionComposer
            channelId={channelId}
            status={state.status}
            runId={state.runId}
            continuationPhase={phase}
            tracker={tracker}
            disabled={waking}
          />
        </div>
        {withPanel && (
          <FlightPanel
            collapsed={collapsed}
            onCollapsedChange={changeCollapsed}
            wide={width >= 1280}
            todos={state.todos}
            files={deliverables.files}
            siteUrl={siteUrl}
            telemetry={figures}
            technical={technical}
            activity={activity}
            onActivityChange={setActivity}
            onShowErrors={showErrors}
            active={active}
            currentActivity={currentActivity}
          />
        )}
      </div>
      {phase !== 'idle' && (
        <WakingOverlay phase={phase} continuationError={state.continuationError} onRetry={() => tracker.retryContinuationConnection()} />
      )}
    </div>
  );
}
