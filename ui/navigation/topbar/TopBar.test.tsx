import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { currentPath, fakeInstance, renderAt } from '../../conversation/channel/fakeInstance';
import type { HistoryEntry } from '../../state/navigationHistory';
import { TopBar } from './TopBar';

const entry = (url: string, label: string, type: string): HistoryEntry => ({ url, label, type, visitedAt: 0 });

function show(history: HistoryEntry[], onOpenAgents?: () => void) {
  const onOpenSearch = vi.fn();
  const { client } = fakeInstance({});
  renderAt(client, '/', [
    { path: '/', element: <TopBar onOpenSearch={onOpenSearch} onOpenAgents={onOpenAgents} history={history} /> },
    { path: '*', element: <TopBar onOpenSearch={onOpenSearch} onOpenAgents={onOpenAgents} history={history} /> },
  ]);
  return { onOpenSearch };
}

describe('top bar', () => {
  it('lists the history with page labels translated; a row navigates and closes the menu', () => {
    show([entry('/channels/aa', 'général', 'private'), entry('/unread', 'unreadPage.title', 'page'), entry('/channels/mm', 'mission x', 'mission')]);
    const history = screen.getByLabelText('Historique');
    fireEvent.click(history);
    expect(screen.getByText('Récents')).toBeTruthy();
    expect(screen.getAllByRole('menuitem').map((r) => r.textContent)).toEqual(['général', 'Messages non lus', 'mission x']);
    fireEvent.click(screen.getByText('Messages non lus'));
    expect(currentPath()).toBe('/unread');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('says when the history is empty, and closes on a press outside but not on the menu', () => {
    show([]);
    fireEvent.click(screen.getByLabelText('Historique'));
    expect(screen.getByText('Aucune page récente')).toBeTruthy();
    fireEvent.mouseDown(screen.getByText('Aucune page récente'));
    // An empty history has no menu entries: the notice stands alone in the open box.
    expect(screen.getByText('Aucune page récente')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByText('Aucune page récente')).toBeNull();
  });

  it('opens the search from its entry, and shows the agents button only with an operation', () => {
    const { onOpenSearch } = show([]);
    fireEvent.click(screen.getByText('Rechercher dans les conversations'));
    expect(onOpenSearch).toHaveBeenCalledTimes(1);
    expect(screen.queryByLabelText('Agents IA')).toBeNull();
  });
});
