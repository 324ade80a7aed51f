import { describe, expect, it } from 'vitest';
import { frameView } from '../../conversation/frame/frameViews';
import './register';
import { SettingsDialog } from './SettingsDialog';
import { StatusMenu } from './StatusMenu';

describe('start-up registration', () => {
  it.each([
    ['UserMenu', StatusMenu],
    ['Settings', SettingsDialog],
  ] as const)('places %s into the frame', (name, view) => {
    expect(frameView(name)).toBe(view);
  });
});
