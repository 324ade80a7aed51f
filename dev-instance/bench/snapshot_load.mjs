// Loads GET /velnix/api/v1/channels/{id} (the channel snapshot) on a running dev instance
// and prints throughput and latency. Usage: node snapshot_load.mjs BASE_URL [seconds] [concurrency]
import http from 'node:http';
import crypto from 'node:crypto';

const base = process.argv[2];
const seconds = Number(process.argv[3] ?? 10);
const concurrency = Number(process.argv[4] ?? 8);
const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });

function request(method, path, { body, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(base + path, { method, agent, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

const b64url = (buf) => buf.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const verifier = b64url(crypto.randomBytes(32));
const challenge = b64url(crypto.createHash('sha256').update(verifier).digest());
const redirect = 'http://127.0.0.1:9/callback';
const auth = await request('GET', `/oauth/authorize?client_id=velnix-desktop&redirect_uri=${encodeURIComponent(redirect)}` +
  `&response_type=code&scope=read+write&code_challenge=${challenge}&code_challenge_method=S256&state=bench`);
const code = new URL(auth.headers.location).searchParams.get('code');
const tokenRes = await request('POST', '/oauth/token', {
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ grant_type: 'authorization_code', code, client_id: 'velnix-desktop', redirect_uri: redirect, code_verifier: verifier }),
});
const token = JSON.parse(tokenRes.body).access_token;
const headers = { Authorization: `Bearer ${token}` };
const channels = JSON.parse((await request('GET', '/velnix/api/v1/channels', { headers })).body).channels;
console.log(`channels visible: ${channels.length}`);

const latencies = [];
let errors = 0;
let bytes = 0;
const deadline = Date.now() + seconds * 1000;
async function worker(n) {
  let i = n;
  while (Date.now() < deadline) {
    const id = channels[i++ % channels.length].id;
    const t0 = process.hrtime.bigint();
    const res = await request('GET', `/velnix/api/v1/channels/${id}`, { headers });
    latencies.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (res.status !== 200) errors++;
    bytes += res.body.length;
  }
}
const started = Date.now();
await Promise.all(Array.from({ length: concurrency }, (_, n) => worker(n)));
const elapsed = (Date.now() - started) / 1000;
latencies.sort((a, b) => a - b);
const pct = (p) => latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * p))].toFixed(2);
console.log(`snapshot requests: ${latencies.length} in ${elapsed.toFixed(1)} s, concurrency ${concurrency}, errors ${errors}`);
console.log(`throughput: ${(latencies.length / elapsed).toFixed(0)} req/s, ${(bytes / elapsed / 1048576).toFixed(1)} MiB/s`);
console.log(`latency ms: p50 ${pct(0.5)}  p90 ${pct(0.9)}  p99 ${pct(0.99)}  max ${latencies[latencies.length - 1].toFixed(2)}`);
agent.destroy();
