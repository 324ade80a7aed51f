// Test helper: puts an on-demand loader back to "not loaded"; each load then waits until the
// test settles it, with the real modules or with the error a chunk that cannot be served gives.
import { act } from '@testing-library/react';
import { vi } from 'vitest';
import { moduleLoader, type ModuleLoader } from '../lazyModules';

export async function holdLoads<T>(target: ModuleLoader<T>) {
  const real = await target.load();
  const settles: Array<(outcome: 'fail' | 'load') => void> = [];
  const held = moduleLoader(
    () =>
      new Promise<T>((resolve, reject) => {
        settles.push((outcome) => (outcome === 'load' ? resolve(real) : reject(new TypeError('Importing a module script failed.'))));
      }),
  );
  vi.spyOn(target, 'loaded').mockImplementation(held.loaded);
  vi.spyOn(target, 'load').mockImplementation(held.load);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  return { settle: (outcome: 'fail' | 'load') => act(async () => settles.shift()?.(outcome)) };
}
