// The publisher's release server, stood in on 127.0.0.1: the update manifest and one
// artifact, served normally, cut off half way, or held half way until told to drop.
import { createServer } from 'node:http';

const ARTIFACT_PATH = '/velnix/linux-x86_64/velnix';

/**
 * Listens on `port`. `set({ version, body, signature, behaviour })` changes what is served:
 * behaviour "normal" (in 20 paced chunks, so progress can be watched), "drop" (half the
 * body, then the connection is destroyed) or "stall" (half the body, then nothing until
 * `dropStalled()`). `requests` counts artifact requests.
 */
export async function startReleaseServer(port) {
  let release = null;
  const stalled = new Set();
  const state = { requests: 0 };

  const server = createServer((req, res) => {
    const base = `http://127.0.0.1:${port}`;
    if (req.url === '/velnix/latest.json' && release) {
      const manifest = {
        version: release.version,
        notes: 'Version de test',
        pub_date: '2026-12-16T08:00:00Z',
        platforms: { 'linux-x86_64': { signature: release.signature, url: base + ARTIFACT_PATH } },
      };
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(manifest));
      return;
    }
    if (req.url !== ARTIFACT_PATH || !release) {
      res.writeHead(404).end();
      return;
    }
    state.requests += 1;
    const { body, behaviour } = release;
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
    const half = body.subarray(0, Math.floor(body.length / 2));
    if (behaviour === 'drop') {
      res.write(half, () => setTimeout(() => req.socket.destroy(), 200));
      return;
    }
    if (behaviour === 'stall') {
      res.write(half);
      stalled.add(req.socket);
      return;
    }
    const chunks = 20;
    const size = Math.ceil(body.length / chunks);
    let sent = 0;
    const next = () => {
      if (sent >= body.length) return res.end();
      res.write(body.subarray(sent, sent + size));
      sent += size;
      setTimeout(next, 60);
    };
    next();
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', ok);
  });
  return {
    state,
    set(next) {
      release = { behaviour: 'normal', ...next };
    },
    /** Waits until a stalled download is being held. */
    hasStalled: () => stalled.size > 0,
    dropStalled() {
      for (const socket of stalled) socket.destroy();
      stalled.clear();
    },
    close: () => new Promise((ok) => server.close(ok)),
  };
}
