import { NO_FRAME_FALLBACK_MS, beforeNextFrame } from './nextFrame';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('runs the task once, at the next frame', () => {
  const task = vi.fn();
  beforeNextFrame(task);
  expect(task).not.toHaveBeenCalled();
  vi.advanceTimersToNextFrame();
  expect(task).toHaveBeenCalledTimes(1);
  vi.advanceTimersByTime(NO_FRAME_FALLBACK_MS * 2);
  expect(task).toHaveBeenCalledTimes(1);
});

it('runs the task after the fallback delay when no frame is drawn (a window in the background)', () => {
  vi.stubGlobal('requestAnimationFrame', vi.fn(() => 7));
  vi.stubGlobal('cancelAnimationFrame', vi.fn());
  const task = vi.fn();
  beforeNextFrame(task);
  vi.advanceTimersByTime(NO_FRAME_FALLBACK_MS - 1);
  expect(task).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1);
  expect(task).toHaveBeenCalledTimes(1);
  expect(cancelAnimationFrame).toHaveBeenCalledWith(7);
  vi.unstubAllGlobals();
});

it('runs nothing once called off', () => {
  const task = vi.fn();
  const cancel = beforeNextFrame(task);
  cancel();
  vi.advanceTimersToNextFrame();
  vi.advanceTimersByTime(NO_FRAME_FALLBACK_MS);
  expect(task).not.toHaveBeenCalled();
});
