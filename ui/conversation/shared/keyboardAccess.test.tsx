import { act, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LiveAnnouncer, LiveRegion } from './liveAnnouncer';
import { useFocusScope, type FocusScopeOptions } from './useFocusScope';

/** An opener and the scope it shows, the way the app's dialogs and menus are built. */
function Opener({ menu = false, withField = false, escapes = true }: { menu?: boolean; withField?: boolean; escapes?: boolean }) {
  const [open, setOpen] = useState(false);
  const [redraws, setRedraws] = useState(0);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Ouvrir
      </button>
      <button type="button" onClick={() => setRedraws((n) => n + 1)}>
        Redessiner {redraws}
      </button>
      {open && (
        // A new close function on every draw, as the frame passes them.
        <Scope options={{ menu, onEscape: escapes ? () => setOpen(false) : undefined }} withField={withField} onClose={() => setOpen(false)} />
      )}
    </>
  );
}

function Scope({ options, withField, onClose }: { options: FocusScopeOptions; withField: boolean; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  useFocusScope(box, true, options);
  const role = options.menu ? 'menuitem' : undefined;
  return (
    <div ref={box} role={options.menu ? 'menu' : 'dialog'}>
      {withField && <input aria-label="Champ" />}
      <button type="button" role={role}>
        Premier
      </button>
      <button type="button" role={role} disabled>
        Inactif
      </button>
      <button type="button" role={role}>
        Deuxième
      </button>
      <button type="button" role={role} onClick={onClose}>
        Dernier
      </button>
    </div>
  );
}

const focused = () => document.activeElement?.textContent?.trim() || document.activeElement?.getAttribute('aria-label');
const key = (name: string, extra: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(document.activeElement ?? document.body, { key: name, ...extra });

describe('focus scope of dialogs and menus', () => {
  it('takes the focus in, keeps Tab inside at both ends and gives the focus back when closed', () => {
    render(<Opener />);
    screen.getByText('Ouvrir').focus();
    fireEvent.click(screen.getByText('Ouvrir'));
    expect(focused()).toBe('Premier');
    key('Tab', { shiftKey: true });
    expect(focused()).toBe('Dernier');
    key('Tab');
    expect(focused()).toBe('Premier');
    fireEvent.click(screen.getByText('Dernier'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(focused()).toBe('Ouvrir');
  });

  it('closes on Escape and hands the focus back to the opener', () => {
    render(<Opener />);
    screen.getByText('Ouvrir').focus();
    fireEvent.click(screen.getByText('Ouvrir'));
    key('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(focused()).toBe('Ouvrir');
  });

  it('leaves Escape to its owner when it is given no close operation', () => {
    render(<Opener escapes={false} />);
    fireEvent.click(screen.getByText('Ouvrir'));
    key('Escape');
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it.each([
    ['ArrowDown', 'Premier', 'Deuxième'],
    ['ArrowDown', 'Dernier', 'Premier'],
    ['ArrowUp', 'Premier', 'Dernier'],
    ['End', 'Premier', 'Dernier'],
    ['Home', 'Dernier', 'Premier'],
  ])('in a menu, %s from "%s" goes to "%s" (skipping the disabled entry)', (pressed, from, to) => {
    render(<Opener menu />);
    fireEvent.click(screen.getByText('Ouvrir'));
    screen.getByText(from).focus();
    key(pressed);
    expect(focused()).toBe(to);
  });

  it('leaves the arrow keys to a field of the menu', () => {
    render(<Opener menu withField />);
    fireEvent.click(screen.getByText('Ouvrir'));
    expect(focused()).toBe('Champ');
    key('ArrowDown');
    key('End');
    expect(focused()).toBe('Champ');
  });

  it('is not set up again when its owner redraws with new callbacks (the focus stays put)', () => {
    render(<Opener menu />);
    screen.getByText('Ouvrir').focus();
    fireEvent.click(screen.getByText('Ouvrir'));
    screen.getByText('Deuxième').focus();
    // A click that does not move the focus, as a store change redrawing the frame.
    fireEvent.click(screen.getByText(/Redessiner/));
    fireEvent.click(screen.getByText(/Redessiner/));
    expect(screen.getByText('Redessiner 2')).toBeTruthy();
    expect(focused()).toBe('Deuxième');
    key('Escape');
    expect(focused()).toBe('Ouvrir');
  });
});

describe('live announcer', () => {
  afterEach(() => vi.useRealTimers());

  it('gathers a burst into one announcement, merging texts of one kind and joining kinds', () => {
    vi.useFakeTimers();
    const announcer = new LiveAnnouncer(1000);
    const heard: string[] = [];
    announcer.subscribe((text) => heard.push(text));
    const many = (n: number) => `${n} nouveaux messages`;
    announcer.announce({ key: 'messages', text: 'Léa : un', many });
    vi.advanceTimersByTime(400);
    announcer.announce({ key: 'messages', text: 'Léa : deux', many });
    announcer.announce({ key: 'typing', text: 'Léa écrit…' });
    announcer.announce({ key: 'messages', text: 'Léa : trois', many });
    expect(heard).toEqual([]);
    vi.advanceTimersByTime(600);
    expect(heard).toEqual(['3 nouveaux messages. Léa écrit…']);
    announcer.announce({ key: 'messages', text: 'Léa : quatre', many });
    vi.advanceTimersByTime(1000);
    expect(heard).toEqual(['3 nouveaux messages. Léa écrit…', 'Léa : quatre']);
  });

  it('keeps the last text of a kind without a summary, forgets withdrawn ones, ignores blank ones', () => {
    vi.useFakeTimers();
    const announcer = new LiveAnnouncer(1000);
    const heard: string[] = [];
    announcer.subscribe((text) => heard.push(text));
    announcer.announce({ key: 'typing', text: 'Léa écrit…' });
    announcer.announce({ key: 'typing', text: 'Léa & Tom écrivent…' });
    announcer.announce({ key: 'error', text: '  ' });
    vi.advanceTimersByTime(1000);
    announcer.announce({ key: 'typing', text: 'Tom écrit…' });
    announcer.withdraw('typing');
    vi.advanceTimersByTime(1000);
    expect(heard).toEqual(['Léa & Tom écrivent…']);
  });

  it('is read from one polite, atomic status region', async () => {
    const announcer = new LiveAnnouncer(10);
    render(<LiveRegion announcer={announcer} />);
    const region = screen.getByRole('status');
    expect(region.getAttribute('aria-live')).toBe('polite');
    expect(region.getAttribute('aria-atomic')).toBe('true');
    act(() => announcer.announce({ key: 'k', text: 'Échec de l’envoi' }));
    await screen.findByText('Échec de l’envoi');
  });
});
