// The state behind one shown mission: its stream snapshot, the live subscription of the
// followed run, and the continuation that restarts the agent and re-attaches to the new run.
import { isApiError } from '../api/errors';
import type {
  MissionInteractionAnswer,
  MissionInteractionResponse,
  MissionRecord,
  MissionStreamDescriptor,
  MissionWakeAnswer,
} from '../api/types';
import { openMissionStream } from '../realtime/missionStream';
import type { TransportOptions, TransportState } from '../realtime/transport';
import { appendLiveEvents, mergeSnapshot } from './eventMerge';
import { isMissionEvent } from './eventText';
import { beforeNextFrame, type ScheduleTask } from './nextFrame';
import { isContinuableStatus, isSettledStatus } from './status';
import { initialRunState, nextRunState, type MissionRunFields, type MissionRunState } from './trackerState';
import {
  ANSWER_FAILED,
  CONTINUE_FAILED,
  INTERACTION_NO_LONGER_ACTIVE,
  NEW_RUN_TOO_SLOW,
  NEW_RUN_WITHOUT_LIVE,
  RECONNECT_FAILED,
  RESUMED_WITHOUT_RUN,
  STREAM_UNAVAILABLE,
  WAKE_FAILED,
  WAKE_WITHOUT_RUN,
  failureText,
} from './trackerTexts';
import { createDedupState, type MissionEvent } from './types';
import { waitForNewRun } from './waitForNewRun';

/** The mission operations of the catalog that the tracker calls. */
export interface MissionRunApi {
  show(missionId: string): Promise<MissionRecord>;
  stream(missionId: string): Promise<MissionStreamDescriptor>;
  respondInteraction(
    missionId: string,
    interactionId: string,
    response: MissionInteractionResponse,
  ): Promise<MissionInteractionAnswer>;
  wake(missionId: string): Promise<MissionWakeAnswer>;
  cancel(missionId: string): Promise<unknown>;
}

export type OpenLiveStream = (
  socketUrl: string,
  signedStreamName: string,
  onEvent: (payload: unknown) => void,
  onState: (state: TransportState) => void,
) => { disconnect: () => void };

export interface MissionRunTrackerOptions {
  api: MissionRunApi;
  /** Opens a run's live subscription; the mission stream helper by default. */
  openStream?: OpenLiveStream;
  /** When the live events received meanwhile are taken in; just before the next frame by default. */
  scheduleLiveIntake?: ScheduleTask;
}

/**
 * The mission stream helper with frame batching: frames that arrive together reach the
 * tracker in one task, so a view that fell behind (a long mission at a high event rate)
 * draws once per batch instead of once per event and catches up.
 */
export function batchedMissionStream(options: TransportOptions = {}): OpenLiveStream {
  return (socketUrl, signedStreamName, onEvent, onState) =>
    openMissionStream(socketUrl, signedStreamName, onEvent, onState, { ...options, batch: (deliver) => deliver() });
}

/** How long a new run may take to connect its live subscription. */
export const NEW_RUN_CONNECT_MS = 90_000;

/** Answers that say the interaction is no longer open. */
const CLOSED_INTERACTION_STATUSES = new Set([404, 409, 410, 422]);

const UNIDENTIFIED_RUN = 'unidentified-run';

export class MissionRunTracker {
  private state: MissionRunState = initialRunState(null);
  private readonly listeners = new Set<() => void>();
  private readonly api: MissionRunApi;
  private readonly openStream: OpenLiveStream;
  private dedup = createDedupState();
  private closed = false;
  /** Bumped on a mission switch and on close: late answers of what came before are dropped. */
  private session = 0;
  /** Bumped by every restart request and mission switch; only the current one may attach. */
  private generation = 0;
  /** Names the latest snapshot fetch and the live subscription it opened. */
  private fetchToken = 0;
  private live: { disconnect: () => void } | null = null;
  private pendingRun: string | null = null;
  private connectTimer: ReturnType<typeof setTimeout> | null = null;
  private newRunWait: AbortController | null = null;
  private readonly scheduleLiveIntake: ScheduleTask;
  /** Live events received since the last intake, in arrival order. */
  private liveQueue: MissionEvent[] = [];
  private cancelLiveIntake: (() => void) | null = null;

  constructor(options: MissionRunTrackerOptions) {
    this.api = options.api;
    this.openStream = options.openStream ?? batchedMissionStream();
    this.scheduleLiveIntake = options.scheduleLiveIntake ?? beforeNextFrame;
  }

  // ---- observation ----

  getState = (): MissionRunState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Every other change comes after the live events received before it, as they arrived. */
  private update(changes: Partial<MissionRunFields>): void {
    this.takeInLive();
    this.commit(changes);
  }

  private commit(changes: Partial<MissionRunFields>): void {
    this.state = nextRunState(this.state, changes);
    for (const listener of [...this.listeners]) listener();
  }

  // ---- loading and following ----

  /** Shows `missionId`: a different mission starts afresh; the same one is fetched again. */
  follow(missionId: string): void {
    this.closed = false;
    if (missionId !== this.state.missionId) {
      this.session++;
      this.generation++;
      this.stopContinuation();
      this.pendingRun = null;
      this.dropQueuedLive();
      this.dedup = createDedupState();
      this.closeLive();
      this.state = initialRunState(missionId);
      this.update({});
    }
    void this.load();
  }

  /** Fetches the snapshot again and renews the live subscription. */
  refetch(): void {
    if (!this.closed && this.state.missionId) void this.load();
  }

  /** The view went away: nothing of this tracker runs or changes until it follows again. */
  close(): void {
    this.closed = true;
    this.session++;
    this.generation++;
    this.fetchToken++;
    this.stopContinuation();
    this.closeLive();
    // Whatever was under way was dropped with it; a later follow must not wait on it.
    this.pendingRun = null;
    this.update({ continuationPhase: 'idle', connection: 'idle' });
  }

  private async load(): Promise<void> {
    const missionId = this.state.missionId;
    if (!missionId) return;
    this.closeLive();
    const token = ++this.fetchToken;
    let snapshot: MissionStreamDescriptor;
    try {
      snapshot = await this.api.stream(missionId);
    } catch (error) {
      if (token !== this.fetchToken) return;
      const message = failureText(error) || STREAM_UNAVAILABLE;
      if (this.pendingRun !== null) {
        this.update({ loading: false });
        this.failContinuation(message);
      } else {
        this.update({ loading: false, error: message });
      }
      return;
    }
    if (token !== this.fetchToken) return;
    const runId = this.applySnapshot(snapshot, true);
    const socketUrl = snapshot?.ws_url;
    const streamName = snapshot?.signed_stream_name;
    if (socketUrl && streamName) {
      this.openLive(socketUrl, streamName, runId, token);
    } else {
      this.update({ connection: 'idle' });
      if (this.pendingRun !== null && this.pendingRun === runId) this.failContinuation(NEW_RUN_WITHOUT_LIVE);
    }
  }

  /** Takes in a snapshot's events and status; answers its run id. */
  private applySnapshot(snapshot: MissionStreamDescriptor | null | undefined, followRun: boolean): string | null {
    const runId = snapshot?.run_id || null;
    const events = Array.isArray(snapshot?.events) ? (snapshot.events.filter(isMissionEvent) as MissionEvent[]) : [];
    const changes: Partial<MissionRunFields> = {
      events: mergeSnapshot(this.state.events, events, runId, this.dedup),
      status: lastStatus(events) ?? snapshot?.status ?? null,
      loading: false,
      error: null,
    };
    if (followRun) {
      if (runId !== this.state.runId) {
        changes.dismissed = new Set();
        changes.interactionError = null;
      }
      changes.runId = runId;
    }
    this.update(changes);
    return runId;
  }

  private openLive(socketUrl: string, streamName: string, runId: string | null, token: number): void {
    const isCurrent = () => token === this.fetchToken;
    let wasConnected = false;
    this.live = this.openStream(
      socketUrl,
      streamName,
      (payload) => {
        if (isCurrent()) this.receiveLive(payload);
      },
      (connection) => {
        if (!isCurrent()) return;
        this.update({ connection });
        if (connection !== 'connected') return;
        if (this.pendingRun !== null && this.pendingRun === runId) this.completeContinuation();
        // Events published while the socket was down reach us only through a new snapshot.
        if (wasConnected) void this.catchUp(token);
        wasConnected = true;
      },
    );
  }

  private closeLive(): void {
    const live = this.live;
    this.live = null;
    live?.disconnect();
  }

  /** After the live subscription came back: merges a fresh snapshot, keeping the subscription. */
  private async catchUp(token: number): Promise<void> {
    const missionId = this.state.missionId;
    if (!missionId) return;
    let snapshot: MissionStreamDescriptor;
    try {
      snapshot = await this.api.stream(missionId);
    } catch (error) {
      console.warn('[VELNIX-RT] mission snapshot after reconnection failed:', failureText(error));
      return;
    }
    if (token !== this.fetchToken) return;
    // A run that changed meanwhile needs its own subscription.
    if ((snapshot?.run_id || null) !== this.state.runId) this.refetch();
    else this.applySnapshot(snapshot, false);
  }

  private receiveLive(payload: unknown): void {
    if (!isMissionEvent(payload)) {
      console.warn('[VELNIX-RT] mission stream payload that is not an event ignored');
      return;
    }
    this.liveQueue.push(payload.at ? payload : { ...payload, at: new Date().toISOString() });
    if (this.cancelLiveIntake) return;
    let ran = false;
    const cancel = this.scheduleLiveIntake(() => {
      ran = true;
      this.cancelLiveIntake = null;
      this.takeInLive();
    });
    if (!ran) this.cancelLiveIntake = cancel;
  }

  /** Takes in the queued live events in one change of state. */
  private takeInLive(): void {
    this.cancelLiveIntake?.();
    this.cancelLiveIntake = null;
    if (this.liveQueue.length === 0) return;
    const queued = this.liveQueue;
    this.liveQueue = [];
    const before = this.state.events;
    const events = appendLiveEvents(before, queued, this.state.runId ?? UNIDENTIFIED_RUN, this.dedup);
    if (events === before) return;
    const changes: Partial<MissionRunFields> = { events };
    // Only a new event moves the status: a re-delivered old one must not turn it back.
    const status = lastStatus(events, before.length);
    if (status !== undefined) changes.status = status;
    this.commit(changes);
  }

  private dropQueuedLive(): void {
    this.cancelLiveIntake?.();
    this.cancelLiveIntake = null;
    this.liveQueue = [];
  }

  // ---- continuation ----

  private beginRequest(): number {
    this.generation++;
    this.stopContinuation();
    this.pendingRun = null;
    this.update({ continuationPhase: 'requesting', continuationError: null, error: null });
    return this.generation;
  }

  private attach(runId: string, status: string | null | undefined, generation: number): void {
    if (generation !== this.generation || this.closed) return;
    this.pendingRun = runId;
    this.update({
      runId,
      dismissed: new Set(),
      interactionError: null,
      ...(status ? { status } : {}),
      connection: 'connecting',
      continuationPhase: 'reconnecting',
      continuationError: null,
    });
    this.clearConnectTimer();
    this.connectTimer = setTimeout(() => {
      this.connectTimer = null;
      if (generation === this.generation && this.pendingRun === runId) this.failContinuation(NEW_RUN_TOO_SLOW);
    }, NEW_RUN_CONNECT_MS);
    this.refetch();
  }

  private completeContinuation(): void {
    this.clearConnectTimer();
    this.pendingRun = null;
    this.update({ continuationPhase: 'idle', continuationError: null });
  }

  private failContinuation(message: string): void {
    this.clearConnectTimer();
    this.update({
      continuationPhase: this.pendingRun !== null ? 'reconnect_failed' : 'idle',
      continuationError: message,
    });
  }

  private failIfCurrent(generation: number, message: string): void {
    if (generation === this.generation && !this.closed) this.failContinuation(message);
  }

  private clearConnectTimer(): void {
    if (this.connectTimer !== null) clearTimeout(this.connectTimer);
    this.connectTimer = null;
  }

  /** Stops the connect timer and any wait for a new run. */
  private stopContinuation(): void {
    this.clearConnectTimer();
    this.newRunWait?.abort();
    this.newRunWait = null;
  }

  private waitForRun(missionId: string, previousRunId: string | null): Promise<MissionRecord> {
    this.newRunWait?.abort();
    const wait = new AbortController();
    this.newRunWait = wait;
    return waitForNewRun(() => this.api.show(missionId), previousRunId, wait.signal);
  }

  private requireMission(): string {
    const missionId = this.state.missionId;
    if (!missionId || this.closed) throw new Error('Aucune mission n’est suivie.');
    return missionId;
  }

  // ---- operations of the view ----

  /** Answers an interaction; follows the new run when the answer resumed the mission. */
  async respondInteraction(interactionId: string, response: MissionInteractionResponse): Promise<void> {
    const missionId = this.requireMission();
    const session = this.session;
    const notedRun = this.state.runId;
    const generation = this.beginRequest();
    this.update({ interactionError: null });
    let answer: MissionInteractionAnswer;
    try {
      answer = await this.api.respondInteraction(missionId, interactionId, response);
    } catch (error) {
      if (session !== this.session) throw error;
      if (isApiError(error) && CLOSED_INTERACTION_STATUSES.has(error.status)) {
        this.update({
          dismissed: new Set([...this.state.dismissed, interactionId]),
          interactionError: INTERACTION_NO_LONGER_ACTIVE,
          ...(generation === this.generation ? { continuationPhase: 'idle' as const } : {}),
        });
        this.refetch();
        throw new Error(INTERACTION_NO_LONGER_ACTIVE, { cause: error });
      }
      this.failIfCurrent(generation, failureText(error) || ANSWER_FAILED);
      throw error;
    }
    if (generation !== this.generation) return;
    try {
      const resumed = answer?.resumed === true;
      let runId = answer?.run_id && answer.run_id !== notedRun ? answer.run_id : null;
      let status = answer?.status ?? null;
      if (resumed && !runId) {
        const record = await this.waitForRun(missionId, notedRun);
        runId = record.run_id || null;
        status = record.corvane_status ?? null;
      }
      if (!resumed && !runId) {
        if (generation === this.generation) this.update({ continuationPhase: 'idle' });
        return;
      }
      if (!runId) throw new Error(RESUMED_WITHOUT_RUN);
      this.attach(runId, status, generation);
    } catch (error) {
      if (generation !== this.generation || this.closed) return;
      this.failContinuation(failureText(error) || ANSWER_FAILED);
      throw error;
    }
  }

  /** Wakes a dormant mission and follows the run it starts; answers whether the server said `woken`. */
  async wake(): Promise<boolean> {
    const missionId = this.requireMission();
    const session = this.session;
    const notedRun = this.state.runId;
    const generation = this.beginRequest();
    this.update({ wakeError: null });
    let answer: MissionWakeAnswer;
    try {
      answer = await this.api.wake(missionId);
    } catch (error) {
      if (session === this.session) {
        const message = failureText(error) || WAKE_FAILED;
        this.update({ wakeError: message });
        this.failIfCurrent(generation, message);
      }
      throw error;
    }
    const woken = answer?.woken === true;
    if (generation !== this.generation) return woken;
    try {
      let runId = answer?.run_id || null;
      let status = answer?.status ?? null;
      if (!woken && (!runId || isSettledStatus(status))) {
        const record = await this.waitForRun(missionId, notedRun);
        runId = record.run_id || null;
        status = record.corvane_status ?? null;
      }
      if (!runId) throw new Error(WAKE_WITHOUT_RUN);
      this.attach(runId, status || 'queued', generation);
      return woken;
    } catch (error) {
      if (generation !== this.generation || this.closed) return woken;
      const message = failureText(error) || RECONNECT_FAILED;
      this.update({ wakeError: message });
      this.failContinuation(message);
      throw error;
    }
  }

  /**
   * Posts a message that restarts a continuable mission, then follows the new run. A failed
   * send reaches the caller (whose words must not be lost); a failure after the message went
   * out is shown through `continuationError` only, so the text is not sent twice.
   */
  async continueAfterChannelMessage(send: () => Promise<unknown>): Promise<void> {
    const missionId = this.requireMission();
    const notedRun = this.state.runId;
    const generation = this.beginRequest();
    try {
      await send();
    } catch (error) {
      this.failIfCurrent(generation, failureText(error) || CONTINUE_FAILED);
      throw error;
    }
    if (generation !== this.generation) return;
    try {
      const record = await this.waitForRun(missionId, notedRun);
      if (record.run_id) this.attach(record.run_id, record.corvane_status, generation);
      else this.failIfCurrent(generation, CONTINUE_FAILED);
    } catch (error) {
      this.failIfCurrent(generation, failureText(error) || CONTINUE_FAILED);
    }
  }

  /** A message in the channel: restarts a continuable mission, else is simply posted. */
  sendChannelMessage(send: () => Promise<unknown>): Promise<unknown> {
    return isContinuableStatus(this.state.status) ? this.continueAfterChannelMessage(send) : send();
  }

  /** Tries again to connect to the run the tracker waits for. */
  retryContinuationConnection(): void {
    if (this.pendingRun === null || this.closed) return;
    this.generation++;
    this.attach(this.pendingRun, this.state.status, this.generation);
  }

  /** Cancels the run; a failure changes nothing. Answers whether it was cancelled. */
  async cancel(): Promise<boolean> {
    const missionId = this.requireMission();
    const session = this.session;
    try {
      await this.api.cancel(missionId);
    } catch (error) {
      console.warn('[VELNIX-RT] mission cancel failed:', failureText(error));
      return false;
    }
    if (session === this.session) this.update({ runId: null, interactionError: null, status: 'cancelled' });
    return true;
  }

  dismissInteraction(interactionId: string): void {
    if (this.state.dismissed.has(interactionId)) return;
    this.update({ dismissed: new Set([...this.state.dismissed, interactionId]) });
  }
}

/** The status of the last status event that names one, from `from` on. */
function lastStatus(events: readonly MissionEvent[], from = 0): string | undefined {
  for (let i = events.length - 1; i >= from; i--) {
    const event = events[i];
    if (event.type === 'status' && typeof event.status === 'string' && event.status) return event.status;
  }
  return undefined;
}
