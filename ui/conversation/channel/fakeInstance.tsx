// Test helper: an instance stand-in answering the channel page's requests from a table of
// routes, with the page drawn inside a router and the API context.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { createApiClient } from '../../api/client';
import { ApiProvider } from '../../api/context';
import { installFakeFetch, jsonResponse, type FetchCall } from '../../api/fakeFetch';

export const BASE = 'http://instance.test';
const ROOT = '/velnix/api/v1';

export interface Request {
  method: string;
  /** Path below the API root, query included, e.g. "/channels/c1/messages?limit=50". */
  path: string;
  body: Record<string, unknown> | null;
}

/** Answers a value (sent as JSON), a status number (an error answer) or a promise of either. */
export type RouteAnswer = unknown;
export type Route = (request: Request) => RouteAnswer | Promise<RouteAnswer>;

export class Failure {
  constructor(readonly status: number) {}
}

export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

function toRequest(call: FetchCall): Request {
  const url = new URL(call.url);

  let body: Record<string, unknown> | null = null;
  if (typeof call.body === 'string' && call.body) body = JSON.parse(call.body) as Record<string, unknown>;
  return { method: call.method, path: url.pathname.replace(ROOT, '') + url.search, body };
}

/**
 * Routes are keyed "METHOD /path" (query included when it matters, else the path alone
 * matches any query). An unrouted request answers 404.
 */
export function fakeInstance(routes: Record<string, Route | RouteAnswer>) {
  const requests: Request[] = [];
  installFakeFetch(async (call) => {
    const request = toRequest(call);
    requests.push(request);
    const withQuery = `${request.method} ${request.path}`;
    const bare = `${request.method} ${request.path.split('?')[0]}`;
    const route = Object.hasOwn(routes, withQuery) ? routes[withQuery] : Object.hasOwn(routes, bare) ? routes[bare] : undefined;
    if (route === undefined) return jsonResponse({ error: 'not found' }, 404);
    const answer = await (typeof route === 'function' ? (route as Route)(request) : route);
    if (answer instanceof Failure) return jsonResponse({ error: 'refused' }, answer.status);
    return jsonResponse(answer ?? {});
  });
  const client = createApiClient({ baseUrl: BASE, getToken: () => 'token' });
  return {
    routes,
    requests,
    client,
    /** Requests whose "METHOD path" starts with the given text. */
    sent: (prefix: string) => requests.filter((r) => `${r.method} ${r.path}`.startsWith(prefix)),
  };
}

let lastLocation = '';
function LocationProbe() {
  lastLocation = useLocation().pathname;
  return null;
}

/** The current address of the last rendered router. */
export function currentPath(): string {
  return lastLocation;
}

export function renderAt(
  client: ReturnType<typeof fakeInstance>['client'],
  path: string,
  routes: { path: string; element: ReactNode }[],
  wrap: (children: ReactNode) => ReactNode = (c) => c,
) {
  return render(
    <ApiProvider client={client} baseUrl={BASE}>
      {wrap(
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            {routes.map((r) => (
              <Route key={r.path} path={r.path} element={r.element} />
            ))}
          </Routes>
          <LocationProbe />
        </MemoryRouter>,
      )}
    </ApiProvider>,
  );
}
