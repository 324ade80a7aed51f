import { HashRouter } from 'react-router';
import type { FrameProps } from '../../session/sessionServices';
import { FrameLayout } from './FrameLayout';

/**
 * The signed-in window. The address lives in the fragment: the page is one embedded
 * document (app://main/index.html), so a path-based address would ask the host for a
 * file that does not exist on reload, while the fragment keeps the document and still
 * gives the webview's own back and forward history.
 *
 * Address changes render at once rather than as transitions: a transition renders in
 * small slices between frames and made opening a channel about 100 ms slower, and every
 * view behind a route is already loaded, so nothing suspends.
 */
export function AppFrame(props: FrameProps) {
  return (
    <HashRouter useTransitions={false}>
      <FrameLayout {...props} />
    </HashRouter>
  );
}
