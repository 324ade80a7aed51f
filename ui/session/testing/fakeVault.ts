// An in-memory vault behind the fake host, for tests.
import { installFakeHost, type FakeHost } from '../../bridge/fake';
import { base64ToBytes, bytesToBase64 } from '../../bridge';

export interface FakeVault {
  host: FakeHost;
  /** Records of the "velnix" client, as text. */
  records: Map<string, string>;
  saves: number;
}

export interface FakeVaultOptions {
  /** Delay or failure of `vault.initialize`. */
  initialize?: () => Promise<unknown> | unknown;
  records?: Record<string, string>;
}

export function installFakeVault(options: FakeVaultOptions = {}): FakeVault {
  const records = new Map(Object.entries(options.records ?? {}));
  let clientExists = records.size > 0;
  const fake: FakeVault = { host: undefined as unknown as FakeHost, records, saves: 0 };
  fake.host = installFakeHost({
    'path.app_data_dir': () => '/home/user/.local/share/velnix',
    'vault.initialize': async () => {
      await options.initialize?.();
      return 7;
    },
    'vault.load_client': () => {
      if (!clientExists) throw new Error('client not found');
      return null;
    },
    'vault.create_client': () => {
      clientExists = true;
      return null;
    },
    'vault.get_record': ({ key }) => {
      const value = records.get(String(key));
      return value === undefined ? null : bytesToBase64(new TextEncoder().encode(value));
    },
    'vault.save_record': ({ key, value }) => {
      records.set(String(key), new TextDecoder().decode(base64ToBytes(String(value))));
      return null;
    },
    'vault.remove_record': ({ key }) => {
      records.delete(String(key));
      return null;
    },
    'vault.save': () => {
      fake.saves++;
      return null;
    },
  });
  return fake;
}
