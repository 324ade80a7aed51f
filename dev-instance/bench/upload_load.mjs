// Uploads files of a given size one after another to a running dev instance and fetches each
// back; prints the times. Usage: node upload_load.mjs BASE_URL [MiB] [count]
import crypto from 'node:crypto';

const base = process.argv[2];
const mib = Number(process.argv[3] ?? 25);
const count = Number(process.argv[4] ?? 5);

const b64url = (buf) => buf.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const verifier = b64url(crypto.randomBytes(32));
const challenge = b64url(crypto.createHash('sha256').update(verifier).digest());
const redirect = 'http://127.0.0.1:9/callback';
const auth = await fetch(
  `${base}/oauth/authorize?client_id=velnix-desktop&redirect_uri=${encodeURIComponent(redirect)}` +
    `&response_type=code&scope=read+write&code_challenge=${challenge}&code_challenge_method=S256&state=bench`,
  { redirect: 'manual' },
);
const code = new URL(auth.headers.get('location')).searchParams.get('code');
const tokenRes = await fetch(`${base}/oauth/token`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ grant_type: 'authorization_code', code, client_id: 'velnix-desktop', redirect_uri: redirect, code_verifier: verifier }),
});
const { access_token: token } = await tokenRes.json();

const bytes = crypto.randomBytes(mib * 1024 * 1024);
const up = [];
const down = [];
for (let i = 0; i < count; i++) {
  const form = new FormData();
  form.append('file', new Blob([bytes], { type: 'application/octet-stream' }), `bench-${i}.bin`);
  let t = performance.now();
  const res = await fetch(`${base}/velnix/api/v1/uploads`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
  const answer = await res.json();
  if (res.status !== 201) throw new Error(`upload answered ${res.status}: ${JSON.stringify(answer)}`);
  up.push(performance.now() - t);
  t = performance.now();
  const back = Buffer.from(await (await fetch(base + answer.url)).arrayBuffer());
  down.push(performance.now() - t);
  if (!back.equals(bytes)) throw new Error('the bytes served differ from the bytes uploaded');
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`uploads of ${mib} MiB: ${count}, median ${median(up).toFixed(0)} ms (${(mib / (median(up) / 1000)).toFixed(0)} MiB/s)`);
console.log(`downloads: median ${median(down).toFixed(0)} ms`);
