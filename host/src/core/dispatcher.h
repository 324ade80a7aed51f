#pragma once
// Routes page commands ({cmd, args}) to their handlers after the permission check.
// Handlers answer through a Responder, now or later (on the main loop).
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "core/permissions.h"

namespace velnix {

using Json = nlohmann::json;

// One-shot answer to a page command. Copies share the same answer; only the first
// resolve/reject reaches the page.
class Responder {
 public:
  using Sink = std::function<void(bool ok, const Json& value, const std::string& error)>;
  explicit Responder(Sink sink);

  void resolve(const Json& value) const;
  void reject(const std::string& error) const;
  bool answered() const;

 private:
  struct State {
    Sink sink;
    bool answered = false;
  };
  std::shared_ptr<State> state_;
};

using Handler = std::function<void(const Json& args, const Responder& reply)>;

class Dispatcher {
 public:
  explicit Dispatcher(const PermissionTable& permissions);

  void add(std::string command, Handler handler);
  void dispatch(std::string_view command, const Json& args, const Responder& reply) const;

 private:
  const PermissionTable& permissions_;
  std::unordered_map<std::string, Handler> handlers_;
};

// Reads a page message: {cmd: string, args?: object}. Gives the error text when malformed.
struct PageCommand {
  std::string cmd;
  Json args;
};
std::variant<PageCommand, std::string> parse_page_message(const Json& message);

}  // namespace velnix
