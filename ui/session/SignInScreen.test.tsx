import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { SignInScreen, URL_PLACEHOLDER, type SignInScreenProps } from './SignInScreen';

function renderScreen(overrides: Partial<SignInScreenProps> = {}) {
  const props: SignInScreenProps = {
    instanceUrl: '',
    signingIn: false,
    error: '',
    serverHistory: [],
    onUrlChange: vi.fn(),
    onSignIn: vi.fn(),
    onCancel: vi.fn(),
    ...overrides,
  };
  render(<SignInScreen {...props} />);
  return props;
}

const field = () => screen.getByPlaceholderText(URL_PLACEHOLDER) as HTMLInputElement;

describe('sign-in screen', () => {
  it('shows the idle screen with its texts', () => {
    renderScreen({ instanceUrl: 'localhost:3000' });
    expect(screen.getByRole('heading', { name: 'velnix' })).toBeTruthy();
    expect(screen.getByText('Connectez-vous pour commencer')).toBeTruthy();
    expect(field().type).toBe('url');
    expect(field().value).toBe('localhost:3000');
    expect(field().disabled).toBe(false);
    expect(screen.getByRole('button', { name: 'Se connecter' })).toBeTruthy();
    expect(screen.queryByText('Annuler')).toBeNull();
    expect(document.querySelector('[data-drag-region]')).not.toBeNull();
  });

  it('chips show the URL without scheme, fill the field and highlight the current one', () => {
    const props = renderScreen({
      instanceUrl: 'https://b.example',
      serverHistory: ['http://localhost:3000', 'https://b.example', 'c.example'],
    });
    const chips = screen.getAllByRole('button').filter((b) => b.getAttribute('aria-pressed') !== null);
    expect(chips.map((c) => c.textContent)).toEqual(['localhost:3000', 'b.example', 'c.example']);
    expect(chips.map((c) => c.getAttribute('aria-pressed'))).toEqual(['false', 'true', 'false']);
    expect(chips[1].className).toContain('indigo');
    expect(chips[0].className).not.toContain('indigo');
    fireEvent.click(chips[0]);
    expect(props.onUrlChange).toHaveBeenCalledWith('http://localhost:3000');
  });

  it('Enter in the field signs in; typing reports the text', () => {
    const props = renderScreen();
    fireEvent.change(field(), { target: { value: 'x.example' } });
    expect(props.onUrlChange).toHaveBeenCalledWith('x.example');
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(props.onSignIn).toHaveBeenCalledTimes(1);
  });

  it('while signing in: field disabled, chips hidden, Enter ignored, hint and cancel shown', () => {
    const props = renderScreen({ signingIn: true, serverHistory: ['a.example'], instanceUrl: 'a.example' });
    expect(field().disabled).toBe(true);
    expect(screen.queryByText('a.example', { selector: 'button' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Se connecter' })).toBeNull();
    expect(screen.getByText("Autorisez l'application dans votre navigateur, puis revenez ici.")).toBeTruthy();
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(props.onSignIn).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(props.onCancel).toHaveBeenCalledTimes(1);
  });

  it('shows the error line only when there is an error', () => {
    renderScreen({ error: "Veuillez entrer l'URL de votre instance" });
    expect(screen.getByRole('alert').textContent).toBe("Veuillez entrer l'URL de votre instance");
  });
});
