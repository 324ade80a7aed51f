// The activity feed is drawn by another area; it places itself here once it exists.
import type { ComponentType } from 'react';

let feed: ComponentType | null = null;

/** Sets the view shown under the rail's "activity" section; answers its removal. */
export function registerSidebarActivityFeed(component: ComponentType): () => void {
  feed = component;
  return () => {
    if (feed === component) feed = null;
  };
}

export function sidebarActivityFeed(): ComponentType | null {
  return feed;
}
