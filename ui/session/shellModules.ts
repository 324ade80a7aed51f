// The signed-in shell's views (conversation, navigation, real-time wiring, editor, Markdown)
// are most of the UI's code. They are loaded on demand, so that the loading and sign-in
// screens paint without waiting for them; their registrations still run before the shell
// renders (the root shows the shell only once they are in place).

type Loader = () => Promise<unknown>;

let loader: Loader | null = null;
let loading: Promise<void> | null = null;
let ready = true;

/** Installs what the shell needs before it renders (start-up); `null` removes it (tests). */
export function setShellModulesLoader(load: Loader | null): void {
  loader = load;
  loading = null;
  ready = load === null;
}

/** True once the shell's modules are in place (or none were asked for). */
export function shellModulesReady(): boolean {
  return ready;
}

/**
 * Starts loading the shell's modules, once; settles when they are in place. A failure is
 * logged and still settles, so the shell shows with whatever registered (sign-out stays
 * possible) instead of the window staying on the loading screen.
 */
export function preloadShellModules(): Promise<void> {
  if (ready) return Promise.resolve();
  if (!loading) {
    const load = loader!;
    loading = Promise.resolve()
      .then(load)
      .catch((error: unknown) => console.error('[init] shell modules failed to load:', error))
      .then(() => {
        if (loader === load) ready = true;
      });
  }
  return loading;
}
