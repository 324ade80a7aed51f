// The one open suggestion popup of an editor: its rows, highlight and keys. Views read it
// through `subscribe`/`get`; the editor's suggestion plugins write it.
import type { SuggestionKind, SuggestionItem } from './suggestionItems';

export interface PopupState {
  kind: SuggestionKind;
  items: SuggestionItem[];
  highlighted: number;
  /** Where the typed sign and query stand on screen. */
  clientRect: (() => DOMRect | null) | null;
  choose: (item: SuggestionItem) => void;
}

export class SuggestionPopup {
  private state: PopupState | null = null;
  private listeners = new Set<() => void>();
  /** Open popups, listing rows or not. */
  openCount = 0;

  /** Enter and Tab belong to the popup only while it lists a row to choose. */
  offersChoice(): boolean {
    return this.openCount > 0 && (this.state?.items.length ?? 0) > 0;
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  get = () => this.state;

  private set(next: PopupState | null) {
    this.state = next;
    for (const listener of this.listeners) listener();
  }

  open(next: Omit<PopupState, 'highlighted'>) {
    this.openCount += 1;
    this.set({ ...next, highlighted: 0 });
  }

  update(next: Omit<PopupState, 'highlighted'>) {
    const previous = this.state?.highlighted ?? 0;
    // The highlight returns to the first row when the list becomes shorter than its place.
    this.set({ ...next, highlighted: previous < next.items.length ? previous : 0 });
  }

  close() {
    this.openCount = Math.max(0, this.openCount - 1);
    this.set(null);
  }

  highlight(index: number) {
    if (this.state) this.set({ ...this.state, highlighted: index });
  }

  /** Keys of an open popup; answers whether the key was used. */
  keyDown(key: string): boolean {
    const state = this.state;
    if (!state || state.items.length === 0) return false;
    const count = state.items.length;
    switch (key) {
      case 'ArrowUp':
        this.highlight((state.highlighted - 1 + count) % count);
        return true;
      case 'ArrowDown':
        this.highlight((state.highlighted + 1) % count);
        return true;
      case 'Enter':
      case 'Tab':
        state.choose(state.items[state.highlighted]);
        return true;
      default:
        return false;
    }
  }
}
