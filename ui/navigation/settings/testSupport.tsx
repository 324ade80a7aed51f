// Test helpers: a hand-driven stand-in for the session's API.
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import type { Api } from '../../api/catalog';
import { ApiContext } from '../../api/context';
import type { UserSettings } from '../../api/types';

export const BASE = 'http://instance.test';

export function settingsRecord(overrides: Partial<UserSettings> = {}): UserSettings {
  return {
    dndEnabled: false,
    dndStart: null,
    dndEnd: null,
    mentionsBypassDnd: false,
    showMessagePreview: true,
    emailDigestEnabled: true,
    emailDigestInterval: 60,
    ...overrides,
  };
}

/** A promise whose outcome the test decides. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function fakeApi() {
  const get = vi.fn<(path: string) => Promise<unknown>>(async () => settingsRecord());
  const patch = vi.fn<(path: string, body: unknown) => Promise<unknown>>(async () => ({}));
  const uploadAvatar = vi.fn<(file: Blob) => Promise<unknown>>();
  const api = { client: { get, patch, baseUrl: BASE }, baseUrl: BASE, me: { uploadAvatar } } as unknown as Api;
  return { api, get, patch, uploadAvatar };
}

export function WithApi({ api, children }: { api: Api; children: ReactNode }) {
  return <ApiContext.Provider value={api}>{children}</ApiContext.Provider>;
}
