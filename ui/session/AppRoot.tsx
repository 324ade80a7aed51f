import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuthStore } from '../api/authStore';
import { withBound } from './bounded';
import { LoadingScreen } from './LoadingScreen';
import { secureStore } from './secureStore';
import { restoreSession, signOut } from './session';
import { preloadShellModules, shellModulesReady } from './shellModules';
import { SignedInShell } from './SignedInShell';
import { cancelSignIn, startBrowserSignIn } from './signIn';
import { SignInScreen } from './SignInScreen';
import { markDrawn, markReached } from './startupMarks';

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
  const [shellReady, setShellReady] = useState(shellModulesReady);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      // Storage is read at once, not after the first frame: the host opens the vault on a
      // worker thread ahead of the page, and the engine's first frame takes long enough for
      // the reads (and, with a stored session, the restore) to finish meanwhile.
      let storageError: unknown = null;
      try {
        const [storedUrl, history] = await withBound(
          Promise.all([secureStore.loadInstanceUrl(), secureStore.loadServerHistory()]),
          STORAGE_BOUND_MS,
        );
        markReached('storage-read');
        console.log('[init] stored url:', storedUrl, 'history:', history);
        setInstanceUrl(storedUrl || window.__VELNIX_DEV_INSTANCE_URL__ || '');
        setServerHistory(history);
        if (storedUrl) {
          // A stored session most likely restores: fetch the shell meanwhile.
          void preloadShellModules();
          try {
            // The shell talks to the instance the tokens belong to, also when the restore
            // ends after its bound and the field has been edited meanwhile.
            const restoring = restoreSession(useAuthStore, storedUrl, { beforeTokens: () => setConnectedUrl(storedUrl) });
            const restored = await withBound(restoring, RESTORE_BOUND_MS);
            markReached('restored');
            console.log('[init] session restored:', restored);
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

  useEffect(() => {
    if (!signedIn || shellReady) return;
    let live = true;
    void preloadShellModules().then(() => {
      markReached('shell-modules');
      if (live) setShellReady(true);
    });
    return () => {
      live = false;
    };
  }, [signedIn, shellReady]);

  const onSignIn = useCallback(async () => {
    const text = instanceUrl.trim();
    if (!text) {
      setError("Veuillez entrer l'URL de votre instance");
      return;
    }
    setError('');
    setSigningIn(true);
    // The browser round trip hides the shell's load.
    void preloadShellModules();
    try {
      const started = await startBrowserSignIn(useAuthStore, text, {
        onFailed: (failure) => {
          setError(signInErrorText(failure));
          setSigningIn(false);
        },
        beforeTokens: () => setConnectedUrl(text),
      });
      // Cancelled or replaced while starting: the screen already shows what came after.
      if (!started) return;
      await secureStore.rememberServer(text);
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

  // Until the shell's modules are in, the loading screen stays (no sign-in screen flash).
  // Tokens always arrive with the URL of their instance; never guess it from the field.
  const view = loading || (signedIn && (!shellReady || !connectedUrl)) ? 'loading' : signedIn ? 'shell' : 'sign-in';
  useEffect(() => {
    // The shell reports itself once its frame is drawn.
    if (view !== 'shell') markDrawn(view);
  }, [view]);

  if (view === 'loading') return <LoadingScreen />;
  if (signedIn) {
    return <SignedInShell user={user} instanceUrl={connectedUrl} onSignOut={onSignOut} />;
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
