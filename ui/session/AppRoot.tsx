import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuthStore } from '../api/authStore';
import { withBound } from './bounded';
import { LoadingScreen } from './LoadingScreen';
import { secureStore } from './secureStore';
import { restoreSession, signOut } from './session';
import { SignedInShell } from './SignedInShell';
import { cancelSignIn, startBrowserSignIn } from './signIn';
import { SignInScreen } from './SignInScreen';

export const STORAGE_BOUND_MS = 5_000;
export const RESTORE_BOUND_MS = 10_000;

/** The text shown for a failed sign-in start or completion. */
export function signInErrorText(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error ?? '');
  return text || 'Erreur de connexion';
}

/** Decides for the life of the window: loading screen, sign-in screen or signed-in shell. */
export function AppRoot() {
  const [instanceUrl, setInstanceUrl] = useState('');
  const [connectedUrl, setConnectedUrl] = useState('');
  const [loading, setLoading] = useState(true);
  const [signingIn, setSigningIn] = useState(false);
  const [error, setError] = useState('');
  const [serverHistory, setServerHistory] = useState<string[]>([]);
  const signedIn = useAuthStore((state) => typeof state.accessToken === 'string' && state.accessToken.length > 0);
  const user = useAuthStore((state) => state.user);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      let storageError: unknown = null;
      try {
        const [storedUrl, history] = await withBound(
          Promise.all([secureStore.loadInstanceUrl(), secureStore.loadServerHistory()]),
          STORAGE_BOUND_MS,
        );
        console.log('[init] stored url:', storedUrl, 'history:', history);
        setInstanceUrl(storedUrl || window.__VELNIX_DEV_INSTANCE_URL__ || '');
        setServerHistory(history);
        if (storedUrl) {
          try {
            const restored = await withBound(restoreSession(useAuthStore, storedUrl), RESTORE_BOUND_MS);
            console.log('[init] session restored:', restored);
            if (restored) setConnectedUrl(storedUrl);
          } catch (restoreError) {
            console.warn('[init] session restore failed:', restoreError);
          }
        }
      } catch (caught) {
        storageError = caught;
        setInstanceUrl(window.__VELNIX_DEV_INSTANCE_URL__ ?? '');
      }
      if (storageError) console.warn('[init] storage error:', storageError);
      setLoading(false);
    })();
  }, []);

  // A completed sign-in ends the waiting state, so that a later sign-out starts idle.
  useEffect(() => {
    if (signedIn) setSigningIn(false);
  }, [signedIn]);

  const onSignIn = useCallback(async () => {
    const text = instanceUrl.trim();
    if (!text) {
      setError("Veuillez entrer l'URL de votre instance");
      return;
    }
    setError('');
    setSigningIn(true);
    try {
      await startBrowserSignIn(useAuthStore, text, {
        onFailed: (failure) => {
          setError(signInErrorText(failure));
          setSigningIn(false);
        },
      });
      await secureStore.rememberServer(text);
      setConnectedUrl(text);
    } catch (failure) {
      setError(signInErrorText(failure));
      setSigningIn(false);
    }
  }, [instanceUrl]);

  const onCancel = useCallback(() => {
    cancelSignIn();
    setSigningIn(false);
    setError('');
  }, []);

  const onSignOut = useCallback(() => {
    void signOut(useAuthStore);
  }, []);

  if (loading) return <LoadingScreen />;
  if (signedIn) {
    return <SignedInShell user={user} instanceUrl={connectedUrl || instanceUrl} onSignOut={onSignOut} />;
  }
  return (
    <SignInScreen
      instanceUrl={instanceUrl}
      signingIn={signingIn}
      error={error}
      serverHistory={serverHistory}
      onUrlChange={setInstanceUrl}
      onSignIn={() => void onSignIn()}
      onCancel={onCancel}
    />
  );
}
