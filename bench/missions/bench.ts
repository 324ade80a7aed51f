// A mission with 20,000 events: the cost of taking in its snapshot, building the narrative
// and the values the run view derives from the event list, and of one more live event.
// Prints figures; asserts nothing. Run with: node --expose-gc bench/missions/run.mjs
import type { MissionStreamDescriptor } from '../../ui/api/types';
import { appendLiveEvent, mergeSnapshot } from '../../ui/missions/eventMerge';
import { pendingInteractions } from '../../ui/missions/interactions';
import { buildMissionNarrative } from '../../ui/missions/mirrors';
import { createMissionNarrativeMemo } from '../../ui/missions/narrativeMemo';
import { latestMetrics, latestTodos } from '../../ui/missions/plan';
import { MissionRunTracker, type MissionRunApi } from '../../ui/missions/runTracker';
import { createDedupState, type MissionEvent } from '../../ui/missions/types';

const EVENT_COUNT = 20_000;
const MIRROR_COUNT = 600;
const base = Date.parse('2026-12-01T08:00:00.000Z');
const iso = (i: number) => new Date(base + i * 1500).toISOString();

/** Run ids are UUIDs, as the instance gives them. */
const runId = (k: number) => `6f1c2a9e-4b7d-4e21-9a3c-5d8e7f60${String(k).padStart(4, '0')}`;

/** A plausible run: reasoning, tool calls with results, sub-agents, messages, questions, plans. */
function missionEvent(i: number): MissionEvent {
  const run = runId(Math.floor(i / 5000));
  const common = { seq: i + 1, run_id: run, at: iso(i) };
  switch (i % 20) {
    case 0:
      return { ...common, type: 'status', status: i % 40 === 0 ? 'running' : 'needs_input' };
    case 1:
    case 2:
      return { ...common, type: 'thinking', message: `Je regarde le fichier ${i} pour comprendre la cause du problème signalé.` };
    case 3:
    case 5:
    case 7:
      return { ...common, type: 'tool', name: 'Read', title: `Lire src/module${i}.ts`, input: JSON.stringify({ path: `src/module${i}.ts`, limit: 200 }), tool_use_id: `tu-${i}` };
    case 4:
    case 6:
    case 8:
      return { ...common, type: 'tool_result', tool_use_id: `tu-${i - 1}`, is_error: i % 60 === 4, summary: `${i % 300} lignes lues` };
    case 9:
      return { ...common, type: 'subagent', tool_use_id: `sa-${i}`, subagent_type: 'explore', description: 'Cartographier le module', prompt: 'Liste les fonctions exportées' };
    case 10:
      return { ...common, type: 'tool', name: 'Grep', input: '{"pattern":"export"}', tool_use_id: `tu-${i}`, parent_tool_use_id: `sa-${i - 1}` };
    case 11:
      return {
        ...common,
        type: 'message',
        role: 'assistant',
        message: `Point d’étape ${i} : la correction est prête.\n<reponse>Bonjour,\nle correctif ${i} est en ligne.</reponse>\n<copie>support@velnix.test; ops@velnix.test</copie>`,
      };
    case 12:
      return { ...common, type: 'message', role: 'user', by: i % 3 ? 'Léa Martin' : '1b4e28ba-2fa1-11d2-883f-0016d3cca427', message: `[De : Léa Martin] D’accord pour ${i}, continue.` };
    case 13:
      return { ...common, type: 'email', message: `Bonjour,\nle correctif ${i - 2} est en ligne.`, to: 'client@velnix.test', cc: ['support@velnix.test'] };
    case 14:
      return { ...common, type: 'interaction', interaction: { id: `q-${i}`, kind: i % 28 === 14 ? 'choice' : 'confirm', prompt: `Valider l’étape ${i} ?`, options: [{ value: 'a', label: 'A' }, { value: 'b', label: 'B' }] } };
    case 15:
      // Most questions are answered; one in five stays open.
      return i % 100 === 15 ? { ...common, type: 'log', text: 'attente' } : { ...common, type: 'interaction_resolved', id: `q-${i - 1}` };
    case 16:
      return { ...common, type: 'metrics', duration_ms: i * 1500, active_ms: i * 900, num_turns: i / 20, input_tokens: i * 310, output_tokens: i * 45, cache_read_tokens: i * 800, cache_creation_tokens: i * 12 };
    case 17:
      return { ...common, type: 'todos', todos: Array.from({ length: 8 }, (_, k) => ({ content: `Étape ${k}`, activeForm: `Étape ${k} en cours`, status: k < (i % 8) ? 'completed' : k === i % 8 ? 'in_progress' : 'pending' })) };
    case 18:
      // Unsequenced events, as older agents send them.
      return { type: 'log', run_id: run, text: `journal ${i % 50}` };
    default:
      return { ...common, type: 'result', message: `Résultat intermédiaire ${i}` };
  }
}

function mirrorEvent(i: number): MissionEvent {
  const assistant = i % 2 === 0;
  return {
    type: 'message',
    seq: `mirror-${i}`,
    message: assistant ? `Résultat intermédiaire ${i * 20 + 19}` : `D’accord pour ${i * 20 + 12}, continue.`,
    role: assistant ? 'assistant' : 'user',
    at: iso(i * 20),
    ...(assistant ? {} : { by: 'Léa Martin' }),
  };
}

const events = Array.from({ length: EVENT_COUNT }, (_, i) => missionEvent(i));
const mirrors = Array.from({ length: MIRROR_COUNT }, (_, i) => mirrorEvent(i));
const CURRENT_RUN = runId(Math.floor((EVENT_COUNT - 1) / 5000));

/** Median and worst of `runs` timed calls, after `warmup` untimed ones. */
function time(label: string, work: () => unknown, runs = 25, warmup = 5): number {
  for (let i = 0; i < warmup; i++) work();
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    work();
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  console.log(`${label.padEnd(62)} median ${median.toFixed(2).padStart(8)} ms   worst ${samples[samples.length - 1].toFixed(2).padStart(8)} ms`);
  return median;
}

function derive(list: readonly MissionEvent[]) {
  return {
    narrative: buildMissionNarrative(list, mirrors),
    pending: pendingInteractions(list, CURRENT_RUN, new Set()),
    todos: latestTodos(list),
    metrics: latestMetrics(list),
  };
}

function heapMiB(): number {
  (globalThis as { gc?: () => void }).gc?.();
  return process.memoryUsage().heapUsed / 1024 / 1024;
}

export async function main(): Promise<void> {
  console.log(`mission: ${EVENT_COUNT} events (${events.filter((e) => e.seq === undefined).length} unsequenced), ${MIRROR_COUNT} mirror events\n`);

  let merged: readonly MissionEvent[] = [];
  time('take in the snapshot (mergeSnapshot, fresh state)', () => {
    merged = mergeSnapshot([], events, CURRENT_RUN, createDedupState());
  }, 15);
  const state = createDedupState();
  merged = mergeSnapshot([], events, CURRENT_RUN, state);
  time('the same snapshot again (re-fetch, nothing new)', () => mergeSnapshot(merged, events, CURRENT_RUN, state), 15);

  time('narrative (buildMissionNarrative with mirrors)', () => buildMissionNarrative(merged, mirrors));
  time('pending interactions', () => pendingInteractions(merged, CURRENT_RUN, new Set()));
  time('plan + metrics (latest todos and metrics)', () => [latestTodos(merged), latestMetrics(merged)]);
  time('narrative and all derived values', () => derive(merged));
  const shown = derive(merged);
  console.log(`  → ${shown.narrative.length} narrative entries, ${shown.pending.length} open questions, ${shown.todos.length} plan steps`);

  let seq = EVENT_COUNT + 1;
  time('one more live event: appendLiveEvent only', () => {
    appendLiveEvent(merged, { type: 'thinking', seq: seq++, message: 'encore' }, CURRENT_RUN, state);
  }, 200, 20);
  time('one more live message: append + full narrative + derived values', () => {
    derive(appendLiveEvent(merged, { type: 'message', seq: seq++, message: 'Nouveau message' }, CURRENT_RUN, state));
  }, 25);

  // Through the tracker the view uses: the state update (plan and open questions derived
  // there) plus the narrative the view builds from the new list.
  const liveHandlers: ((payload: unknown) => void)[] = [];
  const snapshotText = JSON.stringify({ run_id: CURRENT_RUN, status: 'running', events, ws_url: 'wss://bench/cable', signed_stream_name: 'bench' });
  const api: MissionRunApi = {
    show: async () => ({ run_id: CURRENT_RUN, corvane_status: 'running' }),
    // Parsed from its text at each call, as the client does: the events held are the tracker's own.
    stream: async () => JSON.parse(snapshotText) as MissionStreamDescriptor,
    respondInteraction: async () => ({ run_id: CURRENT_RUN, status: 'running', resumed: false }),
    wake: async () => ({ woken: true, run_id: CURRENT_RUN, status: 'running' }),
    cancel: async () => undefined,
  };
  const tracker = new MissionRunTracker({
    api,
    openStream: (_url, _name, onEvent) => {
      liveHandlers.push(onEvent);
      return { disconnect: () => {} };
    },
    // Each event taken in at once, as when every event gets a frame of its own: the cost of one.
    scheduleLiveIntake: (task) => {
      task();
      return () => {};
    },
  });
  const before = heapMiB();
  const loadStart = performance.now();
  tracker.follow('bench-mission');
  await new Promise((resolve) => setTimeout(resolve, 0));
  const loaded = performance.now() - loadStart;
  console.log(`\n${'tracker: first snapshot taken in (merge + derived state)'.padEnd(62)} ${loaded.toFixed(2).padStart(8)} ms`);
  const memo = createMissionNarrativeMemo();
  memo(tracker.getState().events, mirrors);
  const live = (event: MissionEvent) => {
    liveHandlers[liveHandlers.length - 1](event);
    memo(tracker.getState().events, mirrors);
  };
  time('tracker: one live tool call + state + narrative memo', () => {
    live({ type: 'tool', seq: seq++, name: 'Bash', input: '{"command":"ls"}', tool_use_id: `tu-live-${seq}` });
  }, 200, 20);
  time('tracker: one live agent message + state + narrative memo', () => {
    live({ type: 'message', seq: seq++, message: `Étape ${seq} faite.` });
  }, 25);
  // A live mix as a running agent sends it: one event in four makes a narrative entry.
  const mix = (i: number): MissionEvent =>
    i % 4 === 0
      ? { type: 'message', seq: seq++, message: `Étape ${i}` }
      : { type: i % 4 === 1 ? 'thinking' : 'tool_result', seq: seq++, text: 'x', tool_use_id: `t${i}` };
  let burst = 0;
  const burstMs = time('tracker: 50 live events (one second at 50/s), narrative each', () => {
    for (let i = 0; i < 50; i++) live(mix(burst++));
  }, 10, 2);
  console.log(`  → ${(burstMs / 10).toFixed(1)} % of the interface thread at 50 events/s`);
  const narrative = memo(tracker.getState().events, mirrors);
  const after = heapMiB();
  console.log(`${'heap held by the tracker (its events too) and one narrative'.padEnd(62)} ${(after - before).toFixed(1).padStart(8)} MiB (${tracker.getState().events.length} events, ${narrative.length} entries)`);
  tracker.close();
}
