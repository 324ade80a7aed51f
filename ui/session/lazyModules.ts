// Code loaded on demand (the rich editor, the channel page): one load shared by every view,
// tried again after a failure, and drawn at once by views that come after it is in.
import { useCallback, useEffect, useState } from 'react';

export interface ModuleLoader<T> {
  /** The modules once they are in, else undefined. */
  loaded(): T | undefined;
  /** Loads once; after a failure the next call tries again. */
  load(): Promise<T>;
}

const created: Array<ModuleLoader<unknown>> = [];

export function moduleLoader<T>(importModules: () => Promise<T>): ModuleLoader<T> {
  let value: T | undefined;
  let pending: Promise<T> | null = null;
  const loader: ModuleLoader<T> = {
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
  created.push(loader);
  return loader;
}

/** Loads every on-demand module defined so far (the unit tests draw views at once). */
export async function loadDefinedModules(): Promise<void> {
  await Promise.allSettled(created.map((loader) => loader.load()));
}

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
        console.error('[lazy] failed to load:', error);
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
