// Values that survive a restart: kept in the host's encrypted vault and mirrored in
// local storage. Reads prefer the mirror; the vault refills it when it was lost. No
// operation ever fails towards its caller: without a vault the mirror serves alone.
//
// The token record is the exception: it never goes to local storage. It lives in the
// vault, and in memory for this run when the vault cannot be used. Its deletion is marked
// in local storage until the vault has taken it, so that it holds across restarts.
import { path as hostPath, vault } from '../bridge';
import { markReached } from './startupMarks';
import {
  SERVER_HISTORY_LIMIT,
  STORE_KEYS,
  VAULT_ONLY_KEYS,
  deletionMarkKey,
  mirrorKey,
  type StoreKey,
} from './storageKeys';

export const VAULT_FILE = 'vault.hold';
export const VAULT_CLIENT = 'velnix';
export const VAULT_OPEN_TIMEOUT_MS = 2_000;

/** Token record as stored. */
export interface TokenRecord {
  accessToken: string;
  refreshToken: string;
  expiresAt: number;
}

/** The fields of a token endpoint answer that the store keeps. */
export interface TokenAnswerFields {
  access_token: string;
  refresh_token: string;
  created_at: number;
  expires_in: number;
}

interface OpenVault {
  snapshot: number;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function joinPath(dir: string, file: string): string {
  return dir.endsWith('/') || dir.endsWith('\\') ? dir + file : `${dir}/${file}`;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Local storage may be missing or throw (disabled by the webview): treat as empty.
const mirror = {
  get(key: string): string | null {
    try {
      return window.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  set(key: string, value: string): void {
    try {
      window.localStorage.setItem(key, value);
    } catch {
      /* mirror unavailable */
    }
  },
  remove(key: string): void {
    try {
      window.localStorage.removeItem(key);
    } catch {
      /* mirror unavailable */
    }
  },
};

function tokenRecordText(answer: TokenAnswerFields): string {
  const record: TokenRecord = {
    accessToken: answer.access_token,
    refreshToken: answer.refresh_token,
    expiresAt: answer.created_at + answer.expires_in,
  };
  return JSON.stringify(record);
}

export class SecureStore {
  private disabled = false;
  private client: OpenVault | null = null;
  private opening: Promise<OpenVault | null> | null = null;
  /** Run-long copy of vault-only values; `null` marks a value deleted during this run. */
  private memory = new Map<StoreKey, string | null>();

  /** True once the vault has been given up for this page. */
  get vaultDisabled(): boolean {
    return this.disabled;
  }

  /** Forgets every opening state and the in-memory values (a page reload does the same). */
  reset(): void {
    this.disabled = false;
    this.client = null;
    this.opening = null;
    this.memory.clear();
  }

  /** Opens the vault once per page; all callers share one opening bounded by 2 s. */
  openVault(): Promise<OpenVault | null> {
    if (this.disabled) return Promise.resolve(null);
    if (this.client) return Promise.resolve(this.client);
    if (!this.opening) this.opening = this.boundedOpening();
    return this.opening;
  }

  private async boundedOpening(): Promise<OpenVault | null> {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<null>((resolve) => {
      timer = setTimeout(() => resolve(null), VAULT_OPEN_TIMEOUT_MS);
    });
    const result = await Promise.race([this.startOpening(), timeout]);
    clearTimeout(timer);
    if (!result) {
      console.warn('[secureStore] vault timed out, only local storage will be used');
      this.disabled = true;
      this.opening = null;
      return null;
    }
    return result;
  }

  private async startOpening(): Promise<OpenVault | null> {
    try {
      const dir = await hostPath.appDataDir();
      const snapshot = await vault.initialize(joinPath(dir, VAULT_FILE));
      try {
        await vault.loadClient(snapshot, VAULT_CLIENT);
      } catch {
        await vault.createClient(snapshot, VAULT_CLIENT);
      }
      // An opening that ends after the bound leaves the store on the mirror.
      if (this.disabled) return null;
      this.client = { snapshot };
      markReached('vault-open');
      return this.client;
    } catch (error) {
      console.warn('[secureStore] vault unavailable:', describe(error));
      this.disabled = true;
      return null;
    }
  }

  private async readVault(key: StoreKey): Promise<string | null> {
    const open = await this.openVault();
    if (!open) return null;
    try {
      const bytes = await vault.getRecord(open.snapshot, VAULT_CLIENT, key);
      if (!bytes || bytes.length === 0) return null;
      return decoder.decode(bytes);
    } catch {
      return null;
    }
  }

  async read(key: StoreKey): Promise<string | null> {
    if (VAULT_ONLY_KEYS.has(key)) {
      mirror.remove(mirrorKey(key));
      if (this.memory.has(key)) return this.memory.get(key) ?? null;
      if (mirror.get(deletionMarkKey(key)) !== null) {
        // Deleted in a run that could not reach the vault: the vault copy is stale.
        this.memory.set(key, null);
        await this.deleteFromVault(key);
        return null;
      }
      const value = await this.readVault(key);
      if (value !== null && !this.memory.has(key)) this.memory.set(key, value);
      return value;
    }
    const mirrored = mirror.get(mirrorKey(key));
    if (mirrored !== null) return mirrored;
    const value = await this.readVault(key);
    if (value !== null) mirror.set(mirrorKey(key), value);
    return value;
  }

  write(key: StoreKey, value: string): Promise<void> {
    return this.writeAll([[key, value]]);
  }

  /**
   * Writes the values together: one vault file holds all of them or none, so a process
   * killed in the middle never leaves half of a set (tokens without their instance).
   */
  async writeAll(entries: ReadonlyArray<readonly [StoreKey, string]>): Promise<void> {
    for (const [key, value] of entries) {
      if (VAULT_ONLY_KEYS.has(key)) {
        mirror.remove(mirrorKey(key));
        this.memory.set(key, value);
      } else {
        mirror.set(mirrorKey(key), value);
      }
    }
    const open = await this.openVault();
    if (!open) return;
    try {
      for (const [key, value] of entries) {
        await vault.saveRecord(open.snapshot, VAULT_CLIENT, key, encoder.encode(value));
      }
      await vault.save(open.snapshot);
      for (const [key, value] of entries) {
        if (VAULT_ONLY_KEYS.has(key) && this.memory.get(key) === value) mirror.remove(deletionMarkKey(key));
      }
    } catch (error) {
      console.warn('[secureStore] vault write failed:', describe(error));
    }
  }

  async delete(key: StoreKey): Promise<void> {
    if (VAULT_ONLY_KEYS.has(key)) {
      this.memory.set(key, null);
      // Marked before the vault is tried: a vault given up for this run keeps its copy.
      mirror.set(deletionMarkKey(key), '1');
    }
    mirror.remove(mirrorKey(key));
    await this.deleteFromVault(key);
  }

  private async deleteFromVault(key: StoreKey): Promise<void> {
    const open = await this.openVault();
    if (!open) return;
    try {
      await vault.removeRecord(open.snapshot, VAULT_CLIENT, key);
      await vault.save(open.snapshot);
      // A write since the deletion clears the mark itself once it reached the vault.
      if (VAULT_ONLY_KEYS.has(key) && this.memory.get(key) === null) mirror.remove(deletionMarkKey(key));
    } catch (error) {
      console.warn('[secureStore] vault delete failed:', describe(error));
    }
  }

  // ---- typed values ----------------------------------------------------------------------

  saveTokens(answer: TokenAnswerFields): Promise<void> {
    return this.write(STORE_KEYS.tokens, tokenRecordText(answer));
  }

  /**
   * Stores a new session in one vault write: the tokens with the instance and client they
   * belong to, which a restart needs all together to restore it.
   */
  saveSession(session: { instanceUrl: string; clientId: string; tokens: TokenAnswerFields }): Promise<void> {
    return this.writeAll([
      [STORE_KEYS.instanceUrl, session.instanceUrl],
      [STORE_KEYS.clientId, session.clientId],
      [STORE_KEYS.tokens, tokenRecordText(session.tokens)],
    ]);
  }

  async loadTokens(): Promise<TokenRecord | null> {
    const text = await this.read(STORE_KEYS.tokens);
    if (text === null) return null;
    try {
      const parsed: unknown = JSON.parse(text);
      return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as TokenRecord) : null;
    } catch {
      return null;
    }
  }

  clearTokens(): Promise<void> {
    return this.delete(STORE_KEYS.tokens);
  }

  async loadInstanceUrl(): Promise<string> {
    return (await this.read(STORE_KEYS.instanceUrl)) ?? '';
  }

  saveInstanceUrl(url: string): Promise<void> {
    return this.write(STORE_KEYS.instanceUrl, url);
  }

  async loadClientId(): Promise<string> {
    return (await this.read(STORE_KEYS.clientId)) ?? '';
  }

  saveClientId(clientId: string): Promise<void> {
    return this.write(STORE_KEYS.clientId, clientId);
  }

  async loadServerHistory(): Promise<string[]> {
    const text = await this.read(STORE_KEYS.serverHistory);
    if (text === null) return [];
    try {
      const parsed: unknown = JSON.parse(text);
      return Array.isArray(parsed) ? parsed.filter((entry): entry is string => typeof entry === 'string') : [];
    } catch {
      return [];
    }
  }

  /** Moves the URL to the front of the history, without duplicates, keeping at most 5. */
  async rememberServer(url: string): Promise<void> {
    const history = (await this.loadServerHistory()).filter((entry) => entry !== url);
    history.unshift(url);
    await this.write(STORE_KEYS.serverHistory, JSON.stringify(history.slice(0, SERVER_HISTORY_LIMIT)));
  }
}

/** The page-wide store. */
export const secureStore = new SecureStore();

