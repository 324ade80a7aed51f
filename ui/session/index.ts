export { AppRoot } from './AppRoot';
export { useSession, useSessionService } from './SignedInShell';
export {
  SESSION_PHASES,
  registerSessionFrame,
  registerSessionProvider,
  registerSessionService,
  registerSessionView,
  registerSignOutReset,
  type FrameProps,
  type SessionContext,
  type SessionService,
  type SessionServiceHandle,
} from './sessionServices';
export type { CurrentUser } from './currentUser';
export { normalizeInstanceUrl } from './normalize';
export { isExpiring, proactiveRefresh, signOut } from './session';
export { secureStore } from './secureStore';
export * from './storageKeys';
