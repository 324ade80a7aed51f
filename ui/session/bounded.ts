/** Waits for `work` at most `ms`; the work itself goes on after the bound passes. */
export function withBound<T>(work: Promise<T>, ms: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const bound = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('timeout')), ms);
  });
  return Promise.race([work, bound]).finally(() => clearTimeout(timer));
}
