// Empties the per-user stores, so the next account never sees the previous one's data.
import { usePresenceStore } from '../realtime/presenceStore';
import { useAppStore } from './appStore';
import { useProjectActivityStore } from './projectActivityStore';

export function resetUserStores(): void {
  useAppStore.getState().reset();
  useProjectActivityStore.getState().reset();
  usePresenceStore.getState().reset();
}
