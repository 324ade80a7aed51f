// Loopback listener that catches the OAuth redirect of the browser sign-in.
//
// start_oauth_server() binds 127.0.0.1:0, empties the shared callback slot and serves
// connections on a thread of its own. Each connection gets the callback page. The first
// request whose path is "/callback" is stored in the slot as
// "http://127.0.0.1:<port><target exactly as sent>" (before its headers are drained and
// answered), after which that listener closes. Requests for other paths are answered but
// leave the listener open. A connection that stays silent is answered after
// ListenerOptions::request_timeout and never holds up the others.
//
// Thread-safe: both commands may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "velnix/result.h"

namespace velnix::oauth {

struct ListenerOptions {
  // How long an accepted connection may take to send its request line and headers.
  std::chrono::milliseconds request_timeout{5000};
};

// Port of the new listener, or the operating system's description of the bind/address
// error, or "failed to spawn thread".
Result<std::uint16_t> start_oauth_server(const ListenerOptions& options = {});

// The captured callback URL, or "" when none; the slot is emptied by the call.
std::string poll_oauth_callback();

// Stops every listener still running and waits for their threads (process exit, tests).
void stop_oauth_listeners();

// The exact bytes every connection receives: status line, headers, blank line, page.
const std::string& callback_response();
// The French callback page alone (UTF-8 HTML).
const std::string& callback_page();

}  // namespace velnix::oauth
