// The active agent project of each channel, its tickets and whether its panel is open.
import { create } from 'zustand';
import { createStore, type StateCreator } from 'zustand/vanilla';
import type { Id, ProjectProgress, Ticket } from '../api/types';
import { withoutKey } from './maps';

export interface ProjectSummary {
  id: Id;
  label: string;
  status: string;
  progress: ProjectProgress;
}

export interface ProjectActivityState {
  projects: Record<Id, ProjectSummary>;
  tickets: Record<Id, Ticket[]>;
  expandedChannels: Record<Id, boolean>;
  setActivity: (channelId: Id, project: ProjectSummary, tickets: Ticket[]) => void;
  clearActivity: (channelId: Id) => void;
  /** `clearActivity`, but only while the channel still shows that project. */
  clearActivityOf: (channelId: Id, projectId: Id) => void;
  toggleExpanded: (channelId: Id) => void;
  reset: () => void;
}

const initializer: StateCreator<ProjectActivityState> = (set, get) => ({
  projects: {},
  tickets: {},
  expandedChannels: {},

  setActivity: (channelId, project, tickets) =>
    set((state) => ({
      projects: { ...state.projects, [channelId]: project },
      tickets: { ...state.tickets, [project.id]: tickets },
    })),

  clearActivity: (channelId) =>
    set((state) => {
      const project = state.projects[channelId];
      const projects = withoutKey(state.projects, channelId);
      const expandedChannels = withoutKey(state.expandedChannels, channelId);
      const tickets = project ? withoutKey(state.tickets, project.id) : state.tickets;
      if (projects === state.projects && expandedChannels === state.expandedChannels && tickets === state.tickets) {
        return state;
      }
      return { projects, expandedChannels, tickets };
    }),

  clearActivityOf: (channelId, projectId) => {
    if (get().projects[channelId]?.id === projectId) get().clearActivity(channelId);
  },

  toggleExpanded: (channelId) =>
    set((state) => ({
      expandedChannels: { ...state.expandedChannels, [channelId]: !state.expandedChannels[channelId] },
    })),

  reset: () => set({ projects: {}, tickets: {}, expandedChannels: {} }),
});

export function createProjectActivityStore() {
  return createStore<ProjectActivityState>()(initializer);
}

/** The project activity store of the process. */
export const useProjectActivityStore = create<ProjectActivityState>()(initializer);
