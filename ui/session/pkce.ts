// PKCE (S256) and state values, from the platform's secure random generator.

export function base64Url(bytes: Uint8Array): string {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomBase64Url(byteCount: number): string {
  const bytes = new Uint8Array(byteCount);
  crypto.getRandomValues(bytes);
  return base64Url(bytes);
}

/** 32 random bytes → 43 characters. */
export function createCodeVerifier(): string {
  return randomBase64Url(32);
}

/** SHA-256 of the verifier's UTF-8 text → 43 characters. */
export async function codeChallengeFor(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

/** 16 random bytes → 22 characters. */
export function createState(): string {
  return randomBase64Url(16);
}
