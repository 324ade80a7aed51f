// Agents and missions: the mission event model and the run tracker.
export * from './types';
export * from './status';
export { eventText, normalizedText, isMissionEvent } from './eventText';
export { eventIdentity, canonicalForm } from './identity';
export { mergeSnapshot, appendLiveEvent, HISTORICAL_BEFORE } from './eventMerge';
export { pendingInteractions, isSuperseded } from './interactions';
export { parseRecipients, parseReplyTags, type ReplyTags } from './replyTags';
export { buildNarrative, deliveryBody } from './narrative';
export { mergeMirrors, buildMissionNarrative } from './mirrors';
export { displayName, isUserSide, stripSenderPrefix } from './senders';
export { senderLabel, continuesPrevious, timeLabel, dayLabel, isSameDay } from './display';
export { waitForNewRun, NEW_RUN_POLL_MS, NEW_RUN_TIMEOUT_MS, NEW_RUN_TIMEOUT_TEXT } from './waitForNewRun';
export { latestTodos, latestMetrics, type RunMetrics } from './plan';
export {
  MissionRunTracker,
  NEW_RUN_CONNECT_MS,
  type MissionRunApi,
  type MissionRunTrackerOptions,
  type OpenLiveStream,
} from './runTracker';
export type { MissionRunState, ContinuationPhase, LiveConnection } from './trackerState';
export * as trackerTexts from './trackerTexts';
export { useMissionRunTracker, type MissionRun } from './useMissionRunTracker';
export { createMissionNarrativeMemo } from './narrativeMemo';
export { missionMessageSend } from './missionMessage';
