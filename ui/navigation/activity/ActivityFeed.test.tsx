import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ActivityItem } from '../../api/types';
import { currentPath, Failure, fakeInstance, renderAt } from '../../conversation/channel/fakeInstance';
import { t } from '../../i18n';
import { ActivityFeed } from './ActivityFeed';
import { withDayHeadings } from './dayLabel';

const NOW = new Date(2026, 11, 16, 10, 30);
const at = (day: number, hour: number) => new Date(2026, 11, day, hour, 5).toISOString();

function item(id: string, fields: Partial<ActivityItem> = {}): ActivityItem {
  return { id, kind: 'mention', actorName: 'Bob', channelId: 'c1', channelName: 'général', createdAt: at(16, 9), ...fields };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('day headings', () => {
  it('heads today, yesterday and older days once each, in the order received', () => {
    const items = [item('a', { createdAt: at(16, 9) }), item('b', { createdAt: at(16, 8) }), item('c', { createdAt: at(15, 23) }), item('d', { createdAt: at(10, 12) })];
    const headings = withDayHeadings(items, NOW, t).map((e) => e.heading);
    const older = new Date(2026, 11, 10).toLocaleDateString(undefined, { weekday: 'long', month: 'long', day: 'numeric' });
    expect(headings).toEqual(["Aujourd'hui", null, 'Hier', older]);
  });

  it('heads again when the day comes back after another one', () => {
    const items = [item('a', { createdAt: at(16, 9) }), item('b', { createdAt: at(15, 9) }), item('c', { createdAt: at(16, 8) })];
    expect(withDayHeadings(items, NOW, t).map((e) => e.heading)).toEqual(["Aujourd'hui", 'Hier', "Aujourd'hui"]);
  });
});

describe('activity feed', () => {
  function show(routes: Record<string, unknown>) {
    const instance = fakeInstance(routes);
    renderAt(instance.client, '/', [
      { path: '/', element: <ActivityFeed /> },
      { path: '/channels/:id', element: <p>channel page</p> },
    ]);
    return instance;
  }

  it('shows mentions and reactions, a missing emoji as 👍, and opens the channel', async () => {
    show({
      'GET /activity': {
        items: [
          item('m1', { preview: 'tu peux relire ?' }),
          item('r1', { kind: 'reaction', actorName: '', channelId: 'c2', channelName: 'produit', emoji: null }),
          item('r2', { kind: 'reaction', emoji: '🎉' }),
        ],
      },
    });
    expect(screen.getByText('…')).toBeTruthy();
    await screen.findByText('tu peux relire ?');
    const rows = screen.getAllByRole('button').map((b) => b.textContent);
    expect(rows[0]).toContain('Bob vous a mentionné · général');
    expect(rows[1]).toMatch(/^👍\? a réagi à votre message · produit/);
    expect(rows[2]).toMatch(/^🎉Bob a réagi/);
    fireEvent.click(screen.getAllByRole('button')[1]);
    expect(currentPath()).toBe('/channels/c2');
  });

  it('asks for 50 items when shown and again on focus; a failure keeps the list', async () => {
    let answer: unknown = { items: [item('m1', { preview: 'premier' })] };
    const s = show({ 'GET /activity': () => answer });
    await screen.findByText('premier');
    expect(s.requests.map((r) => r.path)).toEqual(['/activity?limit=50']);
    answer = new Failure(500);
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(s.requests).toHaveLength(2));
    expect(screen.getByText('premier')).toBeTruthy();
    answer = { items: [item('m2', { preview: 'second' })] };
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await screen.findByText('second');
  });

  it('shows the empty feed when there is nothing, or when the first request fails', async () => {
    show({ 'GET /activity': new Failure(503) });
    await screen.findByText('Rien pour le moment');
    expect(screen.getByText('Les mentions et réactions à vos messages apparaîtront ici')).toBeTruthy();
  });
});
