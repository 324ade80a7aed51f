// Registry through which the per-session services (real-time transport, presence, desktop
// integration, channel loader, …) plug into the signed-in shell without editing it.
//
// Lifetime: the shell starts every registered service when a session begins, in ascending
// `phase`, and when the session ends it calls each handle's `stop` in the same ascending
// order, then each handle's `finalize` (also ascending). A transport therefore stops its
// pending connection wait and token watch in `stop` and disconnects in `finalize`, after
// everything that used it has stopped.
//
// Per-user data: `registerSignOutReset` hooks run at every sign-out and whenever a
// session ends, so that the next account never sees the previous one's data.
import type { ComponentType, ReactNode } from 'react';
import type { ApiClient } from '../api/client';
import type { AuthStore } from '../api/authStore';
import type { CurrentUser } from './currentUser';

/** Start order of the session services. */
export const SESSION_PHASES = {
  transport: 40,
  presence: 50,
  desktop: 60,
  loader: 70,
} as const;

export interface SessionContext {
  /** Normalised instance URL. */
  baseUrl: string;
  /** The session's request layer. */
  client: ApiClient;
  authStore: AuthStore;
  /** The current user as handed to the frame (its `id` is empty until the profile arrives). */
  getCurrentUser: () => CurrentUser;
  /** Renews the access token when it is about to expire; one refresh at a time. */
  proactiveRefresh: () => Promise<boolean>;
  /** The value another service answered at start (started in an earlier phase). */
  serviceValue: <T>(name: string) => T | undefined;
}

export interface SessionServiceHandle {
  /** Made available to later services and to views (`useSessionService`). */
  value?: unknown;
  stop?: () => void;
  finalize?: () => void;
}

export interface SessionService {
  name: string;
  phase: number;
  start: (session: SessionContext) => SessionServiceHandle | void;
}

/** Props of the view that fills the signed-in window. */
export interface FrameProps {
  currentUser: CurrentUser;
  onSignOut: () => void;
  version: string;
}

export interface SessionView {
  name: string;
  /** Drawing order inside the shell. */
  order: number;
  Component: ComponentType;
}

/** Wraps the session's views, e.g. with a context provider; outermost first by `order`. */
export interface SessionProvider {
  name: string;
  order: number;
  Component: ComponentType<{ children: ReactNode }>;
}

const services = new Map<string, SessionService>();
const views = new Map<string, SessionView>();
const providers = new Map<string, SessionProvider>();
const signOutResets = new Set<() => void>();
let frame: ComponentType<FrameProps> | null = null;

function byPhase(a: SessionService, b: SessionService) {
  return a.phase - b.phase;
}

/** Registers (or replaces, by name) a service; answers its removal. */
export function registerSessionService(service: SessionService): () => void {
  services.set(service.name, service);
  return () => {
    if (services.get(service.name) === service) services.delete(service.name);
  };
}

export function sessionServices(): SessionService[] {
  return [...services.values()].sort(byPhase);
}

export function registerSessionView(view: SessionView): () => void {
  views.set(view.name, view);
  return () => {
    if (views.get(view.name) === view) views.delete(view.name);
  };
}

export function sessionViews(): SessionView[] {
  return [...views.values()].sort((a, b) => a.order - b.order);
}

export function registerSessionProvider(provider: SessionProvider): () => void {
  providers.set(provider.name, provider);
  return () => {
    if (providers.get(provider.name) === provider) providers.delete(provider.name);
  };
}

export function sessionProviders(): SessionProvider[] {
  return [...providers.values()].sort((a, b) => a.order - b.order);
}

/** Installs the application frame drawn by the shell (a placeholder until then). */
export function registerSessionFrame(component: ComponentType<FrameProps> | null): void {
  frame = component;
}

export function sessionFrame(): ComponentType<FrameProps> | null {
  return frame;
}

/** Hook that empties a per-user store at sign-out; answers its removal. */
export function registerSignOutReset(reset: () => void): () => void {
  signOutResets.add(reset);
  return () => signOutResets.delete(reset);
}

export function runSignOutResets(): void {
  for (const reset of [...signOutResets]) {
    try {
      reset();
    } catch (error) {
      console.error('[session] sign-out reset failed:', error);
    }
  }
}

export interface StartedSession {
  values: Map<string, unknown>;
  stop(): void;
}

/** Starts every registered service in phase order; a failing start is logged and skipped. */
export function startSessionServices(session: Omit<SessionContext, 'serviceValue'>): StartedSession {
  const values = new Map<string, unknown>();
  const handles: SessionServiceHandle[] = [];
  const context: SessionContext = { ...session, serviceValue: <T,>(name: string) => values.get(name) as T | undefined };
  for (const service of sessionServices()) {
    try {
      const handle = service.start(context);
      if (!handle) continue;
      handles.push(handle);
      if ('value' in handle) values.set(service.name, handle.value);
    } catch (error) {
      console.error(`[session] service ${service.name} failed to start:`, error);
    }
  }
  let stopped = false;
  return {
    values,
    stop() {
      if (stopped) return;
      stopped = true;
      for (const step of ['stop', 'finalize'] as const) {
        for (const handle of handles) {
          try {
            handle[step]?.();
          } catch (error) {
            console.error(`[session] service ${step} failed:`, error);
          }
        }
      }
    },
  };
}
