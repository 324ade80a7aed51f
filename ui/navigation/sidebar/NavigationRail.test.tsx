import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { NavigationRail } from './NavigationRail';

function renderRail(activeSection = 'home') {
  const handlers = {
    setActiveSection: vi.fn(),
    onTogglePlusMenu: vi.fn(),
    onOpenSettings: vi.fn(),
    onToggleUserMenu: vi.fn(),
  };
  render(
    <NavigationRail
      activeSection={activeSection}
      currentUser={{ id: 'u1', displayName: 'Alice Martin', email: 'a@example.test' }}
      {...handlers}
    />,
  );
  return handlers;
}

describe('NavigationRail', () => {
  it('shows the four sections in order, highlights the active one and switches on press', () => {
    const { setActiveSection } = renderRail('dms');
    const sections = screen.getAllByRole('button').filter((b) => b.hasAttribute('aria-pressed'));
    expect(sections.map((b) => [b.getAttribute('title'), b.getAttribute('aria-pressed')])).toEqual([
      ['Accueil', 'false'],
      ['Messages directs', 'true'],
      ['Activité', 'false'],
      ['Fichiers', 'false'],
    ]);
    fireEvent.click(screen.getByTitle('Activité'));
    expect(setActiveSection).toHaveBeenCalledWith('activity');
  });

  it.each([
    ['Créer', 'onTogglePlusMenu'],
    ['Paramètres', 'onOpenSettings'],
    ['Alice Martin', 'onToggleUserMenu'],
  ] as const)('the %s button calls %s', (title, handler) => {
    const handlers = renderRail();
    fireEvent.click(screen.getByTitle(title));
    expect(handlers[handler]).toHaveBeenCalledTimes(1);
  });
});
