import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { usePresenceStore } from '../../realtime/presenceStore';
import type { CurrentUser } from '../../session/currentUser';
import { StatusMenu } from './StatusMenu';
import { deferred, fakeApi, settingsRecord, WithApi } from './testSupport';

const me: CurrentUser = { id: 'u1', displayName: 'Alice Martin', email: 'alice@example.test' };

function presenceOps() {
  return { setAway: vi.fn(), setAvailable: vi.fn(), updateCustomStatus: vi.fn(), clearCustomStatus: vi.fn() };
}

/** Draws the menu and lets an immediately answered settings read land. */
async function renderMenu({ version = '1.4.2', fake = fakeApi() } = {}) {
  const presence = presenceOps();
  const onClose = vi.fn();
  const onSignOut = vi.fn();
  render(
    <WithApi api={fake.api}>
      <StatusMenu currentUser={me} presence={presence} onSignOut={onSignOut} onClose={onClose} version={version} />
    </WithApi>,
  );
  await act(async () => {});
  return { presence, onClose, onSignOut, ...fake };
}

const button = (name: string) => screen.getByRole('menuitem', { name });

beforeEach(() => {
  usePresenceStore.setState({ myStatus: 'online', myCustomStatus: null });
});

describe('availability', () => {
  it.each([
    { status: 'online' as const, shown: 'Disponible', action: 'Se mettre absent', called: 'setAway' as const },
    { status: 'away' as const, shown: 'Absent', action: 'Se remettre disponible', called: 'setAvailable' as const },
  ])('while $status offers "$action" and closes the menu', async ({ status, shown, action, called }) => {
    usePresenceStore.setState({ myStatus: status });
    const { presence, onClose } = await renderMenu();
    expect(screen.getByText(shown)).toBeTruthy();
    expect(screen.getByText('Alice Martin')).toBeTruthy();
    fireEvent.click(button(action));
    expect(presence[called]).toHaveBeenCalledTimes(1);
    expect(presence.setAway.mock.calls.length + presence.setAvailable.mock.calls.length).toBe(1);
    expect(onClose).toHaveBeenCalled();
  });

  it('redraws when the store changes while open', async () => {
    await renderMenu();
    act(() => usePresenceStore.getState().setMyStatus('away'));
    expect(screen.getByText('Absent')).toBeTruthy();
    expect(button('Se remettre disponible')).toBeTruthy();
  });

  it('does not fail while the presence channel is not there yet', async () => {
    const fake = fakeApi();
    const onClose = vi.fn();
    render(
      <WithApi api={fake.api}>
        <StatusMenu currentUser={me} presence={null} onSignOut={() => {}} onClose={onClose} version="" />
      </WithApi>,
    );
    fireEvent.click(button('Se mettre absent'));
    expect(onClose).toHaveBeenCalled();
    await waitFor(() => expect(fake.get).toHaveBeenCalled());
  });
});

describe('custom status', () => {
  it('shows the current custom status in the header', async () => {
    usePresenceStore.setState({ myCustomStatus: { emoji: '🚗', text: 'En route' } });
    await renderMenu();
    expect(screen.getByTestId('custom-status').textContent).toBe('🚗En route');
  });

  it.each([
    { name: 'an emoji alone', emoji: '☕', text: '', sent: ['☕', null] },
    { name: 'a text alone', emoji: null, text: 'En réunion', sent: [null, 'En réunion'] },
    { name: 'both', emoji: '📅', text: 'En réunion', sent: ['📅', 'En réunion'] },
  ])('saves $name, then closes the menu', async ({ emoji, text, sent }) => {
    const { presence, onClose } = await renderMenu();
    fireEvent.click(button('Mettre à jour le statut'));
    const save = screen.getByRole('button', { name: 'Enregistrer' });
    expect(save).toHaveProperty('disabled', true);
    if (emoji) fireEvent.click(screen.getByRole('button', { name: emoji }));
    if (text) fireEvent.change(screen.getByPlaceholderText('Quel est votre statut ?'), { target: { value: text } });
    expect(save).toHaveProperty('disabled', false);
    fireEvent.click(save);
    expect(presence.updateCustomStatus).toHaveBeenCalledWith(...sent);
    expect(onClose).toHaveBeenCalled();
  });

  it('unchooses the chosen emoji when pressed again, disabling the save', async () => {
    await renderMenu();
    fireEvent.click(button('Mettre à jour le statut'));
    const smile = screen.getByRole('button', { name: '😊' });
    fireEvent.click(smile);
    expect(smile.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(smile);
    expect(smile.getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByRole('button', { name: 'Enregistrer' })).toHaveProperty('disabled', true);
  });

  it('starts from the current status; Enter saves and Escape only stops editing', async () => {
    usePresenceStore.setState({ myCustomStatus: { emoji: '🏠', text: 'Télétravail' } });
    const { presence, onClose } = await renderMenu();
    fireEvent.click(button('Mettre à jour le statut'));
    const field = screen.getByPlaceholderText('Quel est votre statut ?') as HTMLInputElement;
    expect(field.value).toBe('Télétravail');
    expect(document.activeElement).toBe(field);
    expect(field.maxLength).toBe(100);
    expect(screen.getByRole('button', { name: '🏠' }).getAttribute('aria-pressed')).toBe('true');

    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByPlaceholderText('Quel est votre statut ?')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(button('Mettre à jour le statut'));
    const again = screen.getByPlaceholderText('Quel est votre statut ?');
    fireEvent.change(again, { target: { value: 'Au bureau' } });
    fireEvent.keyDown(again, { key: 'Enter' });
    expect(presence.updateCustomStatus).toHaveBeenCalledWith('🏠', 'Au bureau');
    expect(onClose).toHaveBeenCalled();
  });

  it('Enter with nothing chosen sends nothing', async () => {
    const { presence } = await renderMenu();
    fireEvent.click(button('Mettre à jour le statut'));
    fireEvent.keyDown(screen.getByPlaceholderText('Quel est votre statut ?'), { key: 'Enter' });
    expect(presence.updateCustomStatus).not.toHaveBeenCalled();
  });

  it('"Effacer" clears the status and closes the menu', async () => {
    usePresenceStore.setState({ myCustomStatus: { emoji: '🤒', text: 'Malade' } });
    const { presence, onClose } = await renderMenu();
    fireEvent.click(button('Mettre à jour le statut'));
    fireEvent.click(screen.getByRole('button', { name: 'Effacer' }));
    expect(presence.clearCustomStatus).toHaveBeenCalledTimes(1);
    expect(presence.updateCustomStatus).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });
});

describe('notification pause', () => {
  it('is disabled while the settings are read, then follows the server flag', async () => {
    const fake = fakeApi();
    const read = deferred<unknown>();
    fake.get.mockReturnValue(read.promise);
    await renderMenu({ fake });
    expect(fake.get).toHaveBeenCalledWith('/velnix/api/v1/settings');
    expect(button('Suspendre les notifications')).toHaveProperty('disabled', true);
    await act(async () => read.resolve(settingsRecord({ dndEnabled: true })));
    expect(button('Réactiver les notifications')).toHaveProperty('disabled', false);
  });

  it('a failed read leaves the offer to pause', async () => {
    const fake = fakeApi();
    const read = deferred<unknown>();
    fake.get.mockReturnValue(read.promise);
    await renderMenu({ fake });
    expect(fake.get).toHaveBeenCalledWith('/velnix/api/v1/settings');
    await act(async () => read.reject(new Error('offline')));
    expect(button('Suspendre les notifications')).toHaveProperty('disabled', false);
    expect(screen.queryByRole('menuitem', { name: 'Réactiver les notifications' })).toBeNull();
    // The offer works: pressing it pauses.
    fireEvent.click(button('Suspendre les notifications'));
    expect(fake.patch).toHaveBeenCalledWith('/velnix/api/v1/settings', { dnd_enabled: true });
    expect(button('Réactiver les notifications')).toBeTruthy();
  });

  it('flips at once, sends the new value and keeps the menu open', async () => {
    const fake = fakeApi();
    const change = deferred<unknown>();
    fake.patch.mockReturnValue(change.promise);
    const { onClose } = await renderMenu({ fake });
    await waitFor(() => expect(button('Suspendre les notifications')).toHaveProperty('disabled', false));
    fireEvent.click(button('Suspendre les notifications'));
    expect(fake.patch).toHaveBeenCalledWith('/velnix/api/v1/settings', { dnd_enabled: true });
    expect(button('Réactiver les notifications')).toBeTruthy();
    await act(async () => change.resolve({}));
    expect(button('Réactiver les notifications')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('flips back when the change fails', async () => {
    const fake = fakeApi();
    fake.get.mockResolvedValue(settingsRecord({ dndEnabled: true }));
    const change = deferred<unknown>();
    fake.patch.mockReturnValue(change.promise);
    await renderMenu({ fake });
    await waitFor(() => expect(button('Réactiver les notifications')).toHaveProperty('disabled', false));
    fireEvent.click(button('Réactiver les notifications'));
    expect(fake.patch).toHaveBeenCalledWith('/velnix/api/v1/settings', { dnd_enabled: false });
    expect(button('Suspendre les notifications')).toBeTruthy();
    await act(async () => change.reject(new Error('500')));
    expect(button('Réactiver les notifications')).toBeTruthy();
  });
});

describe('sign-out and footer', () => {
  it('closes the menu before signing out', async () => {
    const { onClose, onSignOut } = await renderMenu();
    const order: string[] = [];
    onClose.mockImplementation(() => order.push('close'));
    onSignOut.mockImplementation(() => order.push('signOut'));
    fireEvent.click(button('Se déconnecter'));
    expect(order).toEqual(['close', 'signOut']);
  });

  it.each([
    { version: '1.4.2', footer: 'velnix v1.4.2' },
    { version: '', footer: null },
  ])('version "$version" gives footer $footer', async ({ version, footer }) => {
    await renderMenu({ version });
    expect(screen.queryByText(/^velnix v/)?.textContent ?? null).toBe(footer);
  });
});
