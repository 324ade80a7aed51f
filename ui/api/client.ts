import { JSON_TIMEOUT_MS, UPLOAD_TIMEOUT_MS, withTimeout } from './boundedFetch';
import { ApiError } from './errors';
import { uploadRequest, type UploadProgress } from './uploadRequest';

type MaybePromise<T> = T | Promise<T>;

export interface ApiClientConfig {
  /** Prefix of every path, e.g. the normalised instance URL. */
  baseUrl: string;
  /** Asked once per attempt for the current access token. */
  getToken: () => MaybePromise<string | null | undefined>;
  /**
   * Renews the access token. true: a new token is in place; false: the session is
   * rejected. Failing with an error (network, time-out, server error) means the
   * session could not be checked: waiting requests fail with that error and the
   * session is kept. An error carrying a 4xx `status` counts as a rejection.
   */
  refresh?: () => Promise<boolean>;
  /** Called when the session is definitely rejected. */
  onUnauthorized?: () => void;
  /** Value of the "X-CSRF-Token" header. */
  getCsrfToken?: () => string | null | undefined;
  jsonTimeoutMs?: number;
  uploadTimeoutMs?: number;
}

export interface RequestOptions {
  /** Aborts the request, e.g. when the view that asked for it goes away. */
  signal?: AbortSignal;
}

export interface FormRequestOptions extends RequestOptions {
  /** Told how much of the form has been sent; the request then goes through XMLHttpRequest. */
  onUploadProgress?: UploadProgress;
}

export type HttpMethod = 'GET' | 'POST' | 'PATCH' | 'PUT' | 'DELETE';

export interface ApiClient {
  readonly baseUrl: string;
  get<T = unknown>(path: string, options?: RequestOptions): Promise<T>;
  post<T = unknown>(path: string, body?: unknown, options?: RequestOptions): Promise<T>;
  patch<T = unknown>(path: string, body?: unknown, options?: RequestOptions): Promise<T>;
  delete<T = unknown>(path: string, options?: RequestOptions): Promise<T>;
  postForm<T = unknown>(path: string, form: FormData, options?: FormRequestOptions): Promise<T>;
  patchForm<T = unknown>(path: string, form: FormData, options?: FormRequestOptions): Promise<T>;
  /**
   * Runs the refresh operation through the shared slot: joins the refresh in flight,
   * or starts one. Answers false when no refresh operation is configured.
   */
  refreshTokens(): Promise<boolean>;
  /**
   * For an access token the server refused outside a request (the real-time connection):
   * refreshes through the shared slot as an unauthorized answer would. True when a new
   * token is in place; false when the session is rejected, after the unauthorized handler
   * ran. Fails with the refresh's error when the session could not be checked.
   */
  renewSession(): Promise<boolean>;
}

const LOG_PREFIX = '[API]';

type Transport = (url: string, init: { method: string; headers: Record<string, string>; body: FormData; signal: AbortSignal }) => Promise<Response>;

/** fetch, unless the caller wants upload progress, which only XMLHttpRequest reports. */
function formTransport(onUploadProgress: UploadProgress | undefined): Transport {
  if (onUploadProgress) return (url, init) => uploadRequest(url, { ...init, onUploadProgress });
  return (url, init) => fetch(url, init);
}

function isRejection(error: unknown): boolean {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' && status >= 400 && status < 500;
}

export function createApiClient(config: ApiClientConfig): ApiClient {
  const { baseUrl } = config;
  const jsonTimeoutMs = config.jsonTimeoutMs ?? JSON_TIMEOUT_MS;
  const uploadTimeoutMs = config.uploadTimeoutMs ?? UPLOAD_TIMEOUT_MS;
  let refreshSlot: Promise<boolean> | null = null;

  function refreshTokens(): Promise<boolean> {
    const refresh = config.refresh;
    if (!refresh) return Promise.resolve(false);
    if (!refreshSlot) {
      const running: Promise<boolean> = (async () => refresh())().finally(() => {
        if (refreshSlot === running) refreshSlot = null;
      });
      refreshSlot = running;
    }
    return refreshSlot;
  }

  async function renewSession(): Promise<boolean> {
    try {
      if (await refreshTokens()) return true;
    } catch (error) {
      if (!isRejection(error)) throw error;
    }
    config.onUnauthorized?.();
    return false;
  }

  function rejectSession(): never {
    config.onUnauthorized?.();
    throw new ApiError(401, 'Unauthorized');
  }

  /** Answers when the caller may retry once; otherwise fails. */
  async function handleUnauthorized(retryAllowed: boolean): Promise<void> {
    if (!retryAllowed || !config.refresh) rejectSession();
    let renewed: boolean;
    try {
      renewed = await refreshTokens();
    } catch (error) {
      if (isRejection(error)) rejectSession();
      throw error;
    }
    if (!renewed) rejectSession();
  }

  async function authHeaders(headers: Record<string, string>): Promise<void> {
    const token = await config.getToken();
    if (typeof token === 'string' && token.length > 0) headers.Authorization = `Bearer ${token}`;
    const csrf = config.getCsrfToken?.();
    if (typeof csrf === 'string' && csrf.length > 0) headers['X-CSRF-Token'] = csrf;
  }

  async function jsonRequest<T>(
    method: HttpMethod,
    path: string,
    body: unknown,
    retryAllowed: boolean,
    options: RequestOptions | undefined,
  ): Promise<T> {
    const headers: Record<string, string> = { Accept: 'application/json', 'Content-Type': 'application/json' };
    await authHeaders(headers);
    const url = baseUrl + path;
    const init: RequestInit = { method, headers };
    if (body !== undefined) init.body = JSON.stringify(body);

    // The bound covers the body as well: a server that stalls mid-answer must not hang the caller.
    const answer = await withTimeout(
      jsonTimeoutMs,
      async (signal) => {
        const response = await fetch(url, { ...init, signal });
        if (response.status === 401) return { unauthorized: true as const };
        return { unauthorized: false as const, status: response.status, ok: response.ok, text: await response.text() };
      },
      options?.signal,
    );

    if (answer.unauthorized) {
      await handleUnauthorized(retryAllowed);
      return jsonRequest<T>(method, path, body, false, options);
    }
    if (!answer.ok) throw new ApiError(answer.status, answer.text);
    if (answer.text === '') return undefined as T;
    try {
      return JSON.parse(answer.text) as T;
    } catch {
      console.error(
        `${LOG_PREFIX} JSON parse failed for ${method} ${url} (status ${answer.status}):`,
        answer.text.slice(0, 200),
      );
      throw new SyntaxError(`Invalid JSON from ${method} ${url}: ${answer.text.slice(0, 100)}`);
    }
  }

  async function formRequest<T>(
    method: HttpMethod,
    path: string,
    form: FormData,
    retryAllowed: boolean,
    options: FormRequestOptions | undefined,
  ): Promise<T> {
    // No Content-Type: the form encoding supplies it with its boundary.
    const headers: Record<string, string> = { Accept: 'application/json' };
    await authHeaders(headers);
    const url = baseUrl + path;
    const send = formTransport(options?.onUploadProgress);

    const answer = await withTimeout(
      uploadTimeoutMs,
      async (signal) => {
        const response = await send(url, { method, headers, body: form, signal });
        if (response.status === 401) return { unauthorized: true as const };
        if (!response.ok) return { unauthorized: false as const, error: new ApiError(response.status, await response.text()) };
        return { unauthorized: false as const, value: (await response.json()) as T };
      },
      options?.signal,
    );

    if (answer.unauthorized) {
      await handleUnauthorized(retryAllowed);
      return formRequest<T>(method, path, form, false, options);
    }
    if (answer.error) throw answer.error;
    return answer.value as T;
  }

  return {
    baseUrl,
    get: (path, options) => jsonRequest('GET', path, undefined, true, options),
    post: (path, body, options) => jsonRequest('POST', path, body, true, options),
    patch: (path, body, options) => jsonRequest('PATCH', path, body, true, options),
    delete: (path, options) => jsonRequest('DELETE', path, undefined, true, options),
    postForm: (path, form, options) => formRequest('POST', path, form, true, options),
    patchForm: (path, form, options) => formRequest('PATCH', path, form, true, options),
    refreshTokens,
    renewSession,
  };
}
