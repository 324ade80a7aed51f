import { afterEach, describe, expect, it, vi } from 'vitest';
import { INACTIVE_ATTRIBUTE, installWindowActivity } from './windowActivity';

function setWindowState({ focused, visibility }: { focused: boolean; visibility: DocumentVisibilityState }) {
  vi.spyOn(document, 'hasFocus').mockReturnValue(focused);
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
}

const marked = () => document.documentElement.hasAttribute(INACTIVE_ATTRIBUTE);

describe('window activity mark', () => {
  let uninstall: (() => void) | undefined;
  afterEach(() => {
    uninstall?.();
    uninstall = undefined;
  });

  it.each([
    { focused: true, visibility: 'visible', inactive: false },
    { focused: false, visibility: 'visible', inactive: true },
    { focused: true, visibility: 'hidden', inactive: true },
    { focused: false, visibility: 'hidden', inactive: true },
  ] as const)('focused $focused, $visibility → inactive $inactive at start', ({ focused, visibility, inactive }) => {
    setWindowState({ focused, visibility });
    uninstall = installWindowActivity(window);
    expect(marked()).toBe(inactive);
  });

  it('follows the window losing and regaining focus, and the document hiding', () => {
    setWindowState({ focused: true, visibility: 'visible' });
    uninstall = installWindowActivity(window);
    expect(marked()).toBe(false);

    setWindowState({ focused: false, visibility: 'visible' });
    window.dispatchEvent(new Event('blur'));
    expect(marked()).toBe(true);

    setWindowState({ focused: true, visibility: 'visible' });
    window.dispatchEvent(new Event('focus'));
    expect(marked()).toBe(false);

    setWindowState({ focused: true, visibility: 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
    expect(marked()).toBe(true);

    setWindowState({ focused: true, visibility: 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
    expect(marked()).toBe(false);
  });

  it('stops following and clears the mark once uninstalled', () => {
    setWindowState({ focused: false, visibility: 'visible' });
    installWindowActivity(window)();
    expect(marked()).toBe(false);
    window.dispatchEvent(new Event('blur'));
    expect(marked()).toBe(false);
  });
});
