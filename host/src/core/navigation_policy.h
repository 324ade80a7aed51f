#pragma once
// What the window does with a navigation the page or the user starts. The window only ever
// shows the application's own document: leaving it would lose everything the page holds
// (drafts, sends and uploads in flight, the session).
#include <string_view>

namespace velnix::navigation {

enum class Verdict {
  kAllow,           // load it in the window
  kRefuse,          // nothing happens
  kOpenExternally,  // hand the address to the system browser, the window stays
};

struct Request {
  std::string_view target;
  // The document the window shows now; empty before the first load.
  std::string_view current;
  // A new window was asked for (target="_blank", window.open).
  bool new_window = false;
  // A link the user activated, not a script.
  bool user_activated = false;
};

// Whether the address is the application's document (any query or fragment: in-app routes
// live in the fragment).
bool is_app_document(std::string_view uri);

Verdict decide(const Request& request);

}  // namespace velnix::navigation
