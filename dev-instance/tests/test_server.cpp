/*
 * Runs a dev instance on a background thread and calls it over loopback HTTP, as an outside client
 * would. The constructor starts the instance before the thread, so the address is known when
 * requests begin; the destructor stops it on that same thread. The request helpers differ only in
 * method, body and headers. Signing in chains them: authorize fetches the consent page, posts its
 * nonce back and returns the redirect, whose code sign_in trades for tokens with the PKCE
 * verifier. Names become ids through the admin endpoints.
 */
#include "test_server.h"

#include <boost/asio/post.hpp>
#include <regex>
#include <stdexcept>

#include "core/ids.h"
#include "core/text.h"

namespace velnix::dev::testing {

using nlohmann::json;

Pkce make_pkce() {
  Pkce p;
  p.verifier = new_secret();  // 43 base64url characters
  // Hashes to raw bytes, not hexadecimal, as the S256 method requires. authorize sends the
  // challenge; sign_in reveals the verifier only at the token step.
  p.challenge = base64url(sha256_raw(p.verifier));
  return p;
}

TestServer::TestServer(InstanceOptions options) {
  // admin_get and admin_post send kAdminSecret whatever was set here, so they match only this
  // default.
  if (options.admin_secret.empty()) options.admin_secret = kAdminSecret;
  // Port 0 lets the system pick a free port, so several servers can run at once; start() returns
  // the real one.
  options.port = 0;
  instance_ = std::make_unique<Instance>(io_, options);
  unsigned short port = instance_->start();
  base_ = "http://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { io_.run(); });
}

TestServer::~TestServer() {
  // Posted so that stop() runs on the thread that runs the instance's handlers and not alongside
  // them. Stopping io_ then makes run() return, which lets the join finish.
  boost::asio::post(io_, [this] {
    instance_->stop();
    io_.stop();
  });
  thread_.join();
  // Only after the join, when no handler can still be using the instance.
  instance_.reset();
}

static std::map<std::string, std::string> bearer(const std::string& token) {
  // An empty token sends no Authorization header at all, which is how tests make anonymous
  // requests.
  if (token.empty()) return {};
  return {{"Authorization", "Bearer " + token}};
}

HttpResult TestServer::get(const std::string& path, const std::string& token) {
  return http_request("GET", url(path), "", bearer(token));
}
HttpResult TestServer::post(const std::string& path, const json& body, const std::string& token) {
  return http_request("POST", url(path), body.dump(), bearer(token));
}
HttpResult TestServer::patch(const std::string& path, const json& body, const std::string& token) {
  return http_request("PATCH", url(path), body.dump(), bearer(token));
}
HttpResult TestServer::del(const std::string& path, const std::string& token) {
  return http_request("DELETE", url(path), "", bearer(token));
}
HttpResult TestServer::raw(const std::string& method, const std::string& path, const std::string& body,
                           std::map<std::string, std::string> headers) {
  return http_request(method, url(path), body, headers);
}

HttpResult TestServer::admin_get(const std::string& path) {
  return http_request("GET", url(path), "", {{"X-Admin-Secret", kAdminSecret}});
}
HttpResult TestServer::admin_post(const std::string& path, const json& body) {
  return http_request("POST", url(path), body.dump(), {{"X-Admin-Secret", kAdminSecret}});
}

std::string TestServer::user_id(const std::string& username) {
  auto res = admin_get("/admin/users");
  json users = res.json();
  for (auto& u : users["users"])
    if (u["username"] == username) return u["id"];
  // Also reached when the reply has no "users" list, so the status and body are included to tell a
  // refused request from an unknown name.
  throw std::runtime_error("no user " + username + ": " + std::to_string(res.status) + " " + res.body);
}

std::string TestServer::channel_id(const std::string& name) {
  json channels = admin_get("/admin/channels").json();
  for (auto& c : channels["channels"])
    if (c["name"] == name) return c["id"];
  throw std::runtime_error("no channel " + name);
}

std::string query_value(const std::string& url, const std::string& name) {
  auto q = url.find('?');
  if (q == std::string::npos) return "";
  auto form = parse_form(url.substr(q + 1));
  if (!form) return "";
  auto it = form->find(name);
  return it == form->end() ? "" : it->second;
}

std::string TestServer::authorize(const std::string& username, const std::string& redirect_uri, const Pkce& pkce,
                                  const std::string& state) {
  // The same string serves as the page's query and as the end of the posted form, so both steps
  // carry identical parameters.
  std::string query = "client_id=velnix-desktop&redirect_uri=" + percent_encode(redirect_uri) +
                      "&response_type=code&scope=read+write&code_challenge=" + pkce.challenge +
                      "&code_challenge_method=S256&state=" + percent_encode(state);
  auto page = get("/oauth/authorize?" + query);
  if (page.status != 200) throw std::runtime_error("consent page: " + std::to_string(page.status) + " " + page.body);
  std::smatch m;
  static const std::regex nonce_re("name=\"nonce\" value=\"([^\"]+)\"");
  if (!std::regex_search(page.body, m, nonce_re)) throw std::runtime_error("no nonce in consent page");
  std::string form = "nonce=" + percent_encode(m[1].str()) + "&user_id=" + user_id(username) +
                     "&decision=approve&" + query;
  auto res = raw("POST", "/oauth/authorize", form, {{"Content-Type", "application/x-www-form-urlencoded"}});
  // The 302 has to arrive here unfollowed, since the code is read from its Location header.
  if (res.status != 302) throw std::runtime_error("consent post: " + std::to_string(res.status) + " " + res.body);
  return res.header("location");
}

Session TestServer::sign_in(const std::string& username) {
  Pkce pkce = make_pkce();
  // Nothing needs to listen on this port, because the redirect is only read. The token request
  // must repeat the same address.
  std::string redirect = "http://127.0.0.1:49152/callback";
  std::string location = authorize(username, redirect, pkce);
  auto res = post("/oauth/token", {{"grant_type", "authorization_code"},
                                   {"code", query_value(location, "code")},
                                   {"client_id", "velnix-desktop"},
                                   {"redirect_uri", redirect},
                                   {"code_verifier", pkce.verifier}});
  if (res.status != 200) throw std::runtime_error("token: " + res.body);
  json j = res.json();
  return {user_id(username), j["access_token"], j["refresh_token"]};
}

}  // namespace velnix::dev::testing
