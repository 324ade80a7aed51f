// The run tracker of the shown mission, for the mission run view.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useApi } from '../api/context';
import { MissionRunTracker, type OpenLiveStream } from './runTracker';
import type { MissionRunState } from './trackerState';

export interface MissionRun {
  state: MissionRunState;
  /** The operations: respondInteraction, wake, cancel, sendChannelMessage, … */
  tracker: MissionRunTracker;
}

/** Follows `missionId` while the calling view is shown; a new id starts afresh. */
export function useMissionRunTracker(missionId: string, openStream?: OpenLiveStream): MissionRun {
  const { missions } = useApi();
  const [tracker] = useState(() => new MissionRunTracker({ api: missions, openStream }));
  useEffect(() => {
    tracker.follow(missionId);
    return () => tracker.close();
  }, [tracker, missionId]);
  const state = useSyncExternalStore(tracker.subscribe, tracker.getState);
  return { state, tracker };
}
