/*
 * Turns a page message into a command name and arguments, and runs the matching handler once the
 * permission check passes. Copies of a responder share one state, so a handler may keep a copy and
 * answer after dispatch has returned.
 */
#include "core/dispatcher.h"

namespace velnix {

Responder::Responder(Sink sink) : state_(std::make_shared<State>(State{std::move(sink)})) {}

void Responder::resolve(const Json& value) const {
  if (state_->answered) return;
  // Set before the sink runs, so a sink that answers again through a copy is ignored.
  state_->answered = true;
  state_->sink(true, value, {});
}

void Responder::reject(const std::string& error) const {
  if (state_->answered) return;
  state_->answered = true;
  state_->sink(false, nullptr, error);
}

bool Responder::answered() const { return state_->answered; }

// Only a reference is kept, so the table must outlive the dispatcher.
Dispatcher::Dispatcher(const PermissionTable& permissions) : permissions_(permissions) {}

// Adding a name again replaces its earlier handler.
void Dispatcher::add(std::string command, Handler handler) { handlers_[std::move(command)] = std::move(handler); }

void Dispatcher::dispatch(std::string_view command, const Json& args, const Responder& reply) const {
  const std::string name(command);
  if (!is_always_available(command) && !permissions_.allows(command)) {
    reply.reject("operation not permitted: " + name);
    return;
  }
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    reply.reject("operation not supported on this platform: " + name);
    return;
  }
  // If a handler answers and then throws, its first answer stands and the rejection below has no
  // effect.
  try {
    it->second(args, reply);
  } catch (const Json::exception& e) {
    // Missing or mistyped arguments.
    reply.reject("invalid arguments for " + name + ": " + e.what());
  } catch (const std::exception& e) {
    reply.reject(e.what());
  }
}

std::variant<PageCommand, std::string> parse_page_message(const Json& message) {
  if (!message.is_object()) return std::string("malformed host message: expected an object");
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::string("malformed host message: missing cmd");
  // Absent or null args become an empty object, so handlers can look up keys either way.
  Json args = Json::object();
  if (const auto found = message.find("args"); found != message.end() && !found->is_null()) {
    if (!found->is_object()) return std::string("malformed host message: args must be an object");
    args = *found;
  }
  return PageCommand{cmd->get<std::string>(), std::move(args)};
}

}  // namespace velnix
