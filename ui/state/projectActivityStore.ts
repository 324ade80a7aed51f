// The active agent project of each channel, its tickets and whether its panel is open.
import { create } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { Id, ProjectProgress, Ticket } from '../api/types';
import { batchable, type Batchable } from './batch';
import { dropKey, putKey } from './maps';

export interface ProjectSummary {
  id: Id;
  label: string;
  status: string;
  progress: ProjectProgress;
}

export interface ProjectActivityState extends Batchable {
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

const initializer = batchable<ProjectActivityState>((set, get, tools) => ({
  projects: {},
  tickets: {},
  expandedChannels: {},

  setActivity: (channelId, project, tickets) =>
    set((state) => {
      // A new project in the channel (a revised plan, the next project) takes the place of
      // the old one: its tickets would otherwise stay behind with nothing pointing at them.
      const previous = state.projects[channelId];
      const kept = previous && previous.id !== project.id ? dropKey(tools, state.tickets, previous.id) : state.tickets;
      return {
        projects: putKey(tools, state.projects, channelId, project),
        tickets: putKey(tools, kept, project.id, tickets),
      };
    }),

  clearActivity: (channelId) =>
    set((state) => {
      const project = state.projects[channelId];
      const projects = dropKey(tools, state.projects, channelId);
      const expandedChannels = dropKey(tools, state.expandedChannels, channelId);
      const tickets = project ? dropKey(tools, state.tickets, project.id) : state.tickets;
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
      expandedChannels: putKey(tools, state.expandedChannels, channelId, !state.expandedChannels[channelId]),
    })),

  reset: () => set({ projects: {}, tickets: {}, expandedChannels: {} }),
}));

export function createProjectActivityStore() {
  return createStore<ProjectActivityState>()(initializer);
}

/** The project activity store of the process. */
export const useProjectActivityStore = create<ProjectActivityState>()(initializer);
