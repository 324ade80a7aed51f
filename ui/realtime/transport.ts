// One WebSocket connection to the instance's real-time endpoint (Action Cable framing),
// multiplexing named server channels.
//
// It notices a dead connection within seconds even when the socket never closes (liveness
// monitor), reconnects after a randomised growing delay, re-announces every subscription
// on each new socket, lets several views share one server subscription (reference counts)
// and tells listeners when a connection came back so they can resynchronise over REST.
import { isRecord } from './events';

export type TransportState = 'idle' | 'connecting' | 'connected' | 'reconnecting' | 'disconnected';

export type MessageHandler = (message: unknown) => void;

export interface CommandFrame {
  command: 'subscribe' | 'unsubscribe' | 'message';
  identifier: string;
  data?: string;
}

/** The part of the platform WebSocket the transport uses. */
export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: { code?: number; reason?: string }) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

export type SocketFactory = (url: string) => SocketLike;

export const MONITOR_INTERVAL_MS = 3000;
export const STALE_AFTER_MS = 6000;
export const WELCOME_TIMEOUT_MS = 6000;
// A socket that has not opened within 10 s sits on a dead path (a stalled proxy, a network
// that went away mid-handshake); waiting longer only keeps live updates down.
export const CONNECT_TIMEOUT_MS = 10000;
export const RECONNECT_BASE_MS = 1000;
export const RECONNECT_GROWTH = 1.5;
// Kept short: after a flaky spell the connection must come back within seconds of the
// network doing so, since live updates are down until then. The random half spreads the
// clients of a restarted server.
export const RECONNECT_CEILING_MS = 5000;
/**
 * The server pings every 3 s: a connection that has shown no frame for one ping period and
 * a margin is suspect once the system says the network changed or it woke from sleep.
 */
export const RECENT_FRAME_MS = 3500;
/** Queued data frames beyond this are delivered at once rather than on the next tick. */
export const MAX_QUEUED_FRAMES = 256;

const SOCKET_OPEN = 1;

/** Delay before the next reconnection: half the ceiling plus a random share of the other half. */
export function reconnectDelay(attempts: number, random: () => number = Math.random): number {
  const ceiling = Math.min(RECONNECT_CEILING_MS, RECONNECT_BASE_MS * RECONNECT_GROWTH ** attempts);
  return Math.round(ceiling / 2 + random() * (ceiling / 2));
}

/** The subscription identifier: `channel` first, then the parameters in the order given. */
export function subscriptionIdentifier(channel: string, params: Record<string, unknown> = {}): string {
  return JSON.stringify({ channel, ...params });
}

/** The endpoint with the access token as query parameter, unencoded as the server expects. */
export function socketUrl(url: string, token: string): string {
  return `${url}${url.includes('?') ? '&' : '?'}token=${token}`;
}

/** The URL without its token, for diagnostics: a token never reaches a log line. */
export function redactToken(url: string): string {
  return url.replace(/([?&]token=)[^&#]*/g, '$1<redacted>');
}

/** A socket error or event as text without the token (the socket URL carries it). */
export function describeSocketError(error: unknown): string {
  const record = typeof error === 'object' && error !== null ? (error as { message?: unknown; type?: unknown }) : null;
  const text = record ? (record.message ?? record.type ?? 'error') : error;
  return redactToken(String(text));
}

function defaultSocketFactory(url: string): SocketLike {
  return new WebSocket(url) as unknown as SocketLike;
}

function callEach<A extends unknown[]>(callbacks: Iterable<(...args: A) => void>, ...args: A): void {
  for (const callback of [...callbacks]) {
    try {
      callback(...args);
    } catch (error) {
      console.error('[VELNIX-RT] listener failed', error);
    }
  }
}

export class Subscription {
  private handlers: MessageHandler[] = [];
  private released = false;

  constructor(
    private readonly transport: RealtimeTransport,
    readonly identifier: string,
  ) {}

  onReceived(callback: MessageHandler): void {
    if (this.released) return;
    this.handlers.push(callback);
    this.transport.subscriptions.get(this.identifier)?.add(callback);
  }

  /** Delivers data frames the transport still holds, so they come before what follows. */
  flush(): void {
    this.transport.flushFrames();
  }

  perform(action: string, fields: Record<string, unknown> = {}): void {
    this.transport.sendFrame({
      command: 'message',
      identifier: this.identifier,
      data: JSON.stringify({ action, ...fields }),
    });
  }

  unsubscribe(): void {
    if (this.released) return;
    // Frames received before the release still reach this subscription's handlers.
    this.transport.flushFrames();
    this.released = true;
    const handlers = this.handlers;
    this.handlers = [];
    this.transport.release(this.identifier, handlers);
  }
}

export interface TransportOptions {
  createSocket?: SocketFactory;
  random?: () => number;
  /**
   * When given, data frames arriving close together are queued and delivered together on
   * the next 0 ms timer, inside one call of `batch` (the shell makes it one store batch, so
   * a burst costs one copy of each collection and one notification). Each frame still goes
   * to its subscription handlers and then to the message listeners, in arrival order, and
   * anything else the transport does (control frames, closing, releasing a subscription)
   * first delivers what is queued. Without it, every frame is delivered as it arrives.
   */
  batch?: (deliver: () => void) => void;
}

interface QueuedFrame {
  identifier: string;
  message: unknown;
}

export class RealtimeTransport {
  /** Class-wide switch of the debug log; off in this system. */
  static debug = false;

  state: TransportState = 'idle';
  ws: SocketLike | null = null;
  url = '';
  token = '';
  readonly subscriptions = new Map<string, Set<MessageHandler>>();
  readonly subscriptionRefs = new Map<string, number>();
  pendingCommands: CommandFrame[] = [];
  readonly disconnectCallbacks: (() => void)[] = [];
  readonly reconnectCallbacks: (() => void)[] = [];
  readonly reestablishedCallbacks = new Set<() => void>();
  readonly messageCallbacks = new Set<MessageHandler>();
  readonly stateChangeCallbacks = new Set<(state: TransportState) => void>();
  readonly refusedCallbacks = new Set<() => void>();
  hasBeenConnected = false;
  intentionalClose = false;
  reconnectOnTokenChange = false;
  /** The token the current socket was opened with (the one a refusal is about). */
  socketToken = '';
  reconnectAttempts = 0;
  createdAt = 0;
  openedAt = 0;
  lastFrameAt = 0;
  reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  monitorTimer: ReturnType<typeof setInterval> | null = null;

  private readonly createSocket: SocketFactory;
  private readonly random: () => number;
  private readonly batch: ((deliver: () => void) => void) | null;
  private queuedFrames: QueuedFrame[] = [];
  private flushTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(options: TransportOptions = {}) {
    this.createSocket = options.createSocket ?? defaultSocketFactory;
    this.random = options.random ?? Math.random;
    this.batch = options.batch ?? null;
  }

  // ---- operations -------------------------------------------------------------------

  connect(url: string, token: string): void {
    this.closeExisting();
    this.intentionalClose = false;
    this.reconnectOnTokenChange = false;
    this.url = url;
    this.token = token;
    this.setState('connecting');
    this.openSocket();
  }

  disconnect(): void {
    this.flushFrames();
    this.intentionalClose = true;
    this.reconnectOnTokenChange = false;
    this.pendingCommands = [];
    this.closeExisting();
    this.setState('disconnected');
  }

  updateToken(token: string): void {
    this.token = token;
    // Compared with the refused token: a token that arrived before the refusal counts too.
    if (token === this.socketToken || !token || !this.reconnectOnTokenChange || this.intentionalClose || !this.url) return;
    this.reconnectOnTokenChange = false;
    this.reopenNow();
  }

  /**
   * A hint that the connection may be dead (window back in front, network back, system
   * resumed). A connection that has not shown a frame within `provenWithinMs`, a connecting
   * socket older than that, or a pending reconnection is replaced by a new socket at once,
   * with the backoff reset. A live connection is left alone; so is a transport that waits
   * for a new token or was disconnected. Answers whether a new socket was opened.
   */
  nudge(provenWithinMs: number = STALE_AFTER_MS): boolean {
    if (this.intentionalClose || this.reconnectOnTokenChange || !this.url) return false;
    const now = Date.now();
    if (this.state === 'connected' && this.ws && now - this.lastFrameAt <= provenWithinMs) return false;
    if (this.state === 'connecting' && this.ws && now - this.createdAt <= provenWithinMs) return false;
    this.log('nudged in state', this.state);
    this.reconnectAttempts = 0;
    this.reopenNow();
    callEach(this.reconnectCallbacks);
    return true;
  }

  getState(): TransportState {
    return this.state;
  }

  onStateChange(callback: (state: TransportState) => void): () => void {
    this.stateChangeCallbacks.add(callback);
    return () => this.stateChangeCallbacks.delete(callback);
  }

  onDisconnect(callback: () => void): void {
    this.disconnectCallbacks.push(callback);
  }

  onReconnect(callback: () => void): void {
    this.reconnectCallbacks.push(callback);
  }

  /**
   * Registers a listener for a refusal of the access token by the server (a final
   * disconnect frame) that leaves the transport waiting for a new token; answers its removal.
   */
  onRefused(callback: () => void): () => void {
    this.refusedCallbacks.add(callback);
    return () => this.refusedCallbacks.delete(callback);
  }

  /** Whether the transport waits for a new access token before it connects again. */
  waitsForToken(): boolean {
    return this.reconnectOnTokenChange && !this.intentionalClose;
  }

  onReestablished(callback: () => void): () => void {
    this.reestablishedCallbacks.add(callback);
    return () => this.reestablishedCallbacks.delete(callback);
  }

  onMessage(callback: MessageHandler): void {
    this.messageCallbacks.add(callback);
  }

  offMessage(callback: MessageHandler): void {
    this.messageCallbacks.delete(callback);
  }

  subscribe(channel: string, params: Record<string, unknown> = {}): Subscription {
    const identifier = subscriptionIdentifier(channel, params);
    if (!this.subscriptions.has(identifier)) this.subscriptions.set(identifier, new Set());
    this.subscriptionRefs.set(identifier, (this.subscriptionRefs.get(identifier) ?? 0) + 1);
    this.sendFrame({ command: 'subscribe', identifier });
    return new Subscription(this, identifier);
  }

  /** Delivers the queued data frames now, in one batch (nothing when none are queued). */
  flushFrames(): void {
    if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    this.flushTimer = null;
    if (this.queuedFrames.length === 0) return;
    const frames = this.queuedFrames;
    this.queuedFrames = [];
    const deliverAll = () => {
      for (const frame of frames) this.deliver(frame.identifier, frame.message);
    };
    if (!this.batch) {
      deliverAll();
      return;
    }
    try {
      this.batch(deliverAll);
    } catch (error) {
      // A store subscriber failing at the batch's end; each frame's handlers already ran.
      console.error('[VELNIX-RT] listener failed', error);
    }
  }

  // ---- used by subscription handles ---------------------------------------------------

  /** Sends a frame when the socket is open; otherwise queues subscribes and drops the rest. */
  sendFrame(frame: CommandFrame): void {
    if (this.ws && this.ws.readyState === SOCKET_OPEN) {
      this.ws.send(JSON.stringify(frame));
    } else if (frame.command === 'subscribe') {
      this.pendingCommands.push(frame);
    } else {
      this.log('dropping', frame.command, 'while disconnected');
    }
  }

  release(identifier: string, handlers: MessageHandler[]): void {
    const shared = this.subscriptions.get(identifier);
    for (const handler of handlers) shared?.delete(handler);
    const remaining = (this.subscriptionRefs.get(identifier) ?? 1) - 1;
    if (remaining > 0) {
      this.subscriptionRefs.set(identifier, remaining);
      return;
    }
    this.subscriptionRefs.delete(identifier);
    // A subscribe still queued for this identifier would make the server stream to nobody.
    this.pendingCommands = this.pendingCommands.filter((queued) => queued.identifier !== identifier);
    const frame: CommandFrame = { command: 'unsubscribe', identifier };
    if (this.ws && this.ws.readyState === SOCKET_OPEN) this.ws.send(JSON.stringify(frame));
    else this.log('dropping', frame.command, 'while disconnected');
    this.subscriptions.delete(identifier);
  }

  // ---- socket life ------------------------------------------------------------------------

  private openSocket(): void {
    const now = Date.now();
    this.createdAt = now;
    this.openedAt = 0;
    this.lastFrameAt = now;
    this.socketToken = this.token;
    this.startMonitor();
    const url = socketUrl(this.url, this.token);
    let ws: SocketLike;
    try {
      ws = this.createSocket(url);
    } catch (error) {
      // An endpoint the platform refuses outright; keep retrying like a failed connection.
      console.error('[VELNIX-RT] cannot open socket for', redactToken(url), describeSocketError(error));
      this.forceReconnect();
      return;
    }
    this.ws = ws;
    ws.onopen = () => this.handleOpen(url);
    ws.onmessage = (event) => this.handleFrame(event.data);
    ws.onerror = (event) => this.log('error:', describeSocketError(event));
    ws.onclose = (event) => this.handleClose(event);
  }

  private handleOpen(url: string): void {
    this.openedAt = Date.now();
    this.log('onopen (awaiting welcome/ping)', redactToken(url));
    for (const identifier of this.subscriptions.keys()) {
      this.log('subscribing to', identifier);
      this.ws?.send(JSON.stringify({ command: 'subscribe', identifier }));
    }
    const pending = this.pendingCommands;
    this.pendingCommands = [];
    for (const frame of pending) this.ws?.send(JSON.stringify(frame));
  }

  private handleClose(event: { code?: number; reason?: string }): void {
    this.flushFrames();
    this.log('closed, code:', event.code, 'reason:', event.reason, 'intentional:', this.intentionalClose);
    if (this.intentionalClose) return;
    this.ws = null;
    this.stopMonitor();
    callEach(this.disconnectCallbacks);
    this.setState('reconnecting');
    this.scheduleReconnect();
  }

  private handleFrame(data: unknown): void {
    this.lastFrameAt = Date.now();
    let frame: unknown;
    try {
      frame = JSON.parse(typeof data === 'string' ? data : String(data));
    } catch {
      this.log('ignoring non-JSON frame');
      return;
    }
    if (!isRecord(frame)) return;
    if (frame.type !== undefined) this.flushFrames();
    switch (frame.type) {
      case 'welcome':
        this.handleConnected();
        return;
      case 'ping':
        if (this.state === 'connecting') this.handleConnected();
        return;
      case 'confirm_subscription':
        return;
      case 'reject_subscription':
        if (typeof frame.identifier === 'string') this.handleRejected(frame.identifier);
        return;
      case 'disconnect':
        this.handleServerDisconnect(frame.reason, frame.reconnect);
        return;
    }
    const { identifier, message } = frame;
    if (typeof identifier !== 'string' || identifier === '' || message == null || message === '') return;
    if (!this.batch) {
      this.deliver(identifier, message);
      return;
    }
    this.queuedFrames.push({ identifier, message });
    if (this.queuedFrames.length >= MAX_QUEUED_FRAMES) this.flushFrames();
    else this.flushTimer ??= setTimeout(() => this.flushFrames(), 0);
  }

  private deliver(identifier: string, message: unknown): void {
    callEach(this.subscriptions.get(identifier) ?? [], message);
    callEach(this.messageCallbacks, message);
  }

  private handleConnected(): void {
    this.reconnectAttempts = 0;
    this.reconnectOnTokenChange = false;
    const reestablished = this.hasBeenConnected && this.state !== 'connected';
    this.hasBeenConnected = true;
    this.setState('connected');
    if (reestablished) callEach(this.reestablishedCallbacks);
  }

  private handleRejected(identifier: string): void {
    this.log('subscription rejected:', identifier);
    this.subscriptions.delete(identifier);
    this.subscriptionRefs.delete(identifier);
  }

  private handleServerDisconnect(reason: unknown, reconnect: unknown): void {
    this.log('server disconnect:', reason, 'reconnect:', reconnect);
    if (reconnect !== false) {
      this.forceReconnect();
      return;
    }
    this.pendingCommands = [];
    this.closeExisting();
    if (this.token && this.token !== this.socketToken) {
      // A new token arrived while this socket was opening: it is not the refused one.
      callEach(this.disconnectCallbacks);
      this.reopenNow();
      return;
    }
    this.reconnectOnTokenChange = true;
    this.setState('disconnected');
    callEach(this.disconnectCallbacks);
    callEach(this.refusedCallbacks);
  }

  /** Closes whatever exists and opens a socket at once. */
  private reopenNow(): void {
    this.closeExisting();
    this.setState('connecting');
    this.openSocket();
  }

  // ---- liveness and reconnection ------------------------------------------------------------

  private startMonitor(): void {
    this.stopMonitor();
    this.monitorTimer = setInterval(() => this.checkLiveness(), MONITOR_INTERVAL_MS);
  }

  private stopMonitor(): void {
    if (this.monitorTimer !== null) clearInterval(this.monitorTimer);
    this.monitorTimer = null;
  }

  private checkLiveness(): void {
    if (!this.ws) return;
    const now = Date.now();
    if (this.state === 'connected' && now - this.lastFrameAt > STALE_AFTER_MS) {
      this.log('stale-detected: no frames for', now - this.lastFrameAt, 'ms');
      this.forceReconnect();
    } else if (this.state === 'connecting' && this.openedAt > 0 && now - this.openedAt > WELCOME_TIMEOUT_MS) {
      this.log('welcome-timeout: reactor never proved alive (#506)');
      this.forceReconnect();
    } else if (this.state === 'connecting' && this.openedAt === 0 && now - this.createdAt > CONNECT_TIMEOUT_MS) {
      this.log('connect-timeout: handshake never completed');
      this.forceReconnect();
    }
  }

  private forceReconnect(): void {
    this.teardownSocket();
    this.stopMonitor();
    this.setState('reconnecting');
    this.scheduleReconnect();
  }

  private scheduleReconnect(): void {
    this.cancelReconnect();
    const delay = reconnectDelay(this.reconnectAttempts, this.random);
    this.log('scheduling reconnect in', delay, 'ms (attempt', this.reconnectAttempts, ')');
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.reconnectAttempts += 1;
      this.setState('connecting');
      this.openSocket();
      callEach(this.reconnectCallbacks);
    }, delay);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  /** Cancels a pending reconnection, stops the monitor and tears the socket down. */
  private closeExisting(): void {
    this.cancelReconnect();
    this.stopMonitor();
    this.teardownSocket();
  }

  /** Handlers are detached first, so a close the client causes never reaches handleClose. */
  private teardownSocket(): void {
    this.flushFrames();
    const ws = this.ws;
    if (!ws) return;
    this.ws = null;
    ws.onopen = null;
    ws.onmessage = null;
    ws.onerror = null;
    ws.onclose = null;
    try {
      ws.close();
    } catch (error) {
      this.log('error:', describeSocketError(error));
    }
  }

  private setState(state: TransportState): void {
    if (this.state === state) return;
    this.state = state;
    this.log('state ->', state);
    callEach(this.stateChangeCallbacks, state);
  }

  private log(...parts: unknown[]): void {
    if (RealtimeTransport.debug) console.debug('[VELNIX-RT]', ...parts);
  }
}
