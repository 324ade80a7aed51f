// A small blocking HTTP client for the tests (libcurl), without redirects.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace velnix::dev::testing {

struct HttpResult {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

HttpResult http_request(const std::string& method, const std::string& url, const std::string& body = "",
                        const std::map<std::string, std::string>& headers = {});

}  // namespace velnix::dev::testing
