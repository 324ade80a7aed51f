import { describe, expect, it, vi } from 'vitest';
import { uploadAll, uploadAttachment, uploadPercent, withProgress } from './attachments';

describe('uploadPercent', () => {
  it.each([
    [0, 100, 0],
    [1, 3, 33],
    [2, 3, 67],
    [100, 100, 100],
    [120, 100, 100],
    [-5, 100, 0],
    [10, 0, null],
    [10, -1, null],
    [Number.NaN, 100, null],
  ])('%d of %d is %s', (loaded, total, expected) => {
    expect(uploadPercent(loaded, total)).toBe(expected);
  });
});

describe('uploadAll', () => {
  it('reports progress per file index, only while the size is known', async () => {
    const onPercent = vi.fn();
    const ids = await uploadAll(
      [new File(['a'], 'a.txt'), new File(['b'], 'b.txt')],
      async (form, progress) => {
        const name = (form.get('file') as File).name;
        progress(5, name === 'a.txt' ? 10 : 0);
        return { id: `up-${name}` };
      },
      onPercent,
    );
    expect(ids).toEqual(['up-a.txt', 'up-b.txt']);
    expect(onPercent.mock.calls).toEqual([[0, 50]]);
  });
});

describe('withProgress', () => {
  const a = { ...uploadAttachment(new File(['x'], 'a.txt')), uploading: true, progress: 0 };
  const b = { ...uploadAttachment(new File(['y'], 'b.txt')), uploading: true, progress: 0 };

  it('changes only the named upload and keeps the others as the same objects', () => {
    const next = withProgress([a, b], b.id, 40);
    expect(next.map((x) => x.progress)).toEqual([0, 40]);
    expect(next[0]).toBe(a);
  });

  it('answers the same list when nothing changes (unknown id, same percent, not uploading)', () => {
    const list = [a, { ...b, uploading: false }];
    expect(withProgress(list, 'upload-gone', 10)).toBe(list);
    expect(withProgress(list, a.id, 0)).toBe(list);
    expect(withProgress(list, b.id, 50)).toBe(list);
  });
});
