// The launcher badge shows the total number of unread messages, and nothing at 0.
import type { AppStoreApi } from '../state/appStore';

export type SetBadge = (count: number | null) => Promise<unknown>;

/** Follows the store's total unread count until stopped; host refusals are ignored. */
export function startDockBadge(app: AppStoreApi, setBadge: SetBadge): () => void {
  let shown = 0;
  const apply = (total: number) => {
    if (total === shown) return;
    shown = total;
    setBadge(total > 0 ? total : null).catch(() => {});
  };
  let counts = app.getState().unreadCounts;
  apply(app.getState().totalUnreadCount());
  const unsubscribe = app.subscribe((state) => {
    if (state.unreadCounts === counts) return;
    counts = state.unreadCounts;
    apply(state.totalUnreadCount());
  });
  return () => {
    unsubscribe();
    // Signed out, the launcher must not keep counting the previous session's messages.
    apply(0);
  };
}
