// Maps a method and a path pattern ("/channels/:id/messages") to a handler.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "http/message.h"

namespace velnix::dev::http {

using Params = std::map<std::string, std::string>;
using Handler = std::function<Response(const Request&, const Params&)>;

class Router {
 public:
  void add(const std::string& method, const std::string& pattern, Handler handler);
  /// 404 when no pattern matches the path, 405 when only the method is wrong.
  Response dispatch(const Request& request) const;
  /// Methods accepted on the path (for preflights).
  std::vector<std::string> methods_for(const Request& request) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> parts;
    Handler handler;
  };
  static bool match(const Route& route, const std::vector<std::string>& segments, Params& params);
  std::vector<Route> routes_;
};

}  // namespace velnix::dev::http
