// Test helper: the instance answering the creation dialogs from a table of routes, and the
// views drawn inside the API context and a router whose address the tests read.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { createApiClient } from '../../api/client';
import { ApiProvider } from '../../api/context';
import { installFakeFetch, jsonResponse } from '../../api/fakeFetch';

export const BASE = 'http://instance.test';
const ROOT = '/velnix/api/v1';

export interface SentRequest {
  method: string;
  /** Below the API root, query included. */
  path: string;
  body: Record<string, unknown> | null;
}

/** A value (sent as JSON), a Response (sent as is), or a promise of either. */
export type Answer = (request: SentRequest) => unknown;

/** Routes are keyed "METHOD /path"; the query is ignored when matching. Others answer 404. */
export function standIn(routes: Record<string, Answer>) {
  const requests: SentRequest[] = [];
  installFakeFetch(async (call) => {
    const url = new URL(call.url);
    const body = typeof call.body === 'string' && call.body ? (JSON.parse(call.body) as Record<string, unknown>) : null;
    const request = { method: call.method, path: url.pathname.replace(ROOT, '') + url.search, body };
    requests.push(request);
    const route = routes[`${request.method} ${url.pathname.replace(ROOT, '')}`];
    if (!route) return jsonResponse({ error: 'not_found', message: 'no such endpoint' }, 404);
    const answer = await route(request);
    return answer instanceof Response ? answer : jsonResponse(answer ?? {});
  });
  const client = createApiClient({ baseUrl: BASE, getToken: () => 'token' });
  return { client, requests, sent: (key: string) => requests.filter((r) => `${r.method} ${r.path}`.startsWith(key)) };
}

export function refusal(status: number, message?: string): Response {
  return jsonResponse(message === undefined ? { error: 'invalid' } : { error: 'invalid', message }, status);
}

export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let path = '';
function PathProbe() {
  path = useLocation().pathname;
  return null;
}

/** The address of the last rendered router. */
export function currentPath(): string {
  return path;
}

export function renderWithInstance(client: ReturnType<typeof standIn>['client'], view: ReactNode) {
  return render(
    <ApiProvider client={client} baseUrl={BASE}>
      <MemoryRouter initialEntries={['/']}>
        <Routes>
          <Route path="*" element={view} />
        </Routes>
        <PathProbe />
      </MemoryRouter>
    </ApiProvider>,
  );
}
