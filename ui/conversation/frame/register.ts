// Imported once at start-up: the signed-in shell then draws the application frame.
import { registerSessionFrame } from '../../session/sessionServices';
import { AppFrame } from './AppFrame';

registerSessionFrame(AppFrame);
