// The tracker over the application's own mission stream helper and transport.
import { openMissionStream } from '../realtime/missionStream';
import { fakeSocketFactory } from '../realtime/testing/fakeSocket';
import { batchedMissionStream, MissionRunTracker, type MissionRunApi } from './runTracker';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('subscribes to the run\'s signed stream with an empty token and takes its events', async () => {
  const sockets = fakeSocketFactory();
  const api = {
    show: vi.fn(),
    stream: vi.fn().mockResolvedValue({
      run_id: 'r1',
      status: 'running',
      events: [{ type: 'log', seq: 1, text: 'a' }],
      ws_url: 'wss://velnix.test/cable',
      signed_stream_name: 'signed--r1',
    }),
    respondInteraction: vi.fn(),
    wake: vi.fn(),
    cancel: vi.fn(),
  } as unknown as MissionRunApi;
  const tracker = new MissionRunTracker({
    api,
    openStream: (url, name, onEvent, onState) =>
      openMissionStream(url, name, onEvent, onState, { createSocket: sockets.create }),
  });
  tracker.follow('m1');
  await vi.advanceTimersByTimeAsync(0);

  const socket = sockets.last();
  expect(socket.url).toBe('wss://velnix.test/cable?token=');
  expect(tracker.getState().connection).toBe('connecting');
  socket.open();
  socket.receive({ type: 'welcome' });
  expect(tracker.getState().connection).toBe('connected');
  const identifier = JSON.stringify({ channel: '$pubsub', signed_stream_name: 'signed--r1' });
  expect(socket.frames()).toContainEqual({ command: 'subscribe', identifier });

  socket.receive({ identifier, message: { type: 'log', seq: 1, text: 'a' } });
  socket.receive({ identifier, message: { type: 'status', seq: 2, status: 'needs_input' } });
  vi.advanceTimersToNextFrame();
  expect(tracker.getState().events.map((e) => e.seq)).toEqual([1, 2]);
  expect(tracker.getState().status).toBe('needs_input');

  tracker.close();
  expect(socket.frames()).toContainEqual({ command: 'unsubscribe', identifier });
  expect(socket.closedByClient).toBe(true);
});

it('takes in the live events that arrive together at the next frame, so a view behind draws once for them', async () => {
  const sockets = fakeSocketFactory();
  const api = {
    show: vi.fn(),
    stream: vi.fn().mockResolvedValue({ run_id: 'r1', status: 'running', events: [], ws_url: 'wss://velnix.test/cable', signed_stream_name: 's--r1' }),
    respondInteraction: vi.fn(),
    wake: vi.fn(),
    cancel: vi.fn(),
  } as unknown as MissionRunApi;
  const tracker = new MissionRunTracker({ api, openStream: batchedMissionStream({ createSocket: sockets.create }) });
  tracker.follow('m1');
  await vi.advanceTimersByTimeAsync(0);
  const socket = sockets.last();
  socket.open();
  socket.receive({ type: 'welcome' });
  const identifier = JSON.stringify({ channel: '$pubsub', signed_stream_name: 's--r1' });
  for (const seq of [1, 2, 3]) socket.receive({ identifier, message: { type: 'log', seq, text: `n${seq}` } });
  expect(tracker.getState().events).toHaveLength(0);
  const changes = vi.fn();
  tracker.subscribe(changes);
  await vi.advanceTimersByTimeAsync(0);
  expect(tracker.getState().events).toHaveLength(0);
  vi.advanceTimersToNextFrame();
  expect(tracker.getState().events.map((e) => e.seq)).toEqual([1, 2, 3]);
  expect(changes).toHaveBeenCalledTimes(1);
  tracker.close();
});
