// The application with the conversation frame registered, for hosts built before the
// start-up module imports it.
import '../../../../ui/conversation/frame/register';
import '../../../../ui/main';
