// The route pages' code, loaded on demand (see routePages.ts).
import { moduleLoader } from '../../session/lazyModules';

export const routePages = moduleLoader(() => import('./routePages'));
export type RoutePages = Awaited<ReturnType<typeof routePages.load>>;
