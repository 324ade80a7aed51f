// The rich editor (ProseMirror, its extensions, the code highlighter) is the largest part of
// the conversation's code. It loads on first use, so that the channel list and the rows
// are drawn without waiting for it; once loaded it is drawn at once everywhere.
import { useCallback, useEffect, useState } from 'react';
import type { InlineEditor } from './InlineEditor';
import type { RichComposer } from './RichComposer';

export interface EditorModules {
  RichComposer: typeof RichComposer;
  InlineEditor: typeof InlineEditor;
}

export interface ModuleLoader<T> {
  /** The modules once they are in, else undefined. */
  loaded(): T | undefined;
  /** Loads once; after a failure the next call tries again. */
  load(): Promise<T>;
}

export function moduleLoader<T>(importModules: () => Promise<T>): ModuleLoader<T> {
  let value: T | undefined;
  let pending: Promise<T> | null = null;
  return {
    loaded: () => value,
    load() {
      if (value !== undefined) return Promise.resolve(value);
      pending ??= importModules().then(
        (modules) => (value = modules),
        (error: unknown) => {
          pending = null;
          throw error;
        },
      );
      return pending;
    },
  };
}

export const editorModules = moduleLoader<EditorModules>(() =>
  Promise.all([import('./RichComposer'), import('./InlineEditor')]).then(([composer, inline]) => ({
    RichComposer: composer.RichComposer,
    InlineEditor: inline.InlineEditor,
  })),
);

export interface LoadedModules<T> {
  modules: T | undefined;
  failed: boolean;
  retry: () => void;
}

/** The loader's modules for a view: drawn at once when already in, else after the load. */
export function useLoadedModules<T>(loader: ModuleLoader<T>): LoadedModules<T> {
  const [modules, setModules] = useState(loader.loaded);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (modules !== undefined) return;
    let live = true;
    loader.load().then(
      (loaded) => live && setModules(() => loaded),
      (error: unknown) => {
        console.error('[editor] failed to load:', error);
        if (live) setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [loader, modules, attempt]);

  const retry = useCallback(() => {
    setFailed(false);
    setAttempt((n) => n + 1);
  }, []);

  return { modules, failed, retry };
}
