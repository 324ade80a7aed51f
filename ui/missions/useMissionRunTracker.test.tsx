import { StrictMode, type ReactNode } from 'react';
import { act, renderHook } from '@testing-library/react';
import { ApiContext } from '../api/context';
import type { Api } from '../api/catalog';
import type { OpenLiveStream } from './runTracker';
import { useMissionRunTracker } from './useMissionRunTracker';

it('follows the shown mission live, renews it on a switch and lets go on unmount', async () => {
  const stream = vi.fn(async (missionId: string) => ({
    run_id: `run-${missionId}`,
    status: 'running',
    events: [{ type: 'log', seq: 1, text: missionId }],
    ws_url: 'wss://velnix.test/cable',
    signed_stream_name: `signed-${missionId}`,
  }));
  const api = { missions: { stream, show: vi.fn(), respondInteraction: vi.fn(), wake: vi.fn(), cancel: vi.fn() } } as unknown as Api;
  const lives: { name: string; onEvent: (p: unknown) => void; closed: boolean }[] = [];
  const openStream: OpenLiveStream = (_url, name, onEvent) => {
    const live = { name, onEvent, closed: false };
    lives.push(live);
    return { disconnect: () => void (live.closed = true) };
  };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <StrictMode>
      <ApiContext.Provider value={api}>{children}</ApiContext.Provider>
    </StrictMode>
  );
  const { result, rerender, unmount } = renderHook(({ id }) => useMissionRunTracker(id, openStream), {
    wrapper,
    initialProps: { id: 'm1' },
  });
  await act(async () => {});
  expect(result.current.state).toMatchObject({ missionId: 'm1', runId: 'run-m1', loading: false });
  const open = () => lives.filter((l) => !l.closed);
  expect(open().map((l) => l.name)).toEqual(['signed-m1']);

  await act(async () => {
    open()[0].onEvent({ type: 'todos', seq: 2, todos: [{ content: 'Lire', status: 'in_progress' }] });
    await new Promise((drawn) => requestAnimationFrame(drawn));
  });
  expect(result.current.state.todos).toEqual([{ content: 'Lire', status: 'in_progress' }]);

  rerender({ id: 'm2' });
  await act(async () => {});
  expect(result.current.state).toMatchObject({ missionId: 'm2', runId: 'run-m2' });
  expect(result.current.state.events.map((e) => e.text)).toEqual(['m2']);
  expect(open().map((l) => l.name)).toEqual(['signed-m2']);

  unmount();
  expect(open()).toEqual([]);
});
