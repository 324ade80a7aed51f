import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DRAFT_DELAY_MS, DraftKeeper } from './draftKeeper';

function memoryStorage(failing = false): Storage {
  const data = new Map<string, string>();
  return {
    get length() {
      return data.size;
    },
    clear: () => data.clear(),
    key: (i) => [...data.keys()][i] ?? null,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => {
      if (failing) throw new DOMException('full', 'QuotaExceededError');
      data.set(k, v);
    },
    removeItem: (k) => void data.delete(k),
  };
}

describe('draft keeper', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function keeper(storage = memoryStorage()) {
    const store = { setDraft: vi.fn(), removeDraft: vi.fn() };
    const k = new DraftKeeper(store, () => storage);
    k.switchTo('velnix_draft_a');
    return { k, store, storage };
  }

  it('writes only the last text of a burst, once', () => {
    const { k, store, storage } = keeper();
    k.save('a');
    vi.advanceTimersByTime(DRAFT_DELAY_MS - 1);
    k.save('ab');
    vi.advanceTimersByTime(DRAFT_DELAY_MS);
    expect(store.setDraft.mock.calls).toEqual([['velnix_draft_a', 'ab']]);
    expect(storage.getItem('velnix_draft_a')).toBe('ab');
  });

  it.each([
    ['text', 'brouillon', 'brouillon'],
    ['blank', '  \n ', null],
  ])('writes a pending %s under the old key when switching', (_name, text, stored) => {
    const { k, store, storage } = keeper();
    storage.setItem('velnix_draft_a', 'older');
    k.save(text);
    k.switchTo('velnix_draft_b');
    expect(storage.getItem('velnix_draft_a')).toBe(stored);
    vi.advanceTimersByTime(DRAFT_DELAY_MS * 2);
    expect(store.setDraft).not.toHaveBeenCalled();
    expect(storage.getItem('velnix_draft_b')).toBeNull();
  });

  it('leaves storage alone when nothing was written since loading', () => {
    const { k, storage } = keeper();
    storage.setItem('velnix_draft_a', 'kept');
    k.switchTo('velnix_draft_b');
    expect(storage.getItem('velnix_draft_a')).toBe('kept');
  });

  it('clears everywhere and stops a pending write', () => {
    const { k, store, storage } = keeper();
    k.save('x');
    k.clear();
    vi.advanceTimersByTime(DRAFT_DELAY_MS);
    expect(store.setDraft).not.toHaveBeenCalled();
    expect(store.removeDraft).toHaveBeenCalledWith('velnix_draft_a');
    k.switchTo('velnix_draft_b');
    expect(storage.getItem('velnix_draft_a')).toBeNull();
  });

  it('keeps working when storage refuses writes', () => {
    const { k, store } = keeper(memoryStorage(true));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    k.save('x');
    expect(() => vi.advanceTimersByTime(DRAFT_DELAY_MS)).not.toThrow();
    expect(store.setDraft).toHaveBeenCalledWith('velnix_draft_a', 'x');
    k.save('y');
    expect(() => k.dispose()).not.toThrow();
  });
});
