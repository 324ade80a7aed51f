import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useAuthStore } from '../api/authStore';
import { createApiClient, type ApiClient } from '../api/client';
import { ApiProvider } from '../api/context';
import type { UserProfile } from '../api/types';
import { app } from '../bridge';
import { currentUserFrom, type CurrentUser } from './currentUser';
import { normalizeInstanceUrl } from './normalize';
import { PlaceholderFrame } from './PlaceholderFrame';
import { proactiveRefresh, refreshThroughStoredClient, signOut } from './session';
import {
  runSignOutResets,
  sessionFrame,
  sessionProviders,
  sessionViews,
  startSessionServices,
  type SessionContext,
} from './sessionServices';
import { markDrawn, markReached } from './startupMarks';

export interface SignedInShellProps {
  user: UserProfile | null;
  instanceUrl: string;
  onSignOut: () => void;
}

interface ShellSession {
  context: Omit<SessionContext, 'serviceValue'>;
  values: Map<string, unknown>;
}

const SessionReactContext = createContext<ShellSession | null>(null);

/** The running session (request layer, base URL, proactive refresh) for views below the shell. */
export function useSession(): Omit<SessionContext, 'serviceValue'> {
  const session = useContext(SessionReactContext);
  if (!session) throw new Error('useSession must be used within the signed-in shell');
  return session.context;
}

/** The value a session service answered at start (e.g. the real-time transport). */
export function useSessionService<T>(name: string): T | undefined {
  return useContext(SessionReactContext)?.values.get(name) as T | undefined;
}

function buildClient(baseUrl: string, instanceUrl: () => string): ApiClient {
  return createApiClient({
    baseUrl,
    getToken: () => useAuthStore.getState().accessToken,
    refresh: () => refreshThroughStoredClient(useAuthStore, instanceUrl()),
    onUnauthorized: () => void signOut(useAuthStore),
  });
}

/** Lives exactly as long as the session: builds and tears down the per-session services. */
export function SignedInShell({ user, instanceUrl, onSignOut }: SignedInShellProps) {
  const baseUrl = normalizeInstanceUrl(instanceUrl);
  const latestInstanceUrl = useRef(instanceUrl);
  const currentUser = useMemo(() => currentUserFrom(user), [user]);
  const latestUser = useRef<CurrentUser>(currentUser);
  const [version, setVersion] = useState('');
  const [session, setSession] = useState<ShellSession | null>(null);

  useEffect(() => {
    latestInstanceUrl.current = instanceUrl;
    latestUser.current = currentUser;
  });

  useEffect(() => {
    let live = true;
    app
      .version()
      .then((text) => live && setVersion(typeof text === 'string' ? text : ''))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  // Rebuilt only when the base URL changes; the services follow the request layer.
  const client = useMemo(() => buildClient(baseUrl, () => latestInstanceUrl.current), [baseUrl]);

  useEffect(() => {
    const context: ShellSession['context'] = {
      baseUrl,
      client,
      authStore: useAuthStore,
      getCurrentUser: () => latestUser.current,
      proactiveRefresh: () => proactiveRefresh(useAuthStore, () => client.refreshTokens()),
    };
    const started = startSessionServices(context);
    markReached('services-started');
    setSession({ context, values: started.values });
    return () => {
      started.stop();
      // Whatever ended the session, the next account must not see this one's data.
      if (!useAuthStore.getState().isAuthenticated()) runSignOutResets();
    };
  }, [baseUrl, client]);

  useEffect(() => {
    if (!session) return;
    markReached('frame-committed');
    markDrawn('shell');
  }, [session]);

  if (!session || session.context.client !== client) return <ApiProvider client={client} baseUrl={baseUrl} />;

  const Frame = sessionFrame() ?? PlaceholderFrame;
  let content: ReactNode = (
    <>
      {sessionViews().map(({ name, Component }) => (
        <Component key={name} />
      ))}
      <Frame currentUser={currentUser} onSignOut={onSignOut} version={version} />
    </>
  );
  for (const { name, Component } of [...sessionProviders()].reverse()) {
    content = <Component key={name}>{content}</Component>;
  }

  return (
    <ApiProvider client={client} baseUrl={baseUrl}>
      <SessionReactContext.Provider value={session}>{content}</SessionReactContext.Provider>
    </ApiProvider>
  );
}
