// Per-key draft saving: a 500 ms timer writes the latest text to local storage and the
// store; switching keys writes it to local storage at once so nothing typed is lost.

export const DRAFT_DELAY_MS = 500;

export interface DraftStore {
  setDraft: (key: string, text: string) => void;
  removeDraft: (key: string) => void;
}

function isBlank(text: string): boolean {
  return text.trim() === '';
}

export class DraftKeeper {
  private key: string | null = null;
  /** null: nothing to write since the last load or clearing. */
  private latest: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly store: DraftStore;
  private readonly storage: () => Storage;

  constructor(store: DraftStore, storage: () => Storage = () => window.localStorage) {
    this.store = store;
    this.storage = storage;
  }

  get currentKey(): string | null {
    return this.key;
  }

  /** The stored draft of the current key, or null. */
  read(): string | null {
    if (!this.key) return null;
    try {
      return this.storage().getItem(this.key);
    } catch (error) {
      console.warn('[ChannelPage] draft could not be read', error);
      return null;
    }
  }

  /** Writes the pending text under the old key (storage only) and moves to `key`. */
  switchTo(key: string | null): void {
    if (key === this.key) return;
    this.flushToStorage();
    this.key = key;
  }

  save(text: string): void {
    if (!this.key) return;
    this.latest = text;
    this.stopTimer();
    const key = this.key;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.writeBoth(key, text);
    }, DRAFT_DELAY_MS);
  }

  /** The store's draft changed (e.g. removed from the drafts page): it becomes the latest text. */
  storeChanged(text: string | undefined): void {
    this.latest = text ?? '';
  }

  /** After a send: nothing pending, and the draft is gone everywhere. */
  clear(key: string | null = this.key): void {
    if (key === this.key) {
      this.stopTimer();
      this.latest = null;
    }
    if (!key) return;
    this.removeFromStorage(key);
    this.store.removeDraft(key);
  }

  dispose(): void {
    this.flushToStorage();
    this.key = null;
  }

  private flushToStorage(): void {
    this.stopTimer();
    const { key, latest } = this;
    this.latest = null;
    if (!key || latest === null) return;
    try {
      if (isBlank(latest)) this.storage().removeItem(key);
      else this.storage().setItem(key, latest);
    } catch (error) {
      console.warn('[ChannelPage] draft could not be stored', error);
    }
  }

  private writeBoth(key: string, text: string): void {
    if (isBlank(text)) {
      this.removeFromStorage(key);
      this.store.removeDraft(key);
      return;
    }
    try {
      this.storage().setItem(key, text);
    } catch (error) {
      console.warn('[ChannelPage] draft could not be stored', error);
    }
    this.store.setDraft(key, text);
  }

  private removeFromStorage(key: string): void {
    try {
      this.storage().removeItem(key);
    } catch (error) {
      console.warn('[ChannelPage] draft could not be removed', error);
    }
  }

  private stopTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
