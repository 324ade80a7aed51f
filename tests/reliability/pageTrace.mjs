// A trace of what the page itself sees, for a run that converges late: each request with
// its start, end and outcome, each real-time frame received, and every warning. Installed
// by a page script after sign-in (later sockets and requests are traced), read at the end.

// Page script: wraps fetch, WebSocket and console.warn/error; answers nothing.
export function pageInstallTrace() {
  if (window.__velnixTrace) return Promise.resolve(null);
  const lines = [];
  window.__velnixTrace = lines;
  const note = (line) => lines.push(`${new Date().toISOString().slice(11, 23)} page ${line}`);
  const plainFetch = window.fetch.bind(window);
  let serial = 0;
  window.fetch = (input, init) => {
    const id = (serial += 1);
    const url = String(typeof input === 'string' ? input : input.url).replace(/^https?:\/\/[^/]+/, '');
    note(`f${id} ${init?.method ?? 'GET'} ${url}`);
    return plainFetch(input, init).then(
      (response) => {
        note(`f${id} answered ${response.status}`);
        return response;
      },
      (error) => {
        note(`f${id} failed ${error?.name ?? ''} ${String(error?.message ?? error).slice(0, 80)}`);
        throw error;
      },
    );
  };
  const PlainSocket = window.WebSocket;
  let sockets = 0;
  window.WebSocket = class extends PlainSocket {
    constructor(...args) {
      super(...args);
      const id = (sockets += 1);
      note(`ws${id} opening`);
      this.addEventListener('open', () => note(`ws${id} open`));
      this.addEventListener('close', (event) => note(`ws${id} closed ${event.code}`));
      this.addEventListener('message', (event) => {
        const text = String(event.data);
        const type = /"type":"([^"]+)"/.exec(text)?.[1] ?? /"message":\{"type":"([^"]+)"/.exec(text)?.[1];
        if (type === 'ping') return;
        const seq = /"seq":(\d+)/.exec(text)?.[1];
        note(`ws${id} <- ${type ?? text.slice(0, 40)}${seq ? `#${seq}` : ''}`);
      });
    }
  };
  for (const level of ['warn', 'error', 'info']) {
    const plain = console[level].bind(console);
    console[level] = (...parts) => {
      note(`console.${level} ${parts.map((p) => (p instanceof Error ? p.message : typeof p === 'object' ? JSON.stringify(p)?.slice(0, 120) : String(p))).join(' ')}`);
      plain(...parts);
    };
  }
  return Promise.resolve(null);
}

// Page script: the trace's lines so far (and empties it).
export function pageTakeTrace() {
  const lines = window.__velnixTrace ?? [];
  return Promise.resolve(lines.splice(0));
}
