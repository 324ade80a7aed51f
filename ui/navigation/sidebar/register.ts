// Imported once at start-up: places the rail and the channel sidebar into the frame.
import { registerFrameView } from '../../conversation/frame/frameViews';
import { NavigationRail } from './NavigationRail';
import { Sidebar } from './Sidebar';

registerFrameView('NavigationRail', NavigationRail);
registerFrameView('Sidebar', Sidebar);
