// Requests and responses as the resource modules see them, free of any network library.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velnix::dev::http {

struct Request {
  std::string method;  // upper case
  std::string target;  // as received
  std::string path;    // raw path without query
  std::vector<std::string> segments;          // percent-decoded path segments
  std::map<std::string, std::string> query;   // decoded; first value wins
  std::map<std::string, std::string> headers; // lower-case names
  std::string body;
  std::string peer_address;

  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
  std::optional<std::string> query_param(const std::string& name) const {
    auto it = query.find(name);
    if (it == query.end()) return std::nullopt;
    return it->second;
  }
};

struct Response {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  static Response json(int status, const nlohmann::ordered_json& value);
  static Response error(int status, const std::string& code, const std::string& message);
  static Response html(int status, std::string page);
  static Response redirect(const std::string& location);
  static Response empty(int status = 204);
};

/// Splits the target into path, decoded segments and query; false when the escapes are malformed.
bool parse_target(Request& request);

}  // namespace velnix::dev::http
