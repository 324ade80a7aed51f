import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UserSettings } from '../../api/types';
import type { CurrentUser } from '../../session/currentUser';
import { SettingsDialog } from './SettingsDialog';
import { BASE, deferred, fakeApi, settingsRecord, WithApi } from './testSupport';

const KEY = 'velnix_desktop_notifications_enabled';
const me: CurrentUser = {
  id: 'u1',
  displayName: 'Alice Martin',
  email: 'alice@example.test',
  firstName: 'Alice',
  lastName: '',
  avatarUrl: '/avatars/old.png',
};

function renderDialog(fake = fakeApi()) {
  const onClose = vi.fn();
  const onSignOut = vi.fn();
  const onAvatarChanged = vi.fn();
  render(
    <WithApi api={fake.api}>
      <SettingsDialog open onClose={onClose} currentUser={me} onSignOut={onSignOut} onAvatarChanged={onAvatarChanged} />
    </WithApi>,
  );
  return { onClose, onSignOut, onAvatarChanged, ...fake };
}

async function openPreferences(settings: Partial<UserSettings> = {}) {
  const fake = fakeApi();
  fake.get.mockResolvedValue(settingsRecord(settings));
  const rendered = renderDialog(fake);
  await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Préférences' })));
  return rendered;
}

const toggle = (name: string) => screen.getByRole('switch', { name });
const checked = (name: string) => toggle(name).getAttribute('aria-checked');

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('frame of the dialog', () => {
  it('opens on the profile tab with the names, "—" for an empty one', () => {
    renderDialog();
    expect(screen.getByRole('tab', { name: 'Profil' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('Alice Martin')).toBeTruthy();
    expect(screen.getByText('alice@example.test')).toBeTruthy();
    expect(screen.getByText('Prénom').nextSibling?.textContent).toBe('Alice');
    expect(screen.getByText('Nom').nextSibling?.textContent).toBe('—');
  });

  it('a press on the backdrop closes, a press inside does not', () => {
    const { onClose } = renderDialog();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('settings-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('sign-out closes the dialog first', () => {
    const { onClose, onSignOut } = renderDialog();
    const order: string[] = [];
    onClose.mockImplementation(() => order.push('close'));
    onSignOut.mockImplementation(() => order.push('signOut'));
    fireEvent.click(screen.getByRole('button', { name: 'Se déconnecter' }));
    expect(order).toEqual(['close', 'signOut']);
  });
});

describe('profile photo', () => {
  const choose = (file: File) => fireEvent.change(screen.getByTestId('photo-chooser'), { target: { files: [file] } });
  const image = () => screen.getByRole('button', { name: 'Changer la photo de profil' }).querySelector('img');

  it('refuses a file that is not an image and sends nothing', () => {
    const { uploadAvatar } = renderDialog();
    choose(new File(['%PDF'], 'cv.pdf', { type: 'application/pdf' }));
    expect(screen.getByRole('alert').textContent).toBe('Choisissez une image.');
    expect(uploadAvatar).not.toHaveBeenCalled();
  });

  it('uploads an image, shows a spinner meanwhile, then the new photo', async () => {
    const fake = fakeApi();
    const upload = deferred<unknown>();
    fake.uploadAvatar.mockReturnValue(upload.promise);
    const { onAvatarChanged } = renderDialog(fake);
    expect(image()?.getAttribute('src')).toBe(`${BASE}/avatars/old.png`);
    const file = new File(['png'], 'me.png', { type: 'image/png' });
    choose(file);
    expect(fake.uploadAvatar).toHaveBeenCalledWith(file);
    expect(screen.getByRole('button', { name: 'Changer la photo de profil' })).toHaveProperty('disabled', true);
    expect(screen.getByTestId('photo-spinner')).toBeTruthy();
    await act(async () => upload.resolve({ ...me, avatarUrl: '/avatars/new.png' }));
    expect(onAvatarChanged).toHaveBeenCalledWith('/avatars/new.png');
    expect(image()?.getAttribute('src')).toBe(`${BASE}/avatars/new.png`);
    expect(screen.queryByTestId('photo-spinner')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByTestId('photo-chooser') as HTMLInputElement).value).toBe('');
  });

  it('a failed upload shows the error and keeps the old photo', async () => {
    const fake = fakeApi();
    fake.uploadAvatar.mockRejectedValue(new Error('413'));
    const { onAvatarChanged } = renderDialog(fake);
    await act(async () => choose(new File(['png'], 'me.png', { type: 'image/png' })));
    expect(screen.getByRole('alert').textContent).toBe('Échec du téléversement. Réessayez.');
    expect(image()?.getAttribute('src')).toBe(`${BASE}/avatars/old.png`);
    expect(onAvatarChanged).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Changer la photo de profil' })).toHaveProperty('disabled', false);
  });
});

describe('preferences', () => {
  it('reads the settings once, showing "..." meanwhile', async () => {
    const fake = fakeApi();
    const read = deferred<unknown>();
    fake.get.mockReturnValue(read.promise);
    renderDialog(fake);
    expect(fake.get).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('tab', { name: 'Préférences' }));
    expect(screen.getByTestId('settings-loading').textContent).toBe('...');
    await act(async () => read.resolve(settingsRecord()));
    expect(checked('Digest par email')).toBe('true');
    fireEvent.click(screen.getByRole('tab', { name: 'Profil' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Préférences' }));
    expect(fake.get).toHaveBeenCalledTimes(1);
    expect(fake.get).toHaveBeenCalledWith('/velnix/api/v1/settings');
  });

  it('a failed read leaves the tab empty', async () => {
    const fake = fakeApi();
    fake.get.mockRejectedValue(new Error('offline'));
    renderDialog(fake);
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Préférences' })));
    expect(screen.queryByRole('switch')).toBeNull();
    expect(screen.queryByTestId('settings-loading')).toBeNull();
  });

  it.each([
    { label: 'Digest par email', field: { emailDigestEnabled: true }, body: { email_digest_enabled: false } },
    { label: 'Aperçu du message', field: { showMessagePreview: false }, body: { show_message_preview: true } },
    { label: 'Mode Ne pas déranger', field: { dndEnabled: false }, body: { dnd_enabled: true } },
    {
      label: 'Les @mentions percent le DND',
      field: { dndEnabled: true, mentionsBypassDnd: true },
      body: { mentions_bypass_dnd: false },
    },
  ])('"$label" changes at once, sends $body, and is put back when refused', async ({ label, field, body }) => {
    const { patch } = await openPreferences(field);
    const change = deferred<unknown>();
    patch.mockReturnValue(change.promise);
    const before = checked(label);
    fireEvent.click(toggle(label));
    expect(checked(label)).not.toBe(before);
    expect(screen.getByText('Enregistrement...')).toBeTruthy();
    expect(patch).toHaveBeenCalledWith('/velnix/api/v1/settings', body);
    await act(async () => change.reject(new Error('500')));
    expect(checked(label)).toBe(before);
    expect(screen.queryByText('Enregistrement...')).toBeNull();
  });

  it('keeps an accepted change', async () => {
    const { patch } = await openPreferences({ showMessagePreview: true });
    await act(async () => fireEvent.click(toggle('Aperçu du message')));
    expect(patch).toHaveBeenCalledTimes(1);
    expect(checked('Aperçu du message')).toBe('false');
    expect(screen.queryByText('Enregistrement...')).toBeNull();
  });

  it('a refused first change puts back the record from before it, undoing a second one too', async () => {
    const { patch } = await openPreferences({ showMessagePreview: true, emailDigestEnabled: true });
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    patch.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    fireEvent.click(toggle('Aperçu du message'));
    fireEvent.click(toggle('Digest par email'));
    expect(patch).toHaveBeenLastCalledWith('/velnix/api/v1/settings', { email_digest_enabled: false });
    await act(async () => first.reject(new Error('500')));
    expect(checked('Aperçu du message')).toBe('true');
    expect(checked('Digest par email')).toBe('true');
    await act(async () => second.resolve({}));
  });

  it('the digest interval list follows the digest switch and sends a number', async () => {
    const { patch } = await openPreferences({ emailDigestEnabled: true, emailDigestInterval: 240 });
    const list = () => screen.queryByRole('combobox', { name: 'Fréquence du digest' }) as HTMLSelectElement | null;
    expect(list()?.value).toBe('240');
    expect(Array.from(list()!.options).map((o) => [o.value, o.textContent])).toEqual([
      ['15', 'Toutes les 15 minutes'],
      ['30', 'Toutes les 30 minutes'],
      ['60', 'Toutes les heures'],
      ['240', 'Toutes les 4 heures'],
    ]);
    await act(async () => fireEvent.change(list()!, { target: { value: '30' } }));
    expect(patch).toHaveBeenLastCalledWith('/velnix/api/v1/settings', { email_digest_interval: 30 });
    await act(async () => fireEvent.click(toggle('Digest par email')));
    expect(list()).toBeNull();
    await act(async () => fireEvent.click(toggle('Digest par email')));
    expect(list()?.value).toBe('30');
  });

  it.each([
    { stored: {}, start: '22:00', end: '08:00' },
    { stored: { dndStart: '20:30', dndEnd: '07:15' }, start: '20:30', end: '07:15' },
  ])('do not disturb with $stored shows $start–$end', async ({ stored, start, end }) => {
    await openPreferences({ dndEnabled: true, ...stored });
    expect(screen.getByTestId('dnd-schedule').textContent).toBe(`Les notifications sont suspendues de ${start} à ${end}`);
    expect((screen.getByLabelText('De') as HTMLInputElement).value).toBe(start);
    expect((screen.getByLabelText('À') as HTMLInputElement).value).toBe(end);
  });

  it('saves a changed time, but not a cleared field', async () => {
    const { patch } = await openPreferences({ dndEnabled: true });
    await act(async () => fireEvent.change(screen.getByLabelText('À'), { target: { value: '09:30' } }));
    expect(patch).toHaveBeenCalledWith('/velnix/api/v1/settings', { dnd_end: '09:30' });
    expect(screen.getByTestId('dnd-schedule').textContent).toBe('Les notifications sont suspendues de 22:00 à 09:30');
    patch.mockClear();
    await act(async () => fireEvent.change(screen.getByLabelText('De'), { target: { value: '' } }));
    expect(patch).not.toHaveBeenCalled();
  });

  it('hides the times, the mention row and the schedule line while do not disturb is off', async () => {
    await openPreferences({ dndEnabled: false });
    expect(screen.queryByLabelText('De')).toBeNull();
    expect(screen.queryByRole('switch', { name: 'Les @mentions percent le DND' })).toBeNull();
    expect(screen.queryByTestId('dnd-schedule')).toBeNull();
  });
});

describe('desktop notifications on this machine', () => {
  it.each([
    { stored: null, shown: 'true', after: 'false' },
    { stored: 'true', shown: 'true', after: 'false' },
    { stored: 'false', shown: 'false', after: 'true' },
    { stored: '0', shown: 'true', after: 'false' },
  ])('stored $stored shows $shown; a press stores "$after" and asks the server nothing', async ({ stored, shown, after }) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    const { patch } = await openPreferences();
    expect(checked('Notifications bureau')).toBe(shown);
    fireEvent.click(toggle('Notifications bureau'));
    expect(localStorage.getItem(KEY)).toBe(after);
    expect(checked('Notifications bureau')).toBe(after);
    expect(patch).not.toHaveBeenCalled();
  });

  it('unreadable storage counts as enabled and a failed write keeps the dialog working', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await openPreferences();
    expect(checked('Notifications bureau')).toBe('true');
    fireEvent.click(toggle('Notifications bureau'));
    expect(checked('Notifications bureau')).toBe('false');
  });
});

describe('title while saving', () => {
  it('shows the saving note beside the title', async () => {
    const { patch } = await openPreferences();
    patch.mockReturnValue(new Promise(() => {}));
    fireEvent.click(toggle('Aperçu du message'));
    const heading = screen.getByRole('heading', { level: 2 });
    expect(within(heading).getByText('Enregistrement...')).toBeTruthy();
    expect(heading.textContent).toBe('ParamètresEnregistrement...');
  });
});
