// A fetch-shaped request over XMLHttpRequest: fetch cannot report how much of a request
// body has been sent, XMLHttpRequest can. Same request on the wire, same failures.

/** Bytes of the request body sent so far, and the whole body's size (0 when unknown). */
export type UploadProgress = (loaded: number, total: number) => void;

export interface UploadRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?: XMLHttpRequestBodyInit | null;
  signal?: AbortSignal | null;
  onUploadProgress?: UploadProgress;
}

// WebKit's own wording for a fetch that never got an answer.
const NETWORK_FAILURE = 'Load failed';

// Statuses whose Response must not carry a body.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

/** Parses the raw header block of an answer; a line the Headers class refuses is skipped. */
export function parseResponseHeaders(raw: string): Headers {
  const headers = new Headers();
  for (const line of raw.split(/\r?\n/)) {
    const colon = line.indexOf(':');
    if (colon <= 0) continue;
    try {
      headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
    } catch {
      // A malformed header must not cost the whole answer.
    }
  }
  return headers;
}

function responseOf(xhr: XMLHttpRequest): Response {
  const body = NULL_BODY_STATUSES.has(xhr.status) ? null : xhr.responseText;
  return new Response(body, {
    status: xhr.status,
    statusText: xhr.statusText,
    headers: parseResponseHeaders(xhr.getAllResponseHeaders()),
  });
}

/**
 * Sends one request and answers a standard Response once the whole answer has arrived.
 * An abort through the signal fails with the signal's AbortError, like fetch; a request
 * that gets no answer fails with a TypeError, like fetch.
 */
export function uploadRequest(url: string, init: UploadRequestInit = {}): Promise<Response> {
  const { method = 'GET', headers = {}, body = null, signal, onUploadProgress } = init;
  return new Promise<Response>((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortReason(signal));
      return;
    }
    const xhr = new XMLHttpRequest();
    let settled = false;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      signal?.removeEventListener('abort', onAbort);
      outcome();
    };
    const onAbort = () => {
      finish(() => reject(abortReason(signal as AbortSignal)));
      xhr.abort();
    };

    xhr.open(method, url, true);
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    xhr.onload = () =>
      finish(() => {
        // Only a final status from 200 to 599 makes a Response; anything else is no answer.
        if (xhr.status < 200 || xhr.status > 599) reject(new TypeError(NETWORK_FAILURE));
        else resolve(responseOf(xhr));
      });
    xhr.onerror = () => finish(() => reject(new TypeError(NETWORK_FAILURE)));
    xhr.ontimeout = xhr.onerror;
    xhr.onabort = () => finish(() => reject(new DOMException('The operation was aborted.', 'AbortError')));
    // Listening on the upload side must be set up before send() to take effect.
    if (onUploadProgress) {
      const report = (event: ProgressEvent) => onUploadProgress(event.loaded, event.lengthComputable ? event.total : 0);
      xhr.upload.onprogress = report;
      // Progress events are throttled and the last one may be skipped; the end of the body is not.
      xhr.upload.onload = report;
    }
    signal?.addEventListener('abort', onAbort, { once: true });
    xhr.send(body);
  });
}
