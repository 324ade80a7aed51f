// Test helper: a stand-in for XMLHttpRequest that records each request and lets the test
// report upload progress, answer, fail or stall it.
import { vi } from 'vitest';

interface ProgressLike {
  loaded: number;
  total: number;
  lengthComputable: boolean;
}

export class FakeXhr {
  method = '';
  url = '';
  async = false;
  headers: Record<string, string> = {};
  body: unknown = undefined;
  sent = false;
  /** Whether upload progress was listened to when send() ran (later is too late). */
  listenedAtSend = false;
  aborted = false;
  status = 0;
  statusText = '';
  responseText = '';
  rawHeaders = '';
  readonly upload: { onprogress: ((event: ProgressLike) => void) | null; onload: ((event: ProgressLike) => void) | null } = {
    onprogress: null,
    onload: null,
  };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  ontimeout: (() => void) | null = null;
  onabort: (() => void) | null = null;

  constructor(private readonly onSend: (xhr: FakeXhr) => void) {}

  open(method: string, url: string, async = true): void {
    this.method = method;
    this.url = url;
    this.async = async;
  }

  setRequestHeader(name: string, value: string): void {
    if (this.sent) throw new DOMException('send() already called', 'InvalidStateError');
    this.headers[name] = value;
  }

  send(body: unknown = null): void {
    this.body = body;
    this.sent = true;
    this.listenedAtSend = this.upload.onprogress !== null;
    this.onSend(this);
  }

  abort(): void {
    if (this.aborted) return;
    this.aborted = true;
    this.onabort?.();
  }

  getAllResponseHeaders(): string {
    return this.rawHeaders;
  }

  // ---- driven by the test ----

  progress(loaded: number, total: number, lengthComputable = true): void {
    this.upload.onprogress?.({ loaded, total, lengthComputable });
  }

  /** The whole body has been sent. */
  uploaded(total: number): void {
    this.upload.onload?.({ loaded: total, total, lengthComputable: true });
  }

  respond(status: number, text: string, rawHeaders = '', statusText = ''): void {
    this.status = status;
    this.statusText = statusText;
    this.responseText = text;
    this.rawHeaders = rawHeaders;
    this.onload?.();
  }

  fail(): void {
    this.onerror?.();
  }
}

export type XhrHandler = (xhr: FakeXhr, index: number) => void;

/** Replaces the global XMLHttpRequest; `handler` sees each request once it is sent. */
export function installFakeXhr(handler: XhrHandler = () => {}) {
  const requests: FakeXhr[] = [];
  class Installed extends FakeXhr {
    constructor() {
      super((xhr) => {
        const index = requests.push(xhr) - 1;
        // Answers arrive asynchronously, as from a real network.
        queueMicrotask(() => handler(xhr, index));
      });
    }
  }
  vi.stubGlobal('XMLHttpRequest', Installed);
  return { requests };
}
