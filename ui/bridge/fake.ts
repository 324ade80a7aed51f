// A configurable stand-in for the desktop host, for tests and plain-browser runs.
import { setHostTransport, type HostArgs } from './index';

export type FakeHandler = (args: HostArgs) => unknown | Promise<unknown>;

export interface FakeHost {
  handlers: Map<string, FakeHandler>;
  calls: Array<{ cmd: string; args: HostArgs }>;
  on(cmd: string, handler: FakeHandler): FakeHost;
  uninstall(): void;
}

/** Installs a fake host; commands without a handler reject like a refused operation. */
export function installFakeHost(initial: Record<string, FakeHandler> = {}): FakeHost {
  const host: FakeHost = {
    handlers: new Map(Object.entries(initial)),
    calls: [],
    on(cmd, handler) {
      host.handlers.set(cmd, handler);
      return host;
    },
    uninstall() {
      setHostTransport(null);
    },
  };
  setHostTransport({
    async invoke(cmd, args) {
      host.calls.push({ cmd, args });
      const handler = host.handlers.get(cmd);
      if (!handler) throw new Error(`operation not permitted: ${cmd}`);
      return handler(args);
    },
  });
  return host;
}
