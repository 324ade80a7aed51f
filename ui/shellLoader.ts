// What the signed-in shell draws, with its session services. Loaded on demand so the first
// paint does not wait for it: only dynamic imports here.
import { registerSessionFrame } from './session/sessionServices';

export function loadShellModules(): Promise<unknown> {
  return Promise.all([
    import('./realtime/sessionWiring').then(({ installRealtimeSession }) => installRealtimeSession()),
    import('./conversation/frame/AppFrame').then(({ AppFrame }) => registerSessionFrame(AppFrame)),
    import('./desktop/sessionWiring').then(({ installDesktopSession }) => installDesktopSession()),
  ]);
}
