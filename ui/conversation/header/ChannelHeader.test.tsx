import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ChannelHeader, type ChannelHeaderProps, type SidePanel } from './ChannelHeader';

type HeaderChannel = ChannelHeaderProps['channel'];
const base: HeaderChannel = { name: 'general', topic: 'Tout le monde', channelType: 'public', notificationPreference: 'all_messages', isFavorite: false };

function setup(channel: Partial<HeaderChannel> = {}, props: Partial<ChannelHeaderProps> = {}) {
  const handlers = {
    onSidePanelChange: vi.fn(),
    onSetNotificationPreference: vi.fn(() => Promise.resolve(true)),
    onToggleFavorite: vi.fn(() => Promise.resolve(true)),
    onLeave: vi.fn(),
    onOpenDetails: vi.fn(),
  };
  const view = render(<ChannelHeader channel={{ ...base, ...channel }} sidePanel={null} memberCount={3} {...handlers} {...props} />);
  return { ...handlers, view };
}

function deferredAnswer() {
  let settle!: (ok: boolean) => void;
  const promise = new Promise<boolean>((resolve) => (settle = resolve));
  return { promise, settle };
}

describe('ChannelHeader', () => {
  it.each([
    ['private', 'lucide-lock'],
    ['direct', 'lucide-message-square'],
    ['public', 'lucide-hash'],
    ['mission', 'lucide-hash'],
  ])('draws the %s type icon', (channelType, iconClass) => {
    const { view } = setup({ channelType });
    expect(view.container.querySelector('header svg')?.getAttribute('class')).toContain(iconClass);
  });

  it('shows the topic with its separator, and neither without a topic', () => {
    const { view } = setup();
    expect(screen.getByText('Tout le monde')).toBeTruthy();
    expect(screen.getByTestId('topic-separator')).toBeTruthy();
    view.unmount();
    setup({ topic: null });
    expect(screen.queryByTestId('topic-separator')).toBeNull();
  });

  it.each([
    [0, '0'],
    [12, '12'],
    [null, null],
  ])('shows a member count of %s as %s', (count, text) => {
    setup({}, { memberCount: count });
    expect(screen.getByTitle('Membres').textContent).toBe(text ?? '');
  });

  it.each<[SidePanel, 'Membres' | 'Messages épinglés', SidePanel]>([
    [null, 'Membres', 'members'],
    ['members', 'Membres', null],
    ['pins', 'Membres', 'members'],
    [null, 'Messages épinglés', 'pins'],
    ['pins', 'Messages épinglés', null],
  ])('with panel %s, %s sets %s', (panel, button, next) => {
    const { onSidePanelChange } = setup({}, { sidePanel: panel });
    expect(screen.getByTitle(button).getAttribute('aria-pressed')).toBe(String(panel !== null && button === (panel === 'members' ? 'Membres' : 'Messages épinglés')));
    fireEvent.click(screen.getByTitle(button));
    expect(onSidePanelChange).toHaveBeenCalledWith(next);
  });

  it('mutes at once and shows the bell again when the server refuses', async () => {
    const answer = deferredAnswer();
    const onSetNotificationPreference = vi.fn(() => answer.promise);
    setup({}, { onSetNotificationPreference });
    fireEvent.click(screen.getByTitle('Mettre en sourdine'));
    expect(onSetNotificationPreference).toHaveBeenCalledWith('muted');
    expect(screen.getByTitle('Réactiver les notifications').querySelector('[data-icon="bell-off"]')).toBeTruthy();
    await act(async () => answer.settle(false));
    expect(screen.getByTitle('Mettre en sourdine').querySelector('[data-icon="bell"]')).toBeTruthy();
  });

  it('unmutes a muted channel with "all_messages"', () => {
    const { onSetNotificationPreference } = setup({ notificationPreference: 'muted' });
    fireEvent.click(screen.getByTitle('Réactiver les notifications'));
    expect(onSetNotificationPreference).toHaveBeenCalledWith('all_messages');
  });

  it('follows the channel when its preference changes elsewhere', () => {
    const { view, ...handlers } = setup();
    view.rerender(<ChannelHeader channel={{ ...base, notificationPreference: 'muted' }} sidePanel={null} {...handlers} />);
    expect(screen.getByTitle('Réactiver les notifications')).toBeTruthy();
  });

  it('toggles the favourite star and puts it back on refusal', async () => {
    const answer = deferredAnswer();
    setup({}, { onToggleFavorite: vi.fn(() => answer.promise) });
    fireEvent.click(screen.getByTitle('Ajouter aux favoris'));
    expect(screen.getByTitle('Retirer des favoris').querySelector('[data-filled]')).toBeTruthy();
    await act(async () => answer.settle(false));
    expect(screen.getByTitle('Ajouter aux favoris').querySelector('[data-filled]')).toBeNull();
  });

  it('has no favourite button without the operation', () => {
    setup({}, { onToggleFavorite: undefined });
    expect(screen.queryByTitle('Ajouter aux favoris')).toBeNull();
  });

  it.each([
    ['public', ['Détails du canal', 'Mettre en sourdine', 'Quitter'], true],
    ['direct', ['Détails du canal', 'Mettre en sourdine'], false],
  ])('the %s menu lists its entries in order', (channelType, labels, divider) => {
    setup({ channelType });
    fireEvent.click(screen.getByTitle('Plus'));
    const menu = screen.getByRole('menu');
    expect(screen.getAllByRole('menuitem').map((e) => e.textContent)).toEqual(labels);
    expect(Boolean(menu.querySelector('[role="separator"]'))).toBe(divider);
  });

  it('offers the search entry only with a search operation, and menu entries close the menu', () => {
    const onSearch = vi.fn();
    const { onOpenDetails, onLeave } = setup({}, { onSearch });
    fireEvent.click(screen.getByTitle('Plus'));
    fireEvent.click(screen.getByText('Rechercher dans la conversation'));
    expect(onSearch).toHaveBeenCalled();
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByTitle('Plus'));
    fireEvent.click(screen.getByText('Détails du canal'));
    expect(onOpenDetails).toHaveBeenCalled();
    fireEvent.click(screen.getByTitle('Plus'));
    fireEvent.click(screen.getByText('Quitter'));
    expect(onLeave).toHaveBeenCalled();
  });

  it('closes the menu on a press outside, not on a press inside', () => {
    setup();
    fireEvent.click(screen.getByTitle('Plus'));
    fireEvent.mouseDown(screen.getByRole('menu'));
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

