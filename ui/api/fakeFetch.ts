// Test helper: a programmable stand-in for the global fetch that honours abort signals.
import { vi } from 'vitest';

export interface FetchCall {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: BodyInit | null | undefined;
  signal: AbortSignal | null | undefined;
}

export type FetchHandler = (call: FetchCall, index: number) => Response | Promise<Response>;

function abortError(): DOMException {
  return new DOMException('This operation was aborted', 'AbortError');
}

/** Replaces the global fetch; every call is recorded and answered by `handler`. */
export function installFakeFetch(handler: FetchHandler) {
  const calls: FetchCall[] = [];
  const fetchMock = vi.fn((input: RequestInfo | URL, init: RequestInit = {}) => {
    const call: FetchCall = {
      url: String(input),
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string> | undefined) },
      body: init.body,
      signal: init.signal,
    };
    const index = calls.push(call) - 1;
    return new Promise<Response>((resolve, reject) => {
      const signal = init.signal;
      if (signal?.aborted) return reject(abortError());
      signal?.addEventListener('abort', () => reject(abortError()), { once: true });
      Promise.resolve()
        .then(() => handler(call, index))
        .then(resolve, reject);
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return { calls, fetchMock };
}

export function jsonResponse(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
}

export function textResponse(text: string | null, status = 200): Response {
  return new Response(text, { status });
}

/** A promise that never settles unless the request is aborted (the fake rejects then). */
export function never(): Promise<Response> {
  return new Promise<Response>(() => {});
}

/** A 200 answer whose body starts and then stalls until the request's signal fires. */
export function stallingBodyResponse(signal: AbortSignal | null | undefined): Response {
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(new TextEncoder().encode('{"partial":'));
      signal?.addEventListener('abort', () => controller.error(abortError()), { once: true });
    },
  });
  return new Response(stream, { status: 200 });
}
