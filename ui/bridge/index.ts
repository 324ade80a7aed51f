// The UI layer's only door to the desktop host.
//
// Every host command and capability operation goes through `invokeHost(command, args)`:
// the host answers a JSON value or rejects with an error text (an operation outside the
// granted permission set is rejected the same way). In the real window the transport is
// WebKit's script-message handler "velnix"; in a plain browser (tests, previews) a
// transport installed with `setHostTransport` stands in for it.
//
// Wire format: the page posts `{ cmd, args }`; `cmd` is either one of the two loopback
// commands (`start_oauth_server`, `poll_oauth_callback`) or "family.operation", e.g.
// "vault.save_record". Byte arrays travel as Base64 text. Host-initiated events (updater
// progress) arrive through `window.__velnixHostEvent(name, payload)`.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type HostArgs = Record<string, JsonValue | undefined>;

export interface HostTransport {
  invoke(cmd: string, args: HostArgs): Promise<unknown>;
}

interface WebKitHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, WebKitHandler | undefined> };
    __velnixHostEvent?: (name: string, payload: unknown) => void;
    /** Set by the host when started against a development instance. */
    __VELNIX_DEV_INSTANCE_URL__?: string;
  }
}

export class HostError extends Error {
  constructor(
    message: string,
    readonly command: string,
  ) {
    super(message);
    this.name = 'HostError';
  }
}

function webkitTransport(): HostTransport | null {
  const handler = typeof window !== 'undefined' ? window.webkit?.messageHandlers?.velnix : undefined;
  if (!handler) return null;
  return { invoke: (cmd, args) => handler.postMessage({ cmd, args }) };
}

let transport: HostTransport | null = null;

/** Installs a stand-in transport (tests, plain browser). `null` goes back to the real host. */
export function setHostTransport(next: HostTransport | null): void {
  transport = next;
}

/** True when a host (real or stand-in) can answer. */
export function hasHost(): boolean {
  return (transport ?? webkitTransport()) !== null;
}

export async function invokeHost<T = unknown>(cmd: string, args: HostArgs = {}): Promise<T> {
  const active = transport ?? webkitTransport();
  if (!active) throw new HostError(`no desktop host for "${cmd}"`, cmd);
  try {
    return (await active.invoke(cmd, args)) as T;
  } catch (error) {
    if (error instanceof HostError) throw error;
    const text = error instanceof Error ? error.message : String(error);
    throw new HostError(text, cmd);
  }
}

// ---- host events -----------------------------------------------------------------------

type EventListener = (payload: unknown) => void;
const eventListeners = new Map<string, Set<EventListener>>();

/** Delivers a host event to the listeners registered for it (used by the host and by tests). */
export function dispatchHostEvent(name: string, payload: unknown): void {
  for (const listener of [...(eventListeners.get(name) ?? [])]) listener(payload);
}

export function onHostEvent(name: string, listener: EventListener): () => void {
  let set = eventListeners.get(name);
  if (!set) eventListeners.set(name, (set = new Set()));
  set.add(listener);
  return () => set.delete(listener);
}

if (typeof window !== 'undefined') window.__velnixHostEvent = dispatchHostEvent;

// ---- bytes -----------------------------------------------------------------------------

export function bytesToBase64(bytes: Uint8Array): string {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text);
}

export function base64ToBytes(text: string): Uint8Array {
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
  return out;
}

// ---- typed operations ------------------------------------------------------------------

/** Loopback sign-in listener. */
export const oauthListener = {
  start: () => invokeHost<number>('start_oauth_server'),
  poll: () => invokeHost<string>('poll_oauth_callback'),
};

export const app = {
  version: () => invokeHost<string>('app.version'),
  name: () => invokeHost<string>('app.name'),
  identifier: () => invokeHost<string>('app.identifier'),
};

export const path = {
  appDataDir: () => invokeHost<string>('path.app_data_dir'),
};

export const shell = {
  open: (address: string) => invokeHost<null>('shell.open', { path: address }),
};

export type NotificationPermission = 'granted' | 'denied' | 'default';
export const notification = {
  isPermissionGranted: () => invokeHost<boolean>('notification.is_permission_granted'),
  requestPermission: () => invokeHost<NotificationPermission>('notification.request_permission'),
  permissionState: () => invokeHost<NotificationPermission>('notification.permission_state'),
  notify: (options: { title: string; body?: string }) => invokeHost<null>('notification.notify', options),
};

export const hostWindow = {
  startDragging: () => invokeHost<null>('window.start_dragging'),
  /** `null` clears the badge. */
  setBadgeCount: (count: number | null) => invokeHost<null>('window.set_badge_count', { count }),
  isFocused: () => invokeHost<boolean>('window.is_focused'),
  innerSize: () => invokeHost<{ width: number; height: number }>('window.inner_size'),
  title: () => invokeHost<string>('window.title'),
};

export const processControl = {
  restart: () => invokeHost<null>('process.restart'),
  exit: (code = 0) => invokeHost<null>('process.exit', { code }),
};

export const deepLink = {
  getCurrent: () => invokeHost<string[] | null>('deep_link.get_current'),
};

export interface UpdateDescription {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export const updater = {
  check: () => invokeHost<UpdateDescription | null>('updater.check'),
  /** Downloads, verifies and installs; progress arrives as "updater://download" host events. */
  downloadAndInstall: async (onEvent?: (event: DownloadEvent) => void) => {
    const off = onEvent ? onHostEvent('updater://download', (p) => onEvent(p as DownloadEvent)) : () => {};
    try {
      await invokeHost<null>('updater.download_and_install');
    } finally {
      off();
    }
  },
};

/**
 * Encrypted vault. The snapshot's pass phrase is a host build setting: the page never
 * sees it, so `initialize` names only the snapshot file.
 */
export const vault = {
  initialize: (snapshotPath: string) => invokeHost<number>('vault.initialize', { path: snapshotPath }),
  loadClient: (snapshot: number, name: string) => invokeHost<null>('vault.load_client', { snapshot, name }),
  createClient: (snapshot: number, name: string) => invokeHost<null>('vault.create_client', { snapshot, name }),
  getRecord: async (snapshot: number, client: string, key: string): Promise<Uint8Array | null> => {
    const value = await invokeHost<string | null>('vault.get_record', { snapshot, client, key });
    return value == null ? null : base64ToBytes(value);
  },
  saveRecord: (snapshot: number, client: string, key: string, value: Uint8Array) =>
    invokeHost<null>('vault.save_record', { snapshot, client, key, value: bytesToBase64(value) }),
  removeRecord: (snapshot: number, client: string, key: string) =>
    invokeHost<null>('vault.remove_record', { snapshot, client, key }),
  save: (snapshot: number) => invokeHost<null>('vault.save', { snapshot }),
};
