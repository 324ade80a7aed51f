import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApiClient, type ApiClientConfig } from './client';
import { ApiError } from './errors';
import { installFakeFetch, jsonResponse, never, stallingBodyResponse, textResponse, type FetchCall } from './fakeFetch';
import { installFakeXhr } from './fakeXhr';

const BASE = 'https://velnix.example.org';
const TOKEN = 'access-token-secret';

function makeClient(overrides: Partial<ApiClientConfig> = {}) {
  return createApiClient({ baseUrl: BASE, getToken: () => TOKEN, ...overrides });
}

function bearer(call: FetchCall): string | undefined {
  return call.headers.Authorization;
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('request headers, URL and body', () => {
  it('sends JSON with the bearer token to base URL + path', async () => {
    const { calls } = installFakeFetch(() => jsonResponse({ ok: 1 }));
    const result = await makeClient().post('/velnix/api/v1/channels', { name: 'général' });
    expect(result).toEqual({ ok: 1 });
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe(`${BASE}/velnix/api/v1/channels`);
    expect(calls[0].method).toBe('POST');
    expect(calls[0].headers).toEqual({
      Accept: 'application/json',
      'Content-Type': 'application/json',
      Authorization: `Bearer ${TOKEN}`,
    });
    expect(calls[0].body).toBe('{"name":"général"}');
  });

  it.each([
    ['nothing', null],
    ['undefined', undefined],
    ['an empty text', ''],
  ])('omits Authorization when the token source answers %s', async (_label, token) => {
    const { calls } = installFakeFetch(() => jsonResponse([]));
    await makeClient({ getToken: async () => token }).get('/x');
    expect(calls[0].headers).not.toHaveProperty('Authorization');
  });

  it('adds X-CSRF-Token only when the source answers a non-empty text', async () => {
    const { calls } = installFakeFetch(() => jsonResponse({}));
    await makeClient({ getCsrfToken: () => 'csrf-1' }).get('/a');
    await makeClient({ getCsrfToken: () => '' }).get('/b');
    expect(calls[0].headers['X-CSRF-Token']).toBe('csrf-1');
    expect(calls[1].headers).not.toHaveProperty('X-CSRF-Token');
  });

  it('sends GET and DELETE without a body, and POST without body when none is given', async () => {
    const { calls } = installFakeFetch(() => textResponse(''));
    const client = makeClient();
    await client.get('/g');
    await client.delete('/d');
    await client.post('/p');
    expect(calls.map((c) => [c.method, c.body])).toEqual([
      ['GET', undefined],
      ['DELETE', undefined],
      ['POST', undefined],
    ]);
  });
});

describe('answers', () => {
  it('answers nothing for a 204 DELETE with an empty body', async () => {
    installFakeFetch(() => new Response(null, { status: 204 }));
    await expect(makeClient().delete('/velnix/api/v1/channels/c1')).resolves.toBeUndefined();
  });

  it('fails with ApiError carrying status and page text for a 500 HTML answer, without parsing it', async () => {
    const page = '<!DOCTYPE html><html><body>Internal Server Error</body></html>';
    installFakeFetch(() => textResponse(page, 500));
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const error = await makeClient().get('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', status: 500, body: page, message: `API Error 500: ${page}` });
    expect(log).not.toHaveBeenCalled();
  });

  it.each([400, 403, 404, 422, 503])('fails with ApiError %i and the body text', async (status) => {
    installFakeFetch(() => textResponse('{"error":"nope"}', status));
    await expect(makeClient().get('/x')).rejects.toMatchObject({ status, body: '{"error":"nope"}' });
  });

  it('passes a network failure on unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    installFakeFetch(() => Promise.reject(failure));
    await expect(makeClient().get('/x')).rejects.toBe(failure);
  });

  it('logs a diagnostic line and fails with a SyntaxError for a 2xx answer that is not JSON', async () => {
    const text = 'x'.repeat(150) + 'y'.repeat(150);
    installFakeFetch(() => textResponse(text, 200));
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const error = await makeClient().get('/velnix/api/v1/me').catch((e: unknown) => e);
    const url = `${BASE}/velnix/api/v1/me`;
    expect(error).toBeInstanceOf(SyntaxError);
    expect((error as Error).message).toBe(`Invalid JSON from GET ${url}: ${text.slice(0, 100)}`);
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0]).toEqual([`[API] JSON parse failed for GET ${url} (status 200):`, text.slice(0, 200)]);
    expect(JSON.stringify(log.mock.calls)).not.toContain(TOKEN);
  });
});

describe('refresh on 401', () => {
  it('shares one refresh between concurrent 401s and retries each once with the new token', async () => {
    let token = 'old';
    let releaseRefresh!: (value: boolean) => void;
    const refresh = vi.fn(
      () =>
        new Promise<boolean>((resolve) => {
          releaseRefresh = (value) => {
            token = 'new';
            resolve(value);
          };
        }),
    );
    const onUnauthorized = vi.fn();
    const { calls } = installFakeFetch((call) =>
      bearer(call) === 'Bearer new' ? jsonResponse({ path: call.url }) : textResponse('expired', 401),
    );
    const client = makeClient({ getToken: () => token, refresh, onUnauthorized });

    const first = client.get('/a');
    const second = client.get('/b');
    await vi.waitFor(() => expect(refresh).toHaveBeenCalledTimes(1));
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    releaseRefresh(true);

    await expect(first).resolves.toEqual({ path: `${BASE}/a` });
    await expect(second).resolves.toEqual({ path: `${BASE}/b` });
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(calls.map((c) => [c.url, bearer(c)])).toEqual([
      [`${BASE}/a`, 'Bearer old'],
      [`${BASE}/b`, 'Bearer old'],
      [`${BASE}/a`, 'Bearer new'],
      [`${BASE}/b`, 'Bearer new'],
    ]);
    expect(onUnauthorized).not.toHaveBeenCalled();
  });

  it('does not retry a second time when the retry is answered 401 again', async () => {
    const refresh = vi.fn(async () => true);
    const onUnauthorized = vi.fn();
    const { calls } = installFakeFetch(() => textResponse('nope', 401));
    const error = await makeClient({ refresh, onUnauthorized }).get('/x').catch((e: unknown) => e);
    expect(error).toMatchObject({ name: 'ApiError', status: 401, body: 'Unauthorized' });
    expect(calls).toHaveLength(2);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
  });

  it('retries form uploads after a refresh as well', async () => {
    const refresh = vi.fn(async () => true);
    const { calls } = installFakeFetch((_call, index) => (index === 0 ? textResponse('', 401) : jsonResponse({ id: 'u1' })));
    const form = new FormData();
    form.append('file', new Blob(['abc']), 'a.txt');
    await expect(makeClient({ refresh }).postForm('/velnix/api/v1/uploads', form)).resolves.toEqual({ id: 'u1' });
    expect(calls).toHaveLength(2);
    expect(calls[1].body).toBe(form);
  });

  class HttpFailure extends Error {
    constructor(readonly status: number) {
      super(`token endpoint ${status}`);
    }
  }

  it.each([
    { label: 'refresh answers false', refresh: async () => false, signsOut: true, error: null },
    {
      label: 'refresh fails with a 400 answer',
      refresh: async () => Promise.reject(new HttpFailure(400)),
      signsOut: true,
      error: null,
    },
    {
      label: 'refresh fails with a network error',
      refresh: async () => Promise.reject(new TypeError('Failed to fetch')),
      signsOut: false,
      error: 'Failed to fetch',
    },
    {
      label: 'refresh fails with a 500 answer',
      refresh: async () => Promise.reject(new HttpFailure(500)),
      signsOut: false,
      error: 'token endpoint 500',
    },
    {
      label: 'refresh times out',
      refresh: async () => Promise.reject(new DOMException('aborted', 'AbortError')),
      signsOut: false,
      error: 'aborted',
    },
  ])('when the $label', async ({ refresh, signsOut, error }) => {
    const onUnauthorized = vi.fn();
    const { calls } = installFakeFetch(() => textResponse('', 401));
    const outcome = await makeClient({ refresh, onUnauthorized }).get('/x').catch((e: unknown) => e);
    expect(calls).toHaveLength(1);
    if (signsOut) {
      expect(outcome).toMatchObject({ name: 'ApiError', status: 401, body: 'Unauthorized' });
      expect(onUnauthorized).toHaveBeenCalledTimes(1);
    } else {
      expect(outcome).not.toBeInstanceOf(ApiError);
      expect((outcome as Error).message).toBe(error);
      expect(onUnauthorized).not.toHaveBeenCalled();
    }
  });

  it('calls the unauthorized handler at once when no refresh operation is configured', async () => {
    const onUnauthorized = vi.fn();
    const { calls } = installFakeFetch(() => textResponse('', 401));
    await expect(makeClient({ onUnauthorized }).get('/x')).rejects.toMatchObject({ status: 401, body: 'Unauthorized' });
    expect(calls).toHaveLength(1);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
  });

  it('fails with ApiError 401 without a handler when neither refresh nor handler exist', async () => {
    installFakeFetch(() => textResponse('', 401));
    await expect(makeClient().get('/x')).rejects.toMatchObject({ status: 401, body: 'Unauthorized' });
  });

  it('starts a new refresh for a 401 that arrives after the previous refresh settled, even a failed one', async () => {
    const refresh = vi
      .fn<() => Promise<boolean>>()
      .mockRejectedValueOnce(new TypeError('Failed to fetch'))
      .mockResolvedValueOnce(true);
    installFakeFetch((_call, index) => (index === 2 ? jsonResponse({ n: 2 }) : textResponse('', 401)));
    const client = makeClient({ refresh });
    await expect(client.get('/x')).rejects.toThrow('Failed to fetch');
    await expect(client.get('/x')).resolves.toEqual({ n: 2 });
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it('lets an outside refresh join the one that a 401 started', async () => {
    let release!: (value: boolean) => void;
    const refresh = vi.fn(() => new Promise<boolean>((resolve) => (release = resolve)));
    installFakeFetch((_call, index) => (index === 0 ? textResponse('', 401) : jsonResponse({ ok: true })));
    const client = makeClient({ refresh });
    const request = client.get('/x');
    await vi.waitFor(() => expect(refresh).toHaveBeenCalledTimes(1));
    const proactive = client.refreshTokens();
    release(true);
    await expect(proactive).resolves.toBe(true);
    await expect(request).resolves.toEqual({ ok: true });
    expect(refresh).toHaveBeenCalledTimes(1);
    // Settled: the next call starts a fresh refresh.
    const next = client.refreshTokens();
    release(false);
    await expect(next).resolves.toBe(false);
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it('answers false from refreshTokens when no refresh operation is configured', async () => {
    await expect(makeClient().refreshTokens()).resolves.toBe(false);
  });
});

describe('time-outs and abort', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('aborts a JSON request with no answer after 30,000 ms, not before', async () => {
    installFakeFetch(() => never());
    const outcome = makeClient()
      .get('/slow')
      .then(
        () => 'resolved',
        (e: Error) => e.name,
      );
    await vi.advanceTimersByTimeAsync(29_999);
    let settled = false;
    void outcome.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toBe('AbortError');
  });

  it('aborts a JSON request whose body stalls after the head arrived', async () => {
    installFakeFetch((call) => stallingBodyResponse(call.signal));
    const outcome = makeClient().get('/stall').catch((e: Error) => e.name);
    await vi.advanceTimersByTimeAsync(30_000);
    await expect(outcome).resolves.toBe('AbortError');
  });

  it('completes a form upload answered after 60 s (beyond the JSON bound)', async () => {
    installFakeFetch(
      () => new Promise<Response>((resolve) => setTimeout(() => resolve(jsonResponse({ id: 'up-1' })), 60_000)),
    );
    const upload = makeClient().postForm('/velnix/api/v1/uploads', new FormData());
    await vi.advanceTimersByTimeAsync(60_000);
    await expect(upload).resolves.toEqual({ id: 'up-1' });
  });

  it('aborts a form upload with no answer after 120,000 ms', async () => {
    installFakeFetch(() => never());
    const outcome = makeClient().patchForm('/velnix/api/v1/me', new FormData()).catch((e: Error) => e.name);
    await vi.advanceTimersByTimeAsync(119_999);
    let settled = false;
    void outcome.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toBe('AbortError');
  });

  it('honours configured time-outs', async () => {
    installFakeFetch(() => never());
    const outcome = makeClient({ jsonTimeoutMs: 500 }).get('/x').catch((e: Error) => e.name);
    await vi.advanceTimersByTimeAsync(500);
    await expect(outcome).resolves.toBe('AbortError');
  });

  it('passes a caller abort through as the AbortError and stops the timer', async () => {
    installFakeFetch(() => never());
    const controller = new AbortController();
    const outcome = makeClient().get('/x', { signal: controller.signal }).catch((e: Error) => e.name);
    await vi.advanceTimersByTimeAsync(10);
    controller.abort();
    await expect(outcome).resolves.toBe('AbortError');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('stops the timer once the request settled', async () => {
    installFakeFetch(() => jsonResponse({}));
    await makeClient().get('/x');
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('form requests', () => {
  it('sends only Accept and Authorization, with the form as body', async () => {
    const { calls } = installFakeFetch(() => jsonResponse({ id: 'a1' }));
    const form = new FormData();
    form.append('file', new Blob(['x']), 'x.txt');
    await expect(makeClient().postForm('/velnix/api/v1/uploads', form)).resolves.toEqual({ id: 'a1' });
    expect(calls[0].method).toBe('POST');
    expect(calls[0].headers).toEqual({ Accept: 'application/json', Authorization: `Bearer ${TOKEN}` });
    expect(calls[0].body).toBe(form);
  });

  it('fails with the platform JSON error and no diagnostic line for an empty 2xx body', async () => {
    installFakeFetch(() => textResponse('', 200));
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(makeClient().patchForm('/velnix/api/v1/me', new FormData())).rejects.toBeInstanceOf(SyntaxError);
    expect(log).not.toHaveBeenCalled();
  });

  it('fails with ApiError for an error status', async () => {
    installFakeFetch(() => textResponse('too large', 413));
    await expect(makeClient().postForm('/u', new FormData())).rejects.toMatchObject({ status: 413, body: 'too large' });
  });
});

describe('form requests with upload progress', () => {
  function uploadForm(): FormData {
    const form = new FormData();
    form.append('file', new Blob(['x'.repeat(1000)]), 'big.bin');
    return form;
  }

  it('reports progress and sends the same request through XMLHttpRequest instead of fetch', async () => {
    const { fetchMock } = installFakeFetch(() => jsonResponse({}));
    const { requests } = installFakeXhr((xhr) => {
      xhr.progress(500, 1000);
      xhr.progress(1000, 1000);
      xhr.respond(200, '{"id":"u1"}');
    });
    const progress = vi.fn();
    const form = uploadForm();
    const result = await makeClient({ getCsrfToken: () => 'csrf-1' }).postForm('/velnix/api/v1/uploads', form, { onUploadProgress: progress });
    expect(result).toEqual({ id: 'u1' });
    expect(fetchMock).not.toHaveBeenCalled();
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({
      method: 'POST',
      url: `${BASE}/velnix/api/v1/uploads`,
      headers: { Accept: 'application/json', Authorization: `Bearer ${TOKEN}`, 'X-CSRF-Token': 'csrf-1' },
    });
    expect(requests[0].body).toBe(form);
    expect(progress.mock.calls).toEqual([
      [500, 1000],
      [1000, 1000],
    ]);
  });

  it('patchForm takes the same path', async () => {
    const { requests } = installFakeXhr((xhr) => xhr.respond(200, '{"ok":true}'));
    await expect(makeClient().patchForm('/velnix/api/v1/me', uploadForm(), { onUploadProgress: () => {} })).resolves.toEqual({ ok: true });
    expect(requests[0].method).toBe('PATCH');
  });

  it('refreshes once on 401 and re-sends the same form through the same path with the new token', async () => {
    let token = 'old';
    const refresh = vi.fn(async () => {
      token = 'new';
      return true;
    });
    const onUnauthorized = vi.fn();
    const { fetchMock } = installFakeFetch(() => jsonResponse({}));
    const { requests } = installFakeXhr((xhr, index) => {
      xhr.progress(1000, 1000);
      if (index === 0) xhr.respond(401, 'expired');
      else xhr.respond(200, '{"id":"u2"}');
    });
    const progress = vi.fn();
    const form = uploadForm();
    const client = makeClient({ getToken: () => token, refresh, onUnauthorized });
    await expect(client.postForm('/velnix/api/v1/uploads', form, { onUploadProgress: progress })).resolves.toEqual({ id: 'u2' });
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(requests.map((r) => r.headers.Authorization)).toEqual(['Bearer old', 'Bearer new']);
    expect(requests[1].body).toBe(form);
    expect(progress).toHaveBeenCalledTimes(2);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(onUnauthorized).not.toHaveBeenCalled();
  });

  it('gives up after a second 401 and calls the unauthorized handler once', async () => {
    const onUnauthorized = vi.fn();
    const { requests } = installFakeXhr((xhr) => xhr.respond(401, 'nope'));
    const outcome = makeClient({ refresh: async () => true, onUnauthorized })
      .postForm('/u', uploadForm(), { onUploadProgress: () => {} })
      .catch((e: unknown) => e);
    await expect(outcome).resolves.toMatchObject({ name: 'ApiError', status: 401, body: 'Unauthorized' });
    expect(requests).toHaveLength(2);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
  });

  it.each([
    { status: 413, text: 'too large', expected: { name: 'ApiError', status: 413, body: 'too large' } },
    { status: 200, text: '', expected: { name: 'SyntaxError' } },
  ])('fails like the fetch path for status $status with body "$text"', async ({ status, text, expected }) => {
    installFakeXhr((xhr) => xhr.respond(status, text));
    const error = await makeClient()
      .postForm('/u', uploadForm(), { onUploadProgress: () => {} })
      .catch((e: unknown) => e);
    expect(error).toMatchObject(expected);
  });

  it('passes a network failure on as a TypeError', async () => {
    installFakeXhr((xhr) => xhr.fail());
    const error = await makeClient()
      .postForm('/u', uploadForm(), { onUploadProgress: () => {} })
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
  });

  describe('time-out and abort', () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });

    it('completes after 60 s, and aborts the transfer with no answer after 120,000 ms', async () => {
      const { requests } = installFakeXhr((xhr, index) => {
        if (index === 0) setTimeout(() => xhr.respond(200, '{"id":"slow"}'), 60_000);
      });
      const client = makeClient();
      const slow = client.postForm('/u', uploadForm(), { onUploadProgress: () => {} });
      await vi.advanceTimersByTimeAsync(60_000);
      await expect(slow).resolves.toEqual({ id: 'slow' });

      const stalled = client.postForm('/u', uploadForm(), { onUploadProgress: () => {} }).catch((e: Error) => e.name);
      await vi.advanceTimersByTimeAsync(119_999);
      expect(requests[1].aborted).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await expect(stalled).resolves.toBe('AbortError');
      expect(requests[1].aborted).toBe(true);
      expect(vi.getTimerCount()).toBe(0);
    });

    it('passes a caller abort through as the AbortError and stops the transfer', async () => {
      const { requests } = installFakeXhr((xhr) => xhr.progress(10, 1000));
      const controller = new AbortController();
      const outcome = makeClient()
        .postForm('/u', uploadForm(), { signal: controller.signal, onUploadProgress: () => {} })
        .catch((e: Error) => e.name);
      await vi.advanceTimersByTimeAsync(10);
      controller.abort();
      await expect(outcome).resolves.toBe('AbortError');
      expect(requests[0].aborted).toBe(true);
      expect(vi.getTimerCount()).toBe(0);
    });
  });
});
