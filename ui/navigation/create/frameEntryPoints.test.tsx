// Every way into the creation dialogs and the agents dialog, clicked in the real frame.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../../api/context';
import { FrameLayout } from '../../conversation/frame/FrameLayout';
import { channel } from '../../realtime/testing/fixtures';
import { useAppStore } from '../../state/appStore';
import { BASE, standIn } from './instanceStandIn';

function showFrame() {
  const { client } = standIn({ 'GET /actors/agents': () => [], 'GET /channels/p1/active_project': () => ({ project: null }) });
  render(
    <ApiProvider client={client} baseUrl={BASE}>
      <MemoryRouter>
        <FrameLayout currentUser={{ id: 'me', displayName: 'Camille Martin', email: 'c@example.test' }} onSignOut={() => {}} version="1.0" />
      </MemoryRouter>
    </ApiProvider>,
  );
}

const dialogTitle = () => screen.queryByRole('dialog')?.getAttribute('aria-label') ?? screen.queryByRole('dialog')?.querySelector('h2')?.textContent ?? null;
const plusMenuShown = () => screen.queryByTestId('plus-menu') !== null;

/** A press as the mouse gives it: down, up, click. */
function press(element: Element) {
  fireEvent.mouseDown(element);
  fireEvent.mouseUp(element);
  fireEvent.click(element);
}

beforeEach(() => {
  useAppStore.getState().reset();
  localStorage.clear();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('entry points', () => {
  it('the rail\'s "+" opens the plus menu and closes it again; a press elsewhere closes it', () => {
    showFrame();
    const plus = screen.getByRole('button', { name: 'Créer' });
    press(plus);
    expect(plusMenuShown()).toBe(true);
    press(plus);
    expect(plusMenuShown()).toBe(false);
    press(plus);
    press(screen.getByTestId('app-frame'));
    expect(plusMenuShown()).toBe(false);
  });

  it('Escape closes the plus menu but not the creation dialog it opened', () => {
    showFrame();
    const plus = screen.getByRole('button', { name: 'Créer' });
    press(plus);
    fireEvent.keyDown(document.activeElement ?? document, { key: 'Escape' });
    expect(plusMenuShown()).toBe(false);
    press(plus);
    press(screen.getByRole('menuitem', { name: 'Créer un canal' }));
    fireEvent.keyDown(document.activeElement ?? document, { key: 'Escape' });
    expect(dialogTitle()).toBe('Créer un canal');
  });

  it.each([
    ['Créer un canal', 'Créer un canal'],
    ['Nouveau projet', 'Nouveau projet'],
    ['Nouveau message', 'Nouveau message'],
  ])('the plus menu entry "%s" closes the menu and opens its dialog', (entry, title) => {
    showFrame();
    press(screen.getByRole('button', { name: 'Créer' }));
    press(screen.getByRole('menuitem', { name: entry }));
    expect(plusMenuShown()).toBe(false);
    expect(dialogTitle()).toBe(title);
  });

  it('the sidebar\'s "Annuaire" opens the new direct message dialog', () => {
    showFrame();
    press(screen.getByRole('button', { name: 'Annuaire' }));
    expect(dialogTitle()).toBe('Nouveau message');
  });

  it.each([
    ['Canaux', 'Créer un canal'],
    ['Projets', 'Nouveau projet'],
  ])('the sidebar section "%s" offers "%s", which opens that dialog', (section, entry) => {
    useAppStore.getState().setChannels([channel({ id: 'p1', name: 'bail', channelType: 'project' })]);
    showFrame();
    press(document.querySelector(`[aria-haspopup="menu"][aria-label="${section}"]`)!);
    press(screen.getByRole('menuitem', { name: entry }));
    expect(dialogTitle()).toBe(entry);
  });

  it('the direct messages "+" opens the new direct message dialog', () => {
    showFrame();
    press(within(screen.getByTestId('navigation-rail')).getByRole('button', { name: 'Messages directs' }));
    press(screen.getByRole('button', { name: 'Nouveau message' }));
    expect(dialogTitle()).toBe('Nouveau message');
  });

  it('the top bar\'s "Agents IA" opens the agents dialog', async () => {
    showFrame();
    press(screen.getByRole('button', { name: 'Agents IA' }));
    await act(async () => {});
    expect(dialogTitle()).toBe('Agents IA');
  });
});
