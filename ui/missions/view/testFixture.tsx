// A mission view on a fake instance, with a live connection the test drives.
import { act, render } from '@testing-library/react';
import { ApiProvider } from '../../api/context';
import { BASE, fakeInstance, type Route, type RouteAnswer } from '../../conversation/channel/fakeInstance';
import type { TransportState } from '../../realtime/transport';
import type { MissionEvent } from '../types';
import type { OpenLiveStream } from '../runTracker';
import { MissionRunView, type MissionRunViewProps } from './MissionRunView';

export const AGENT = { id: 'a1', name: 'Atlas', actorType: 'bot' };
export const ME = { id: 'u1', name: 'Alice' };

export interface Live {
  name: string;
  send: (event: MissionEvent) => Promise<void>;
  state: (state: TransportState) => void;
  closed: boolean;
}

export function streamOf(status: string | null, events: MissionEvent[], runId = 'run-1') {
  return { run_id: runId, status, events, ws_url: 'wss://instance.test/cable', signed_stream_name: `signed-${runId}` };
}

export async function openMission(
  routes: Record<string, Route | RouteAnswer>,
  props: Partial<MissionRunViewProps> = {},
) {
  const instance = fakeInstance({ 'GET /missions/x1/deliverables': { files: [] }, ...routes });
  const lives: Live[] = [];
  const openStream: OpenLiveStream = (_url, name, onEvent, onState) => {
    const live: Live = {
      name,
      // Live events are taken in at the next frame.
      send: (event) =>
        act(async () => {
          onEvent(event);
          await new Promise((drawn) => requestAnimationFrame(drawn));
        }),
      state: (state) => act(() => onState(state)),
      closed: false,
    };
    lives.push(live);
    return { disconnect: () => void (live.closed = true) };
  };
  const all: MissionRunViewProps = {
    missionId: 'x1',
    agentName: 'Atlas',
    agent: AGENT,
    currentUser: ME,
    mirrorEvents: [],
    channelId: 'c1',
    systemPrompts: [],
    onInteract: async () => true,
    openStream,
    ...props,
  };
  const view = render(
    <ApiProvider client={instance.client} baseUrl={BASE}>
      <MissionRunView {...all} />
    </ApiProvider>,
  );
  await act(async () => {});
  return { ...instance, view, lives, live: () => lives.filter((l) => !l.closed).at(-1) };
}
