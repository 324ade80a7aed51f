import { describe, expect, it, vi } from 'vitest';
import { moduleLoader } from './lazyModules';

describe('moduleLoader', () => {
  it('loads once for every caller, and again after a failure', async () => {
    const importModules = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue('modules');
    const loader = moduleLoader(importModules);

    const failed = await Promise.allSettled([loader.load(), loader.load()]);
    expect(failed.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    expect(loader.loaded()).toBeUndefined();

    expect(await Promise.all([loader.load(), loader.load()])).toEqual(['modules', 'modules']);
    expect(loader.loaded()).toBe('modules');
    await loader.load();
    expect(importModules).toHaveBeenCalledTimes(2);
  });
});
