import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { useFocusKeeper } from './focusKeeper';
import { useRegionNavigation } from './regionNavigation';

/** The frame's regions as the app marks them: sidebar rows, the message list, the composer inside the channel. */
function Regions({ modal = false, list = true }: { modal?: boolean; list?: boolean }) {
  useRegionNavigation();
  return (
    <>
      <aside data-region="sidebar">
        <a href="#/channels/a">alpha</a>
        <a href="#/channels/b" aria-current="page">
          beta
        </a>
      </aside>
      <main data-region="channel">
        <button type="button">Membres</button>
        {list && (
          <div tabIndex={0} aria-label="Messages" data-region-focus>
            <button type="button">un lien dans un message</button>
          </div>
        )}
        <div data-region="composer">
          <button type="button">Mise en forme</button>
          <div data-region-focus>
            <div contentEditable suppressContentEditableWarning role="textbox" aria-label="Écrire un message" />
          </div>
        </div>
      </main>
      {modal && <div role="dialog" aria-modal="true" />}
    </>
  );
}

const focusedName = () => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent;
const f6 = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'F6', shiftKey });

describe('F6 between regions', () => {
  it('goes sidebar (current row), message list, composer, and round again; Shift+F6 goes back', () => {
    render(<Regions />);
    f6();
    expect(focusedName()).toBe('beta');
    f6();
    expect(focusedName()).toBe('Messages');
    f6();
    expect(focusedName()).toBe('Écrire un message');
    f6();
    expect(focusedName()).toBe('beta');
    f6(true);
    expect(focusedName()).toBe('Écrire un message');
    f6(true);
    expect(focusedName()).toBe('Messages');
  });

  it('from a control inside the list, goes on to the composer', () => {
    render(<Regions />);
    screen.getByText('un lien dans un message').focus();
    f6();
    expect(focusedName()).toBe('Écrire un message');
  });

  it('in a channel without a message list, stops on its own first control, not in the composer inside it', () => {
    render(<Regions list={false} />);
    screen.getByText('beta').focus();
    f6();
    expect(focusedName()).toBe('Membres');
    f6();
    expect(focusedName()).toBe('Écrire un message');
  });

  it('does nothing while a modal dialog is open', () => {
    render(<Regions modal />);
    screen.getByText('alpha').focus();
    f6();
    expect(focusedName()).toBe('alpha');
  });
});

function Toolbar() {
  useFocusKeeper();
  const [shown, setShown] = useState(true);
  return (
    <div data-region="channel">
      <div data-message-id="m1">
        <button type="button">Réagir</button>
        {shown && (
          <span>
            <button type="button" onClick={() => setShown(false)}>
              Supprimer
            </button>
          </span>
        )}
      </div>
      <button type="button">Plus loin</button>
    </div>
  );
}

describe('focus keeper', () => {
  it('moves the focus of a vanished control to its nearest neighbour instead of the page', async () => {
    render(<Toolbar />);
    const doomed = screen.getByText('Supprimer');
    doomed.focus();
    fireEvent.click(doomed);
    expect(screen.queryByText('Supprimer')).toBeNull();
    await waitFor(() => expect(document.activeElement?.textContent).toBe('Réagir'));
  });
});
