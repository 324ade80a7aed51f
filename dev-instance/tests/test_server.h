// A dev instance running in-process on its own thread, at a free loopback port, with
// helpers to sign users in through the real OAuth flow and to call the API.
#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <thread>

#include "app/instance.h"
#include "http_client.h"

namespace velnix::dev::testing {

constexpr const char* kAdminSecret = "test-admin-secret";

struct Session {
  std::string user_id, access_token, refresh_token;
};

struct Pkce {
  std::string verifier, challenge;
};
Pkce make_pkce();

class TestServer {
 public:
  explicit TestServer(InstanceOptions options = {});
  ~TestServer();

  std::string url(const std::string& path) const { return base_ + path; }

  HttpResult get(const std::string& path, const std::string& token = "");
  HttpResult post(const std::string& path, const nlohmann::json& body, const std::string& token = "");
  HttpResult patch(const std::string& path, const nlohmann::json& body, const std::string& token = "");
  HttpResult del(const std::string& path, const std::string& token = "");
  HttpResult raw(const std::string& method, const std::string& path, const std::string& body,
                 std::map<std::string, std::string> headers = {});

  HttpResult admin_get(const std::string& path);
  HttpResult admin_post(const std::string& path, const nlohmann::json& body = nlohmann::json::object());

  std::string user_id(const std::string& username);
  /// Channel id by name (first match), from the control interface.
  std::string channel_id(const std::string& name);
  /// Redirect "Location" of the consent form approved for the user.
  std::string authorize(const std::string& username, const std::string& redirect_uri, const Pkce& pkce,
                        const std::string& state = "st4te");
  /// Signs the user in: consent, code exchange.
  Session sign_in(const std::string& username);

 private:
  boost::asio::io_context io_;
  std::unique_ptr<Instance> instance_;
  std::thread thread_;
  std::string base_;
};

/// The value of a query parameter of a URL (decoded), or "".
std::string query_value(const std::string& url, const std::string& name);

}  // namespace velnix::dev::testing
