import { afterEach, describe, expect, it } from 'vitest';
import { AppFrame } from './conversation/frame/AppFrame';
import { DESKTOP_SERVICE } from './desktop/sessionWiring';
import { REALTIME_SERVICE } from './realtime/sessionWiring';
import { registerSessionFrame, sessionFrame, sessionServices } from './session/sessionServices';
import { loadShellModules } from './shellLoader';

afterEach(() => registerSessionFrame(null));

describe('the signed-in shell loader', () => {
  it('installs the application frame and the session services', async () => {
    expect(sessionFrame()).toBeNull();
    await loadShellModules();
    expect(sessionFrame()).toBe(AppFrame);
    expect(sessionServices().map((s) => s.name)).toEqual(expect.arrayContaining([REALTIME_SERVICE, DESKTOP_SERVICE]));
  });
});
