import { describe, expect, it } from 'vitest';
import type { Ticket } from '../api/types';
import { createProjectActivityStore, type ProjectSummary } from './projectActivityStore';

const project = (id: string, status = 'active'): ProjectSummary => ({ id, label: id, status, progress: { done: 0, total: 1 } });
const ticket = (id: string): Ticket => ({ id, title: id, status: 'open', assigneeType: 'human' });

describe('project activity store', () => {
  it('stores a channel project and its tickets, leaving other channels as the same objects', () => {
    const store = createProjectActivityStore();
    store.getState().setActivity('c2', project('q1'), [ticket('u1')]);
    const other = store.getState().tickets.q1;
    const otherProject = store.getState().projects.c2;
    store.getState().setActivity('c1', project('p1'), [ticket('t1')]);
    const state = store.getState();
    expect(state.projects.c1).toEqual(project('p1'));
    expect(state.tickets.p1.map((t) => t.id)).toEqual(['t1']);
    expect(state.tickets.q1).toBe(other);
    expect(state.projects.c2).toBe(otherProject);
  });

  it('a new project in the channel takes the old one\'s place, tickets included', () => {
    const store = createProjectActivityStore();
    store.getState().setActivity('c1', project('p1'), [ticket('t1')]);
    store.getState().setActivity('c1', project('p1', 'completed'), [ticket('t1'), ticket('t2')]);
    expect(Object.keys(store.getState().tickets)).toEqual(['p1']);
    store.getState().setActivity('c1', project('p2'), [ticket('t3')]);
    expect(store.getState().tickets).toEqual({ p2: [ticket('t3')] });
  });

  it('clearing drops the project, its tickets and the open panel; clearing nothing changes nothing', () => {
    const store = createProjectActivityStore();
    store.getState().setActivity('c1', project('p1'), [ticket('t1')]);
    store.getState().toggleExpanded('c1');
    store.getState().clearActivity('c1');
    expect(store.getState()).toMatchObject({ projects: {}, tickets: {}, expandedChannels: {} });
    const before = store.getState();
    store.getState().clearActivity('c1');
    expect(store.getState()).toBe(before);
  });

  it('toggles the panel per channel, absent counting as closed', () => {
    const store = createProjectActivityStore();
    store.getState().toggleExpanded('c1');
    expect(store.getState().expandedChannels).toEqual({ c1: true });
    store.getState().toggleExpanded('c1');
    store.getState().toggleExpanded('c2');
    expect(store.getState().expandedChannels).toEqual({ c1: false, c2: true });
  });

  it('clears a channel only while it still shows the given project', () => {
    const store = createProjectActivityStore();
    store.getState().setActivity('c1', project('p2'), []);
    store.getState().clearActivityOf('c1', 'p1');
    expect(store.getState().projects.c1?.id).toBe('p2');
    store.getState().clearActivityOf('c1', 'p2');
    expect(store.getState().projects.c1).toBeUndefined();
  });
});
