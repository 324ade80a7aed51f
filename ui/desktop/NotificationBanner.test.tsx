import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NotificationBanner } from './NotificationBanner';
import { resetNotificationPermission, useNotificationPermission, type PermissionState } from './notificationPermission';

const KEY = 'velnix:notification-banner-dismissed';
const TEXT = 'Activez les notifications pour ne manquer aucun message';

beforeEach(() => {
  localStorage.clear();
  resetNotificationPermission();
});
afterEach(() => {
  cleanup();
  resetNotificationPermission();
});

describe('notification banner', () => {
  it.each<[PermissionState, string | null, boolean]>([
    ['unknown', null, false],
    ['granted', null, false],
    ['denied', null, true],
    ['denied', '1', false],
    ['denied', '0', true],
  ])('permission %s, dismissal %s: shown %s', (permission, stored, visible) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    useNotificationPermission.setState({ permission });
    render(<NotificationBanner />);
    expect(screen.queryByText(TEXT) !== null).toBe(visible);
    // Shown, it is a named region of the window, not loose text outside every landmark.
    if (visible) expect(screen.getByRole('region', { name: 'Notifications' }).textContent).toContain(TEXT);
  });

  it('"Activer" asks for permission and the banner goes once granted', async () => {
    const requestPermission = vi.fn(async () => useNotificationPermission.setState({ permission: 'granted' }));
    useNotificationPermission.setState({ permission: 'denied', requestPermission });
    render(<NotificationBanner />);
    await act(async () => fireEvent.click(screen.getByText('Activer')));
    expect(requestPermission).toHaveBeenCalledTimes(1);
    expect(screen.queryByText(TEXT)).toBeNull();
  });

  it('"Fermer" hides it for good', () => {
    useNotificationPermission.setState({ permission: 'denied' });
    render(<NotificationBanner />);
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByText(TEXT)).toBeNull();
    expect(localStorage.getItem(KEY)).toBe('1');
    cleanup();
    render(<NotificationBanner />);
    expect(screen.queryByText(TEXT)).toBeNull();
  });
});
