import { describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../state/appStore';
import { startDockBadge } from './dockBadge';

describe('dock badge', () => {
  it('follows the total unread count and is removed at 0', () => {
    const app = createAppStore();
    const setBadge = vi.fn(async () => null);
    const stop = startDockBadge(app, setBadge);
    app.getState().setUnreadCount('a', 2);
    app.getState().setUnreadCount('b', 3);
    app.getState().addMessage('a', { id: 'm', channelId: 'a', createdAt: 'x' } as never);
    app.getState().clearUnreadCount('a');
    app.getState().setUnreadCount('b', 0);
    expect(setBadge.mock.calls).toEqual([[2], [5], [3], [null]]);
    stop();
    expect(setBadge).toHaveBeenCalledTimes(4);
  });

  it('shows the count already there at start, ignores refusals and clears itself when stopped', async () => {
    const app = createAppStore();
    app.getState().setUnreadCount('a', 4);
    const setBadge = vi.fn(async () => {
      throw new Error('no session bus');
    });
    const stop = startDockBadge(app, setBadge);
    expect(setBadge.mock.calls).toEqual([[4]]);
    stop();
    expect(setBadge.mock.calls).toEqual([[4], [null]]);
    app.getState().setUnreadCount('a', 9);
    expect(setBadge).toHaveBeenCalledTimes(2);
    await Promise.resolve();
  });
});
