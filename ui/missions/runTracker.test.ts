import { ApiError } from '../api/errors';
import type { MissionStreamDescriptor } from '../api/types';
import type { TransportState } from '../realtime/transport';
import { MissionRunTracker, NEW_RUN_CONNECT_MS, type MissionRunApi } from './runTracker';
import {
  INTERACTION_NO_LONGER_ACTIVE,
  NEW_RUN_TOO_SLOW,
  NEW_RUN_WITHOUT_LIVE,
  STREAM_UNAVAILABLE,
  WAKE_FAILED,
  WAKE_WITHOUT_RUN,
} from './trackerTexts';
import type { MissionEvent } from './types';
import { NEW_RUN_TIMEOUT_TEXT } from './waitForNewRun';

interface FakeLive {
  url: string;
  name: string;
  onEvent: (payload: unknown) => void;
  onState: (state: TransportState) => void;
  closed: boolean;
}

function snapshot(runId: string | null, events: MissionEvent[] = [], options: { status?: string; live?: boolean } = {}): MissionStreamDescriptor {
  const live = options.live ?? true;
  return {
    run_id: runId,
    status: options.status ?? 'running',
    events: events as MissionStreamDescriptor['events'],
    ws_url: live ? 'wss://velnix.test/cable' : null,
    signed_stream_name: live ? `signed-${runId}` : null,
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Frames drawn on demand: the tracker's live events wait for the next one. */
function manualFrames() {
  const tasks = new Set<() => void>();
  return {
    schedule: (task: () => void) => {
      tasks.add(task);
      return () => void tasks.delete(task);
    },
    waiting: () => tasks.size,
    draw: () => {
      const due = [...tasks];
      tasks.clear();
      for (const task of due) task();
    },
  };
}

function setup() {
  const lives: FakeLive[] = [];
  const frames = manualFrames();
  const api = {
    show: vi.fn<MissionRunApi['show']>(),
    stream: vi.fn<MissionRunApi['stream']>(),
    respondInteraction: vi.fn<MissionRunApi['respondInteraction']>(),
    wake: vi.fn<MissionRunApi['wake']>(),
    cancel: vi.fn<MissionRunApi['cancel']>(),
  };
  const tracker = new MissionRunTracker({
    api,
    openStream: (url, name, onEvent, onState) => {
      const live: FakeLive = { url, name, onEvent, onState, closed: false };
      lives.push(live);
      return { disconnect: () => void (live.closed = true) };
    },
    scheduleLiveIntake: frames.schedule,
  });
  const state = () => tracker.getState();
  const lastLive = () => lives[lives.length - 1];
  /** Follows mission m1 on run r1 (running), live and connected. */
  async function followRunning(events: MissionEvent[] = [], status = 'running') {
    api.stream.mockResolvedValueOnce(snapshot('r1', events, { status }));
    tracker.follow('m1');
    await settle();
    lastLive().onState('connected');
  }
  return { api, tracker, lives, state, lastLive, followRunning, frames };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

const question: MissionEvent = {
  type: 'interaction',
  seq: 3,
  run_id: 'r1',
  interaction: { id: 'i1', kind: 'confirm', prompt: 'Publier ?' },
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('loading and following', () => {
  it('merges the snapshot, takes the last status event, and opens the run\'s live subscription', async () => {
    const { api, tracker, state, lives } = setup();
    api.stream.mockResolvedValueOnce(
      snapshot('r1', [
        { type: 'status', seq: 1, status: 'queued' },
        { type: 'status', seq: 2, status: 'running' },
        { type: 'thinking', seq: 3, text: 'Je lis le ticket' },
      ], { status: 'queued' }),
    );
    tracker.follow('m1');
    expect(state().loading).toBe(true);
    await settle();
    expect(state()).toMatchObject({ loading: false, runId: 'r1', status: 'running', error: null });
    expect(state().events.map((e) => e.run_id)).toEqual(['r1', 'r1', 'r1']);
    expect(lives.map((l) => [l.url, l.name])).toEqual([['wss://velnix.test/cable', 'signed-r1']]);
    lives[0].onState('connecting');
    expect(state().connection).toBe('connecting');
  });

  it('takes live events once, stamps a receive time and follows their status', async () => {
    const { state, lastLive, followRunning, frames } = setup();
    await followRunning([{ type: 'log', seq: 1, text: 'a' }]);
    vi.setSystemTime(new Date('2026-03-02T10:00:00.000Z'));
    lastLive().onEvent({ type: 'log', seq: 1, text: 'a' });
    lastLive().onEvent({ type: 'status', seq: 2, status: 'needs_input' });
    lastLive().onEvent({ type: 'status', seq: 2, status: 'needs_input' });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    lastLive().onEvent('not an event');
    expect(warn).toHaveBeenCalledWith('[VELNIX-RT] mission stream payload that is not an event ignored');
    vi.setSystemTime(new Date('2026-03-02T10:00:05.000Z'));
    frames.draw();
    expect(state().events).toHaveLength(2);
    expect(state().events[1]).toMatchObject({ at: '2026-03-02T10:00:00.000Z', run_id: 'r1' });
    expect(state().status).toBe('needs_input');
  });

  it('does not let a re-delivered old status event turn the status back', async () => {
    const { state, lastLive, followRunning, frames } = setup();
    await followRunning([{ type: 'status', seq: 1, status: 'running' }]);
    lastLive().onEvent({ type: 'status', seq: 2, status: 'done' });
    frames.draw();
    lastLive().onEvent({ type: 'status', seq: 1, status: 'running' });
    frames.draw();
    expect(state().status).toBe('done');
  });

  it.each<[string, unknown, string]>([
    ['with its message', new Error('API Error 500: boom'), 'API Error 500: boom'],
    ['without message', new Error(''), STREAM_UNAVAILABLE],
  ])('a failing first snapshot shows its error %s', async (_name, failure, shown) => {
    const { api, tracker, state } = setup();
    api.stream.mockRejectedValueOnce(failure);
    tracker.follow('m1');
    await settle();
    expect(state()).toMatchObject({ loading: false, error: shown, events: [] });
  });

  it('takes a snapshot without events, keeping only event records', async () => {
    const { api, tracker, state } = setup();
    api.stream.mockResolvedValueOnce({ run_id: 'r1', status: 'queued', ws_url: null, signed_stream_name: null });
    tracker.follow('m1');
    await settle();
    expect(state()).toMatchObject({ loading: false, status: 'queued', events: [], error: null, connection: 'idle' });
    api.stream.mockResolvedValueOnce({ ...snapshot('r1'), events: [null, 'x', { type: 'log', seq: 1 }] as never });
    tracker.refetch();
    await settle();
    expect(state().events).toEqual([{ type: 'log', seq: 1, run_id: 'r1' }]);
  });

  it('drops a snapshot answer that a newer fetch overtook, and closes the old subscription first', async () => {
    const { api, tracker, state, lives } = setup();
    const late = deferred<MissionStreamDescriptor>();
    api.stream.mockReturnValueOnce(late.promise).mockResolvedValueOnce(snapshot('r2', [{ type: 'log', seq: 9 }]));
    tracker.follow('m1');
    tracker.refetch();
    await settle();
    late.resolve(snapshot('r1', [{ type: 'log', seq: 1 }]));
    await settle();
    expect(state().runId).toBe('r2');
    expect(state().events.map((e) => e.seq)).toEqual([9]);
    expect(lives).toHaveLength(1);
  });

  it('ignores what a closed subscription still delivers', async () => {
    const { api, tracker, state, lives, followRunning, frames } = setup();
    await followRunning();
    api.stream.mockResolvedValueOnce(snapshot('r1'));
    tracker.refetch();
    await settle();
    expect(lives[0].closed).toBe(true);
    lives[0].onEvent({ type: 'log', seq: 50 });
    lives[0].onState('disconnected');
    frames.draw();
    expect(state().events).toHaveLength(0);
    expect(state().connection).not.toBe('disconnected');
  });

  it('switching mission starts afresh and ignores the previous mission\'s late answers', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([question]);
    tracker.dismissInteraction('i1');
    const wake = deferred<{ woken: boolean; run_id: string | null; status: string | null }>();
    api.wake.mockReturnValueOnce(wake.promise);
    const waking = tracker.wake();
    api.stream.mockResolvedValueOnce(snapshot('r7', [{ ...question, run_id: 'r7' }]));
    tracker.follow('m2');
    await settle();
    wake.resolve({ woken: true, run_id: 'r2', status: 'queued' });
    await waking;
    expect(state()).toMatchObject({ missionId: 'm2', runId: 'r7', continuationPhase: 'idle' });
    // The same event identity counts again in a new mission, and dismissals do not carry over.
    expect(state().events).toHaveLength(1);
    expect(state().pendingInteractions.map((i) => i.id)).toEqual(['i1']);
  });
});

describe('live events, taken in once per frame', () => {
  it('takes in what arrived since the last frame in one change, in arrival order, each event once', async () => {
    const { tracker, state, lastLive, followRunning, frames } = setup();
    await followRunning([{ type: 'log', seq: 1 }]);
    const changes = vi.fn();
    tracker.subscribe(changes);
    for (const event of [
      { type: 'log', seq: 3 },
      { type: 'status', seq: 4, status: 'needs_input' },
      { type: 'log', seq: 1 },
      { type: 'log', seq: 2 },
      { type: 'log', seq: 3 },
    ]) {
      lastLive().onEvent(event);
    }
    expect(frames.waiting()).toBe(1);
    expect(state().events.map((e) => e.seq)).toEqual([1]);
    expect(changes).not.toHaveBeenCalled();
    frames.draw();
    expect(state().events.map((e) => e.seq)).toEqual([1, 3, 4, 2]);
    expect(state().status).toBe('needs_input');
    expect(changes).toHaveBeenCalledTimes(1);
    frames.draw();
    expect(changes).toHaveBeenCalledTimes(1);
  });

  it('takes in the events received before any other change, so that what came later stays later', async () => {
    const { api, tracker, state, lastLive, followRunning, frames } = setup();
    await followRunning([{ type: 'log', seq: 1 }]);
    lastLive().onEvent({ type: 'status', seq: 2, status: 'running' });
    api.cancel.mockResolvedValueOnce({});
    await tracker.cancel();
    expect(state().events.map((e) => e.seq)).toEqual([1, 2]);
    expect(state().status).toBe('cancelled');
    expect(frames.waiting()).toBe(0);
  });

  it('drops the events of the mission it leaves', async () => {
    const { api, tracker, state, lastLive, followRunning, frames } = setup();
    await followRunning([{ type: 'log', seq: 1 }]);
    lastLive().onEvent({ type: 'log', seq: 2, text: 'm1' });
    api.stream.mockResolvedValueOnce(snapshot('r2', [{ type: 'log', seq: 1, text: 'm2' }]));
    tracker.follow('m2');
    frames.draw();
    await settle();
    frames.draw();
    expect(state().events.map((e) => e.text)).toEqual(['m2']);
  });
});

describe('wake', () => {
  it('attaches at once to the run a woken answer names, then completes when it connects', async () => {
    const { api, tracker, state, lastLive, followRunning } = setup();
    await followRunning([], 'done');
    api.wake.mockResolvedValueOnce({ woken: true, run_id: 'r2', status: 'queued' });
    api.stream.mockResolvedValueOnce(snapshot('r2', [], { status: 'queued' }));
    await expect(tracker.wake()).resolves.toBe(true);
    expect(api.show).not.toHaveBeenCalled();
    expect(state()).toMatchObject({ runId: 'r2', status: 'queued', connection: 'connecting', continuationPhase: 'reconnecting' });
    await settle();
    expect(lastLive().name).toBe('signed-r2');
    lastLive().onState('connected');
    expect(state()).toMatchObject({ continuationPhase: 'idle', continuationError: null });
    await vi.advanceTimersByTimeAsync(NEW_RUN_CONNECT_MS);
    expect(state().continuationPhase).toBe('idle');
  });

  it('fails when a woken answer names no run', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'done');
    api.wake.mockResolvedValueOnce({ woken: true, run_id: null, status: null });
    await expect(tracker.wake()).rejects.toThrow(WAKE_WITHOUT_RUN);
    expect(api.show).not.toHaveBeenCalled();
    expect(state()).toMatchObject({ wakeError: WAKE_WITHOUT_RUN, continuationError: WAKE_WITHOUT_RUN, continuationPhase: 'idle', runId: 'r1' });
  });

  it('polls the mission record every 750 ms when not woken and the run is settled', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'done');
    api.wake.mockResolvedValueOnce({ woken: false, run_id: 'r1', status: 'done' });
    api.show
      .mockResolvedValueOnce({ run_id: 'r1', corvane_status: 'done' })
      .mockResolvedValueOnce({ run_id: 'r1', corvane_status: 'done' })
      .mockResolvedValueOnce({ run_id: 'r2', corvane_status: 'claimed' });
    api.stream.mockResolvedValueOnce(snapshot('r2', [], { status: 'claimed' }));
    const waking = tracker.wake();
    await settle();
    expect(state().continuationPhase).toBe('requesting');
    expect(api.show).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1500);
    await expect(waking).resolves.toBe(false);
    expect(api.show).toHaveBeenCalledTimes(3);
    expect(state()).toMatchObject({ runId: 'r2', status: 'claimed', continuationPhase: 'reconnecting' });
  });

  it('attaches without polling when not woken but the answer names a live run; queued when no status', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'done');
    api.wake.mockResolvedValueOnce({ woken: false, run_id: 'r2', status: null });
    api.stream.mockReturnValueOnce(new Promise(() => {}));
    await tracker.wake();
    expect(api.show).not.toHaveBeenCalled();
    expect(state()).toMatchObject({ runId: 'r2', status: 'queued' });
  });

  it('gives up polling after 90 s with the reconnection text', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'done');
    api.wake.mockResolvedValueOnce({ woken: false, run_id: null, status: 'done' });
    api.show.mockResolvedValue({ run_id: 'r1', corvane_status: 'done' });
    const outcome = expect(tracker.wake()).rejects.toThrow(NEW_RUN_TIMEOUT_TEXT);
    await vi.advanceTimersByTimeAsync(90_000);
    await outcome;
    expect(state()).toMatchObject({ wakeError: NEW_RUN_TIMEOUT_TEXT, continuationPhase: 'idle', continuationError: NEW_RUN_TIMEOUT_TEXT });
  });

  it.each<[string, unknown, string]>([
    ['with its message', new ApiError(503, 'busy'), 'API Error 503: busy'],
    ['without message', new Error(''), WAKE_FAILED],
  ])('a failing wake request shows its error %s', async (_name, failure, shown) => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'done');
    api.wake.mockRejectedValueOnce(failure);
    await expect(tracker.wake()).rejects.toBe(failure);
    expect(state()).toMatchObject({ wakeError: shown, continuationError: shown, continuationPhase: 'idle' });
  });

  it('a stale wake answer does not attach over the newer one', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'done');
    const first = deferred<{ woken: boolean; run_id: string | null; status: string | null }>();
    api.wake.mockReturnValueOnce(first.promise).mockResolvedValueOnce({ woken: true, run_id: 'r3', status: 'queued' });
    api.stream.mockReturnValue(new Promise(() => {}));
    const firstWake = tracker.wake();
    await tracker.wake();
    first.resolve({ woken: true, run_id: 'r2', status: 'running' });
    await expect(firstWake).resolves.toBe(true);
    await settle();
    expect(state()).toMatchObject({ runId: 'r3', status: 'queued', continuationPhase: 'reconnecting' });
    // The first follow and the newer run's fetch; the stale answer fetched nothing.
    expect(api.stream).toHaveBeenCalledTimes(2);
  });
});

describe('answering an interaction', () => {
  it.each([404, 409, 410, 422])('a %i answer hides the card, says so and fetches the mission again', async (status) => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([question], 'needs_input');
    expect(state().pendingInteractions.map((i) => i.id)).toEqual(['i1']);
    api.respondInteraction.mockRejectedValueOnce(new ApiError(status, 'gone'));
    api.stream.mockResolvedValueOnce(snapshot('r1', [question], { status: 'needs_input' }));
    await expect(tracker.respondInteraction('i1', { selected: ['yes'], text: 'oui' })).rejects.toThrow(INTERACTION_NO_LONGER_ACTIVE);
    await settle();
    expect(state().pendingInteractions).toEqual([]);
    expect(state()).toMatchObject({ interactionError: INTERACTION_NO_LONGER_ACTIVE, continuationPhase: 'idle', continuationError: null });
    expect(api.stream).toHaveBeenCalledTimes(2);
  });

  it('any other failure keeps the card and shows the failure', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([question], 'needs_input');
    const failure = new ApiError(500, 'oops');
    api.respondInteraction.mockRejectedValueOnce(failure);
    await expect(tracker.respondInteraction('i1', { text: 'x' })).rejects.toBe(failure);
    expect(state()).toMatchObject({ continuationPhase: 'idle', continuationError: 'API Error 500: oops', interactionError: null });
    expect(state().pendingInteractions).toHaveLength(1);
    expect(api.stream).toHaveBeenCalledTimes(1);
  });

  it('sends the response unchanged and follows the new run the answer names', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([question], 'needs_input');
    api.respondInteraction.mockResolvedValueOnce({ run_id: 'r2', status: 'running', resumed: true });
    api.stream.mockResolvedValueOnce(snapshot('r2'));
    await tracker.respondInteraction('i1', { selected: ['yes'], text: 'oui' });
    expect(api.respondInteraction).toHaveBeenCalledWith('m1', 'i1', { selected: ['yes'], text: 'oui' });
    expect(api.show).not.toHaveBeenCalled();
    expect(state()).toMatchObject({ runId: 'r2', status: 'running', continuationPhase: 'reconnecting' });
  });

  it('waits for the new run when the answer resumed the mission without naming one', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([question], 'needs_input');
    api.respondInteraction.mockResolvedValueOnce({ run_id: 'r1', status: 'running', resumed: true });
    api.show.mockResolvedValueOnce({ run_id: 'r2', corvane_status: 'queued' });
    api.stream.mockReturnValueOnce(new Promise(() => {}));
    await tracker.respondInteraction('i1', { text: 'go' });
    expect(api.show).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({ runId: 'r2', status: 'queued', continuationPhase: 'reconnecting' });
  });

  it('an answer accepted without resuming leaves the card until it is resolved', async () => {
    const { api, tracker, state, lastLive, followRunning, frames } = setup();
    await followRunning([question], 'needs_input');
    api.respondInteraction.mockResolvedValueOnce({ run_id: 'r1', status: 'needs_input', resumed: false });
    await tracker.respondInteraction('i1', { selected: ['no'], text: 'non' });
    expect(state()).toMatchObject({ continuationPhase: 'idle', runId: 'r1' });
    expect(state().pendingInteractions).toHaveLength(1);
    lastLive().onEvent({ type: 'interaction_resolved', seq: 4, id: 'i1' });
    frames.draw();
    expect(state().pendingInteractions).toHaveLength(0);
  });
});

describe('attaching to a new run', () => {
  async function attached() {
    const harness = setup();
    await harness.followRunning([], 'done');
    harness.api.wake.mockResolvedValueOnce({ woken: true, run_id: 'r2', status: 'queued' });
    return harness;
  }

  it('fails when the new run\'s snapshot names no live connection, and a retry connects', async () => {
    const { api, tracker, state, lastLive } = await attached();
    api.stream.mockResolvedValueOnce(snapshot('r2', [], { live: false }));
    await tracker.wake();
    await settle();
    expect(state()).toMatchObject({ continuationPhase: 'reconnect_failed', continuationError: NEW_RUN_WITHOUT_LIVE, connection: 'idle' });
    api.stream.mockResolvedValueOnce(snapshot('r2'));
    tracker.retryContinuationConnection();
    expect(state().continuationPhase).toBe('reconnecting');
    await settle();
    lastLive().onState('connected');
    expect(state()).toMatchObject({ continuationPhase: 'idle', continuationError: null, runId: 'r2' });
  });

  it('a continuation under way when the view closes does not hold the next follow', async () => {
    const { api, tracker, state, lastLive } = await attached();
    api.stream.mockReturnValueOnce(new Promise(() => {}));
    await tracker.wake();
    expect(state().continuationPhase).toBe('reconnecting');
    tracker.close();
    // The server names the earlier run again: nothing may stay waiting for r2.
    api.stream.mockResolvedValueOnce(snapshot('r1'));
    tracker.follow('m1');
    await settle();
    lastLive().onState('connected');
    await vi.advanceTimersByTimeAsync(NEW_RUN_CONNECT_MS);
    expect(state()).toMatchObject({ continuationPhase: 'idle', continuationError: null, runId: 'r1', connection: 'connected' });
  });

  it('fails after 90 s without connection, not before', async () => {
    const { api, tracker, state } = await attached();
    api.stream.mockResolvedValueOnce(snapshot('r2'));
    await tracker.wake();
    await vi.advanceTimersByTimeAsync(NEW_RUN_CONNECT_MS - 1);
    expect(state().continuationPhase).toBe('reconnecting');
    await vi.advanceTimersByTimeAsync(1);
    expect(state()).toMatchObject({ continuationPhase: 'reconnect_failed', continuationError: NEW_RUN_TOO_SLOW });
  });

  it('fails with the fetch\'s message when the new run\'s snapshot cannot be fetched', async () => {
    const { api, tracker, state } = await attached();
    api.stream.mockRejectedValueOnce(new Error('réseau coupé'));
    await tracker.wake();
    await settle();
    expect(state()).toMatchObject({ continuationPhase: 'reconnect_failed', continuationError: 'réseau coupé', error: null });
  });

  it('a connection of another run does not complete the continuation', async () => {
    const { api, tracker, state, lastLive } = await attached();
    // The server still reports the previous run for a moment.
    api.stream.mockResolvedValueOnce(snapshot('r1'));
    await tracker.wake();
    await settle();
    lastLive().onState('connected');
    expect(state().continuationPhase).toBe('reconnecting');
  });
});

describe('messages in the mission channel', () => {
  it.each(['harvested', 'done', 'failed', 'cancelled'])('restart a %s mission and follow the new run', async (status) => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], status);
    const send = vi.fn().mockResolvedValue(undefined);
    api.show.mockResolvedValueOnce({ run_id: 'r2', corvane_status: 'queued' });
    api.stream.mockResolvedValueOnce(snapshot('r2'));
    await tracker.sendChannelMessage(send);
    expect(send).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({ runId: 'r2', continuationPhase: 'reconnecting' });
  });

  it('are simply posted while the mission runs', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'running');
    const send = vi.fn().mockResolvedValue('posted');
    await expect(tracker.sendChannelMessage(send)).resolves.toBe('posted');
    expect(api.show).not.toHaveBeenCalled();
    expect(state().continuationPhase).toBe('idle');
  });

  it('a failed send reaches the caller so the words are kept', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'done');
    const failure = new Error('hors ligne');
    await expect(tracker.sendChannelMessage(() => Promise.reject(failure))).rejects.toBe(failure);
    expect(api.show).not.toHaveBeenCalled();
    expect(state()).toMatchObject({ continuationPhase: 'idle', continuationError: 'hors ligne' });
  });

  it('a wait that times out after the message went out is shown, not thrown', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([], 'done');
    api.show.mockResolvedValue({ run_id: 'r1', corvane_status: 'done' });
    const sending = tracker.sendChannelMessage(() => Promise.resolve());
    await vi.advanceTimersByTimeAsync(90_000);
    await expect(sending).resolves.toBeUndefined();
    expect(state()).toMatchObject({ continuationPhase: 'idle', continuationError: NEW_RUN_TIMEOUT_TEXT });
  });
});

describe('cancel and dismiss', () => {
  it('a cancelled run is no longer followed, so its cards go away', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([question], 'needs_input');
    api.cancel.mockResolvedValueOnce(undefined);
    await expect(tracker.cancel()).resolves.toBe(true);
    expect(state()).toMatchObject({ runId: null, status: 'cancelled' });
    expect(state().pendingInteractions).toEqual([]);
  });

  it('a failed cancel changes nothing', async () => {
    const { api, tracker, state, followRunning } = setup();
    await followRunning([question], 'needs_input');
    const before = state();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    api.cancel.mockRejectedValueOnce(new ApiError(500, 'x'));
    await expect(tracker.cancel()).resolves.toBe(false);
    expect(state()).toBe(before);
  });

  it('a dismissed card is hidden', async () => {
    const { tracker, state, followRunning } = setup();
    await followRunning([question], 'needs_input');
    tracker.dismissInteraction('i1');
    expect(state().pendingInteractions).toEqual([]);
  });
});

describe('a live connection that drops and comes back', () => {
  it('fetches the snapshot again and adds what was missed, once, on the same subscription', async () => {
    const { api, tracker, state, lives, lastLive, followRunning, frames } = setup();
    await followRunning([{ type: 'log', seq: 1 }]);
    lastLive().onEvent({ type: 'log', seq: 2 });
    lastLive().onState('reconnecting');
    api.stream.mockResolvedValueOnce(snapshot('r1', [{ type: 'log', seq: 1 }, { type: 'log', seq: 2 }, { type: 'log', seq: 3 }]));
    lastLive().onState('connected');
    lastLive().onEvent({ type: 'log', seq: 3 });
    await settle();
    lastLive().onEvent({ type: 'log', seq: 4 });
    frames.draw();
    expect(state().events.map((e) => e.seq)).toEqual([1, 2, 3, 4]);
    expect(lives).toHaveLength(1);
    expect(lives[0].closed).toBe(false);
    tracker.close();
    expect(lives[0].closed).toBe(true);
  });
});
