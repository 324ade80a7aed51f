import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DownloadEvent } from '../bridge';
import { UpdateDialog } from './UpdateDialog';
import { createUpdater, type InstallMode, type OfferedRelease, type UpdateStatus } from './updaterState';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64)';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function hostFor(offered: OfferedRelease) {
  return {
    check: vi.fn(async () => offered),
    downloadAndInstall: vi.fn(async (_onEvent: (e: DownloadEvent) => void) => {}),
    restart: vi.fn(async () => null),
    open: vi.fn(async () => null),
  };
}

const release = (fields: Partial<OfferedRelease> = {}): OfferedRelease => ({
  version: '0.7.0',
  currentVersion: '0.6.23',
  date: null,
  body: null,
  ...fields,
});

async function shown(agent: string, offered: OfferedRelease, status: UpdateStatus) {
  const host = hostFor(offered);
  const updater = createUpdater(host, agent);
  await updater.getState().check();
  if (status !== 'available') updater.setState({ status });
  render(<UpdateDialog updater={updater} />);
  return { host, updater };
}

function buttons(): string[] {
  return screen.queryAllByRole('button').map((b) => b.textContent ?? '');
}

describe('update dialog', () => {
  const cases: Array<[string, string, OfferedRelease, UpdateStatus, InstallMode, string, string[]]> = [
    ['available, automatic', LINUX, release(), 'available', 'automatic', "La version 0.7.0 d'Velnix est prête à être installée.", ['Plus tard', 'Installer et redémarrer']],
    ['available, macOS', MAC, release(), 'available', 'dmg-download', "La version 0.7.0 d'Velnix est disponible. Téléchargez le DMG, puis remplacez Velnix dans Applications.", ['Plus tard', 'Télécharger le DMG']],
    ['available, host cannot install', LINUX, release({ installMode: 'manual' }), 'available', 'package-download', "La version 0.7.0 d'Velnix est disponible. Téléchargez-la depuis la page de téléchargement, puis installez-la.", ['Plus tard', 'Ouvrir la page de téléchargement']],
    ['error, automatic', LINUX, release(), 'error', 'automatic', "L'installation de la mise à jour a échoué. Réessayez ou redémarrez l'application.", ['Plus tard', 'Réessayer']],
    ['error, macOS', MAC, release(), 'error', 'dmg-download', "Le téléchargement n'a pas pu être ouvert. Réessayez.", ['Plus tard', 'Réessayer']],
    ['error, host cannot install', LINUX, release({ canInstall: false }), 'error', 'package-download', "Le téléchargement n'a pas pu être ouvert. Réessayez.", ['Plus tard', 'Réessayer']],
    ['downloading', LINUX, release(), 'downloading', 'automatic', 'Téléchargement de la version 0.7.0 en cours…', []],
  ];

  it.each(cases)('%s', async (_name, agent, offered, status, mode, message, labels) => {
    const { updater } = await shown(agent, offered, status);
    expect(updater.getState().installMode).toBe(mode);
    expect(screen.getByRole('dialog').textContent).toContain('Nouvelle version disponible');
    expect(screen.getByText(message)).toBeTruthy();
    expect(buttons()).toEqual(labels);
    expect(screen.queryAllByRole('progressbar')).toHaveLength(status === 'downloading' ? 1 : 0);
  });

  it('is hidden while idle', () => {
    const updater = createUpdater(hostFor(release()), LINUX);
    const { container } = render(<UpdateDialog updater={updater} />);
    expect(container.innerHTML).toBe('');
  });

  it('"Plus tard" closes it for that version', async () => {
    const { updater } = await shown(LINUX, release(), 'available');
    fireEvent.click(screen.getByText('Plus tard'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(() => updater.getState().check());
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('"Télécharger le DMG" opens the browser and closes the dialog', async () => {
    const { host } = await shown(MAC, release(), 'available');
    await act(async () => fireEvent.click(screen.getByText('Télécharger le DMG')));
    expect(host.open).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('"Installer et redémarrer" shows the progress bar filling with the download', async () => {
    const { host } = await shown(LINUX, release(), 'available');
    let emit!: (e: DownloadEvent) => void;
    let finish!: () => void;
    host.downloadAndInstall.mockImplementation((onEvent) => {
      emit = onEvent;
      return new Promise<void>((r) => (finish = r));
    });
    await act(async () => fireEvent.click(screen.getByText('Installer et redémarrer')));
    act(() => {
      emit({ event: 'Started', data: { contentLength: 200 } });
      emit({ event: 'Progress', data: { chunkLength: 50 } });
    });
    const bar = screen.getByRole('progressbar');
    expect(bar.getAttribute('aria-valuenow')).toBe('25');
    expect((bar.firstChild as HTMLElement).style.width).toBe('25%');
    expect(buttons()).toEqual([]);
    await act(async () => finish());
    expect(host.restart).toHaveBeenCalledTimes(1);
  });
});
