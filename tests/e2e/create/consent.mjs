// Signing in as a chosen person on a dev instance that shows its consent page (no
// automatic approval): the page's form is filled and posted as a person would.
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const CONSENT_BROWSER = fileURLToPath(new URL('./consentBrowser.mjs', import.meta.url));

function unescapeHtml(text) {
  return text
    .replace(/&quot;/g, '"')
    .replace(/&#39;|&#x27;/g, "'")
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&');
}

/**
 * Opens the authorization address, approves it as the person whose label on the consent
 * page contains `who`, and answers the address the instance sends the browser back to.
 */
export async function approveAs(authorizeUrl, who) {
  const page = await fetch(authorizeUrl, { redirect: 'manual' });
  const html = await page.text();
  if (page.status >= 300 && page.status < 400) return new URL(page.headers.get('location'), authorizeUrl).toString();
  const form = new URLSearchParams();
  for (const [, name, value] of html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)) {
    form.set(name, unescapeHtml(value));
  }
  const person = [...html.matchAll(/<input type="radio" name="user_id" value="([^"]+)"[^>]*>([^<]*)/g)].find(([, , label]) =>
    unescapeHtml(label).includes(who),
  );
  if (!person) throw new Error(`nobody called ${who} on the consent page`);
  form.set('user_id', person[1]);
  form.set('decision', 'approve');
  const answer = await fetch(new URL('/oauth/authorize', authorizeUrl), {
    method: 'POST',
    redirect: 'manual',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: form.toString(),
  });
  await answer.text();
  const location = answer.headers.get('location');
  if (!location) throw new Error(`consent refused: ${answer.status}`);
  return new URL(location, authorizeUrl).toString();
}

/** An access token for the person called `who`, through the authorization-code grant. */
export async function accessTokenFor(devUrl, who) {
  const verifier = randomBytes(32).toString('base64url');
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  const redirect = 'http://127.0.0.1:9/callback';
  const query = new URLSearchParams({
    client_id: 'velnix-desktop',
    redirect_uri: redirect,
    response_type: 'code',
    code_challenge: challenge,
    code_challenge_method: 'S256',
    state: 'e2e',
  });
  const back = new URL(await approveAs(`${devUrl}/oauth/authorize?${query}`, who));
  const code = back.searchParams.get('code');
  if (!code) throw new Error(`no code in ${back}`);
  const response = await fetch(`${devUrl}/oauth/token`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ grant_type: 'authorization_code', code, client_id: 'velnix-desktop', redirect_uri: redirect, code_verifier: verifier }),
  });
  const tokens = await response.json();
  if (!response.ok) throw new Error(`token request: ${response.status} ${JSON.stringify(tokens)}`);
  return tokens.access_token;
}

/**
 * A desktop under `work` whose default browser approves the sign-in as `who` and then
 * opens the app's loopback address. Answers the environment to run in.
 */
export function consentDesktop(work, who, browserLog) {
  const data = join(work, 'data');
  const config = join(work, 'config');
  mkdirSync(join(data, 'applications'), { recursive: true });
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(data, 'applications', 'velnix-e2e-consent.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=velnix e2e consent browser',
      `Exec=${process.execPath} ${CONSENT_BROWSER} ${browserLog} ${who} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=velnix-e2e-consent.desktop\nx-scheme-handler/https=velnix-e2e-consent.desktop\n',
  );
  return {
    ...process.env,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: config,
    XDG_CACHE_HOME: join(work, 'cache'),
    XDG_DATA_DIRS: `${data}:/usr/local/share:/usr/share`,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  };
}
