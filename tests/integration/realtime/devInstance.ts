// Starts the dev instance as a child process and talks to its control interface.
import { spawn, type ChildProcess } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';

export const ADMIN_SECRET = 'realtime-integration-secret';

export function devInstanceBinary(): string {
  const root = process.env.ROOT ?? resolve(__dirname, '../../..');
  const candidates = [process.env.VELNIX_DEV_INSTANCE, resolve(root, 'build/dev-instance/velnix-dev-instance')];
  const found = candidates.find((p) => p && existsSync(p));
  if (!found) throw new Error(`dev instance binary not found (tried ${candidates.filter(Boolean).join(', ')})`);
  return found;
}

export interface DevInstance {
  baseUrl: string;
  port: number;
  admin: <T = unknown>(method: string, path: string, body?: unknown) => Promise<T>;
  stop: () => Promise<void>;
}

export async function startDevInstance(args: string[] = []): Promise<DevInstance> {
  const child: ChildProcess = spawn(
    devInstanceBinary(),
    ['--port', '0', '--seed', 'demo', '--auto-approve', '--admin-secret', ADMIN_SECRET, ...args],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const firstLine = await new Promise<string>((resolveLine, reject) => {
    const timer = setTimeout(() => reject(new Error('dev instance did not start within 20 s')), 20_000);
    child.once('exit', (code) => reject(new Error(`dev instance exited with ${code}`)));
    createInterface({ input: child.stdout! }).once('line', (line) => {
      clearTimeout(timer);
      resolveLine(line);
    });
  });
  const match = /^velnix-dev-instance listening on (http:\/\/127\.0\.0\.1:(\d+))$/.exec(firstLine);
  if (!match) throw new Error(`unexpected first line: ${firstLine}`);
  const baseUrl = match[1];
  const admin = async <T,>(method: string, path: string, body?: unknown): Promise<T> => {
    const response = await fetch(baseUrl + path, {
      method,
      headers: { 'X-Admin-Secret': ADMIN_SECRET, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path} → ${response.status} ${text}`);
    return (text ? JSON.parse(text) : undefined) as T;
  };
  return {
    baseUrl,
    port: Number(match[2]),
    admin,
    stop: () =>
      new Promise<void>((done) => {
        if (child.exitCode !== null) return done();
        child.once('exit', () => done());
        child.kill('SIGTERM');
        setTimeout(() => child.kill('SIGKILL'), 5000).unref();
      }),
  };
}

export interface Tokens {
  accessToken: string;
  refreshToken: string;
}

const base64url = (bytes: Buffer) => bytes.toString('base64url');

/** The authorization-code grant with PKCE against the auto-approving instance. */
export async function signIn(baseUrl: string): Promise<Tokens & { clientId: string }> {
  const config = (await (await fetch(`${baseUrl}/velnix/api/v1/oauth_config`)).json()) as { clientId: string };
  const verifier = base64url(randomBytes(32));
  const challenge = base64url(createHash('sha256').update(verifier).digest());
  const redirectUri = 'http://127.0.0.1:9/callback';
  const query = new URLSearchParams({
    response_type: 'code',
    client_id: config.clientId,
    redirect_uri: redirectUri,
    code_challenge: challenge,
    code_challenge_method: 'S256',
    state: 'st',
  });
  const authorize = await fetch(`${baseUrl}/oauth/authorize?${query}`, { redirect: 'manual' });
  const location = authorize.headers.get('location') ?? '';
  const code = new URL(location).searchParams.get('code');
  if (!code) throw new Error(`no code in redirect ${location}`);
  const tokens = await tokenRequest(baseUrl, {
    grant_type: 'authorization_code',
    code,
    redirect_uri: redirectUri,
    client_id: config.clientId,
    code_verifier: verifier,
  });
  return { ...tokens, clientId: config.clientId };
}

export async function tokenRequest(baseUrl: string, form: Record<string, string>): Promise<Tokens> {
  const response = await fetch(`${baseUrl}/oauth/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(form).toString(),
  });
  const body = (await response.json()) as { access_token?: string; refresh_token?: string };
  if (!response.ok || !body.access_token || !body.refresh_token) {
    throw Object.assign(new Error(`token request failed: ${response.status}`), { status: response.status });
  }
  return { accessToken: body.access_token, refreshToken: body.refresh_token };
}
