// The mission event as the client reads it, and the records derived from events.
// Mission resources keep the server's snake_case keys.

/** One mission event. Unknown types and fields are kept as they came. */
export interface MissionEvent {
  type: string;
  seq?: number | string | null;
  run_id?: string | null;
  at?: string | null;
  message?: unknown;
  text?: unknown;
  parent_tool_use_id?: string | null;
  [key: string]: unknown;
}

export type InteractionKind = 'confirm' | 'choice' | 'question' | 'link' | (string & {});

export interface InteractionOption {
  value: string;
  label?: string;
  description?: string;
}

/** A question the agent put to the user (the `interaction` field of an `interaction` event). */
export interface Interaction {
  id: string;
  kind?: InteractionKind;
  prompt?: string;
  options?: InteractionOption[];
  multi?: boolean;
  /** Absent means "pending"; any other value means the interaction is closed. */
  status?: string | null;
  run_id?: string | null;
  [key: string]: unknown;
}

export interface PlanItem {
  content?: string;
  activeForm?: string;
  /** "completed", "in_progress"; anything else is not started. */
  status?: string;
  [key: string]: unknown;
}

export type NarrativeKind =
  | 'message'
  | 'result'
  | 'prepared_reply'
  | 'email_delivery'
  | 'pulse_delivery'
  | 'interaction_resolved';

export interface NarrativeEntry {
  kind: NarrativeKind;
  event: MissionEvent;
  /** Index of the source event in the list the narrative was built from. */
  sourceIndex: number;
  body: string;
  copies: readonly string[];
  /** Position among the entries made from the same event, from 0. */
  part: number;
  recipient?: string;
  ticket?: string;
}

/** What a mission view has already taken in; renewed when the view switches mission. */
export interface DedupState {
  /** Identities taken in: texts, or numbers for integer sequence numbers. */
  identities: Set<string | number>;
  /** Highest occurrence number seen per canonical form of an unsequenced event. */
  unsequencedCounts: Map<string, number>;
  /** Each run id once: the events of a run share this text. */
  runIds: Map<string, string>;
}

export function createDedupState(): DedupState {
  return { identities: new Set(), unsequencedCounts: new Map(), runIds: new Map() };
}
