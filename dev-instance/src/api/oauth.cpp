// OAuth 2 for the desktop client: the consent page, the authorization-code grant with PKCE
// (S256 only, loopback redirect only) and the refresh grant with rotation.
#include <cctype>
#include <regex>
#include <variant>

#include "api/context.h"
#include "core/ids.h"
#include "core/text.h"

namespace velnix::dev::api {
namespace {

// Filled by check_authorize and then handed to consent_page or approve. The response type and the
// challenge method are not kept, because only one value of each gets through the check.
struct AuthorizeRequest {
  std::string client_id, redirect_uri, state, code_challenge, scope;
};

// The match covers the whole string, so another host, path or scheme, or an added query, is
// refused. Five digits at most keep std::stoi within an int; the range check then drops what the
// pattern still lets by, such as port 0 or 99999.
bool is_loopback_callback(const std::string& uri) {
  static const std::regex pattern("^http://127\\.0\\.0\\.1:([0-9]{1,5})/callback$");
  std::smatch m;
  if (!std::regex_match(uri, m, pattern)) return false;
  int port = std::stoi(m[1].str());
  return port > 0 && port <= 65535;
}

// An empty string passes, so the caller has to check the length itself. The cast is needed because
// std::isalnum is undefined for negative char values, which non-ASCII bytes can have.
bool is_base64url(const std::string& s) {
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

// Used where the browser cannot be sent back to the client with an error. The message is escaped
// here, so callers pass plain text.
Response error_page(int status, const std::string& message) {
  return Response::html(status,
                        "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Erreur d’autorisation"
                        "</title></head><body style=\"font-family:sans-serif;max-width:32rem;margin:4rem auto\">"
                        "<h1>Autorisation impossible</h1><p>" +
                            html_escape(message) + "</p></body></html>");
}

std::string redirect_with(const std::string& redirect_uri, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string url = redirect_uri;
  char sep = '?';
  for (auto& [k, v] : params) {
    url += sep + k + "=" + percent_encode(v);
    sep = '&';
  }
  return url;
}

// Checks the request; problems with the client or the redirect address are shown on a page,
// never sent to an address that was not verified.
std::variant<AuthorizeRequest, Response> check_authorize(Context& ctx, const std::map<std::string, std::string>& q) {
  // A missing parameter reads as an empty string, so the checks below treat absent and empty
  // alike.
  auto get = [&](const char* k) {
    auto it = q.find(k);
    return it == q.end() ? std::string() : it->second;
  };
  AuthorizeRequest a{get("client_id"), get("redirect_uri"), get("state"), get("code_challenge"), get("scope")};
  if (a.client_id != ctx.options.client_id) return error_page(400, "Client inconnu.");
  if (!is_loopback_callback(a.redirect_uri))
    return error_page(400, "Adresse de retour refusée : seule http://127.0.0.1:<port>/callback est acceptée.");
  // Reports an error by redirect, so it may be used only once a.redirect_uri has passed the check
  // above. The state goes back with the error when the client sent one, which lets it match the
  // answer to its request.
  auto refuse = [&](const std::string& error, const std::string& description) -> Response {
    std::vector<std::pair<std::string, std::string>> params = {{"error", error}, {"error_description", description}};
    if (!a.state.empty()) params.emplace_back("state", a.state);
    return Response::redirect(redirect_with(a.redirect_uri, params));
  };
  if (get("response_type") != "code") return refuse("unsupported_response_type", "response_type must be code");
  if (get("code_challenge_method") != "S256") return refuse("invalid_request", "code_challenge_method must be S256");
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character, base64url without padding
  // needs 43 characters.
  if (a.code_challenge.size() != 43 || !is_base64url(a.code_challenge))
    return refuse("invalid_request", "code_challenge must be a base64url SHA-256 digest");
  if (a.state.size() > 500) return refuse("invalid_request", "state is too long");
  if (a.scope.empty()) a.scope = "read write";
  // Takes the scope apart at each single space. "read write" gives "read" from position 0 and
  // "write" from position 5, where no further space is found and the loop ends. With "read " the
  // position reaches 5, the size of the string; the <= still lets that empty last word be looked
  // at, and it is refused. Double spaces fail the same way, while a repeated word passes.
  for (std::size_t pos = 0; pos <= a.scope.size();) {
    std::size_t end = a.scope.find(' ', pos);
    std::string s = a.scope.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (s != "read" && s != "write") return refuse("invalid_scope", "scope may hold read and write");
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return a;
}

// Ties the code to the user, client, redirect address, challenge and scope. The token route later
// hands exchange_code the redirect address and the verifier that go with them. Nothing is asked of
// the user here: callers must have settled consent and picked the user first.
Response approve(Context& ctx, const AuthorizeRequest& a, const std::string& user_id) {
  std::string code = ctx.tokens.issue_code(user_id, a.client_id, a.redirect_uri, a.code_challenge, a.scope);
  std::vector<std::pair<std::string, std::string>> params = {{"code", code}};
  if (!a.state.empty()) params.emplace_back("state", a.state);
  return Response::redirect(redirect_with(a.redirect_uri, params));
}

// Follows the order of all_users and skips agents; empty when the workspace holds no person.
std::optional<User> first_person(Workspace& ws) {
  for (auto& u : ws.all_users())
    if (!u.is_agent) return u;
  return std::nullopt;
}

// Carries the checked request in hidden fields, so the server remembers only the nonce between
// showing the form and receiving it. The POST route reads the same field names back through
// check_authorize; a field renamed here must be renamed there too.
Response consent_page(Context& ctx, const AuthorizeRequest& a) {
  std::int64_t now = unix_seconds(ctx.ws.clock().now());
  // Expired nonces are cleared whenever a new page is made, which keeps abandoned forms from
  // piling up in the map.
  std::erase_if(ctx.consent_nonces, [&](auto& e) { return e.second < now; });
  std::string nonce = new_secret();
  // The form is good for 600 seconds, the last one included: a page made at 1000 is accepted at
  // 1600 and refused at 1601.
  ctx.consent_nonces[nonce] = now + 600;
  std::string users;
  bool first = true;
  // Agents are left out, and the first person listed is preselected so that the form has a user_id
  // even if nobody touches the choice.
  for (auto& u : ctx.ws.all_users()) {
    if (u.is_agent) continue;
    users += "<label style=\"display:block;margin:.4rem 0\"><input type=\"radio\" name=\"user_id\" value=\"" +
             html_escape(u.id) + "\"" + (first ? " checked" : "") + "> " + html_escape(u.display_name) +
             " <small>(" + html_escape(u.email) + ")</small></label>";
    first = false;
  }
  // Escapes the value only; the names are literals from this function.
  auto hidden = [](const char* name, const std::string& value) {
    return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + html_escape(value) + "\">";
  };
  std::string page =
      "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Autoriser velnix desktop</title></head>"
      "<body style=\"font-family:sans-serif;max-width:32rem;margin:4rem auto\">"
      "<h1>Autoriser velnix desktop</h1>"
      "<p>L’application <strong>velnix desktop</strong> demande l’accès à votre espace de travail "
      "(lecture et écriture).</p>"
      "<form method=\"post\" action=\"/oauth/authorize\"><fieldset><legend>Se connecter en tant que</legend>" +
      users + "</fieldset>" + hidden("nonce", nonce) + hidden("client_id", a.client_id) +
      hidden("redirect_uri", a.redirect_uri) + hidden("response_type", "code") + hidden("state", a.state) +
      hidden("code_challenge", a.code_challenge) + hidden("code_challenge_method", "S256") + hidden("scope", a.scope) +
      "<p><button type=\"submit\" name=\"decision\" value=\"approve\">Autoriser</button> "
      "<button type=\"submit\" name=\"decision\" value=\"deny\">Refuser</button></p></form></body></html>";
  Response r = Response::html(200, page);
  // The page may not be framed by another site, so the button is pressed only where the user sees
  // the whole page. The policy below blocks scripts and outside resources; inline styles must stay
  // allowed because the markup uses style attributes.
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; form-action 'self'; style-src 'unsafe-inline'");
  return r;
}

// The real-time address clients are told: the public address when one is set (a proxy in
// front of the instance must carry the socket too), else the listening port.
std::string cable_url(const Options& options) {
  if (options.public_url.empty()) return "ws://127.0.0.1:" + std::to_string(options.port) + "/cable";
  // "http://" -> "ws://", "https://" -> "wss://"
  return "ws" + options.public_url.substr(4) + "/cable";
}

// Gives the error shape that OAuth clients expect from a token endpoint, which differs from the
// one Response::error makes for the other routes.
Response token_error(int status, const std::string& error, const std::string& description) {
  Response r = Response::json(status, {{"error", error}, {"error_description", description}});
  r.headers.emplace_back("Pragma", "no-cache");
  return r;
}

}  // namespace

// A client reads oauth_config, opens the authorize page in a browser, receives a code at its
// loopback address and trades it at the token route. None of these routes is wrapped in with_user,
// since the caller has no access token yet.
void register_oauth(http::Router& router, Context& ctx) {
  router.add("GET", "/velnix/api/v1/oauth_config", [&ctx](const Request&, const Params&) {
    return Response::json(200, {{"clientId", ctx.options.client_id}, {"cableUrl", cable_url(ctx.options)}});
  });

  router.add("GET", "/oauth/authorize", [&ctx](const Request& req, const Params&) {
    auto checked = check_authorize(ctx, req.query);
    if (auto* r = std::get_if<Response>(&checked)) return *r;
    auto& a = std::get<AuthorizeRequest>(checked);
    if (ctx.options.auto_approve) {
      // Auto approval skips the consent page. A set but empty option picks the first person;
      // otherwise it holds a username. The request has been through the same checks as any other
      // by this point.
      std::optional<User> user = ctx.options.auto_approve->empty()
                                     ? first_person(ctx.ws)
                                     : ctx.ws.find_user_by_username(*ctx.options.auto_approve);
      if (!user) return error_page(500, "Utilisateur d’approbation automatique introuvable.");
      return approve(ctx, a, user->id);
    }
    return consent_page(ctx, a);
  });

  router.add("POST", "/oauth/authorize", [&ctx](const Request& req, const Params&) {
    auto form = parse_form(req.body);
    if (!form) return error_page(400, "Formulaire illisible.");
    // The hidden fields come back from the browser and may have changed, so the whole request is
    // checked again as in the GET route.
    auto checked = check_authorize(ctx, *form);
    if (auto* r = std::get_if<Response>(&checked)) return *r;
    auto& a = std::get<AuthorizeRequest>(checked);
    auto nonce = form->find("nonce");
    // A missing and an unknown nonce both end up as end(), so one test covers them together with
    // expiry.
    auto it = nonce == form->end() ? ctx.consent_nonces.end() : ctx.consent_nonces.find(nonce->second);
    if (it == ctx.consent_nonces.end() || it->second < unix_seconds(ctx.ws.clock().now()))
      return error_page(400, "Ce formulaire a expiré ; recommencez la connexion depuis l’application.");
    // Spent before the decision is read, so approving, refusing or naming an unknown user each use
    // the form up. Sending it a second time gives the expired page.
    ctx.consent_nonces.erase(it);
    if ((*form)["decision"] != "approve") {
      std::vector<std::pair<std::string, std::string>> params = {{"error", "access_denied"}};
      if (!a.state.empty()) params.emplace_back("state", a.state);
      return Response::redirect(redirect_with(a.redirect_uri, params));
    }
    std::string user_id = (*form)["user_id"];
    // The posted id need not be one the page offered, so its form is checked before the lookup and
    // agents are refused again.
    auto user = is_valid_id(user_id) ? ctx.ws.find_user(user_id) : std::nullopt;
    if (!user || user->is_agent) return error_page(400, "Utilisateur inconnu.");
    return approve(ctx, a, user->id);
  });

  router.add("POST", "/oauth/token", [&ctx](const Request& req, const Params&) {
    std::map<std::string, std::string> params;
    std::string type = req.header("content-type");
    // A prefix test, so a header with "; charset=utf-8" after the type still counts as a form. Any
    // other type, or none, is read as JSON.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
      auto form = parse_form(req.body);
      if (!form) return token_error(400, "invalid_request", "malformed form body");
      params = std::move(*form);
    } else {
      // Parsing without exceptions yields a discarded value for bad input, which keeps the answer
      // in the OAuth error shape instead of the 422 that Impl::dispatch gives for JSON exceptions.
      json body = json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) return token_error(400, "invalid_request", "malformed JSON body");
      for (auto& [k, v] : body.items()) {
        if (!v.is_string()) return token_error(400, "invalid_request", k + " must be a string");
        params[k] = v.get<std::string>();
      }
    }
    auto get = [&](const char* k) {
      auto it = params.find(k);
      return it == params.end() ? std::string() : it->second;
    };
    std::string grant_type = get("grant_type"), client_id = get("client_id");
    if (client_id.empty()) return token_error(400, "invalid_request", "client_id is required");
    if (client_id != ctx.options.client_id) return token_error(401, "invalid_client", "unknown client");
    // The token store reports a refused code or refresh token as ApiError. Catching it here turns
    // it into token_error; left to Impl::dispatch it would come out in the general error format.
    try {
      TokenGrant g;
      if (grant_type == "authorization_code") {
        if (get("code").empty() || get("redirect_uri").empty() || get("code_verifier").empty())
          return token_error(400, "invalid_request", "code, redirect_uri and code_verifier are required");
        g = ctx.tokens.exchange_code(get("code"), client_id, get("redirect_uri"), get("code_verifier"));
      } else if (grant_type == "refresh_token") {
        if (get("refresh_token").empty()) return token_error(400, "invalid_request", "refresh_token is required");
        g = ctx.tokens.refresh(get("refresh_token"), client_id);
      } else {
        return token_error(400, "unsupported_grant_type", "grant_type must be authorization_code or refresh_token");
      }
      // Both grants answer alike. The refresh token is the one from this grant, so after a refresh
      // the client has to store it in place of the one it sent.
      Response r = Response::json(200, {{"access_token", g.access_token},
                                        {"token_type", "Bearer"},
                                        {"expires_in", g.expires_in},
                                        {"refresh_token", g.refresh_token},
                                        {"scope", g.scope},
                                        {"created_at", g.created_at}});
      r.headers.emplace_back("Pragma", "no-cache");
      return r;
    } catch (const ApiError& e) {
      return token_error(e.status(), e.code(), e.what());
    }
  });
}

}  // namespace velnix::dev::api
