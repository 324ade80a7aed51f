import type { Id } from '../../api/types';

/** What the ticket panel's buttons ask of the channel page. */
export type ProjectActionKind = 'approve' | 'modify' | 'reject' | 'pause' | 'cancel';

export type ProjectActionHandler = (kind: ProjectActionKind, projectId: Id) => void;
