// Imported once at start-up: places the status menu and the settings dialog into the frame.
import { registerFrameView } from '../../conversation/frame/frameViews';
import { SettingsDialog } from './SettingsDialog';
import { StatusMenu } from './StatusMenu';

registerFrameView('UserMenu', StatusMenu);
registerFrameView('Settings', SettingsDialog);
