import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { createApi, type Api } from './catalog';
import type { ApiClient } from './client';

/** The session's catalog; provided by the signed-in shell. Exported so tests can provide fakes. */
export const ApiContext = createContext<Api | null>(null);

export interface ApiProviderProps {
  client: ApiClient;
  /** Normalised instance URL, used to resolve relative avatar, attachment and document URLs. */
  baseUrl: string;
  children?: ReactNode;
}

export function ApiProvider({ client, baseUrl, children }: ApiProviderProps) {
  const api = useMemo(() => createApi(client, baseUrl), [client, baseUrl]);
  return <ApiContext.Provider value={api}>{children}</ApiContext.Provider>;
}

export function useApi(): Api {
  const api = useContext(ApiContext);
  if (!api) throw new Error('useApi must be used within an ApiProvider');
  return api;
}
