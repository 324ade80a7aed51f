/*
 * Issues single-use authorization codes, trades them for pairs of access and refresh tokens, and
 * renews, checks and ends those tokens. A grant id is created with the code and copied to the
 * tokens issued from it, including later refreshes, so one update can end the whole family. A
 * refresh leaves the old refresh token usable and records it as the predecessor of the new pair;
 * the first use of either new token, through authenticate or refresh, retires it. Tables are keyed
 * by SHA-256 digest, so each lookup hashes the presented text first.
 */
#include "domain/auth_tokens.h"

#include <cctype>

#include "core/ids.h"

namespace velnix::dev {
namespace {

// Failures of the code and refresh exchanges share this status and error code; only the message
// tells them apart.
ApiError grant_error(const std::string& why) { return ApiError(400, "invalid_grant", why); }

}  // namespace

std::string pkce_challenge(const std::string& verifier) { return base64url(sha256_raw(verifier)); }

bool is_valid_verifier(const std::string& v) {
  // The length is checked first; the class test then takes unsigned char because isalnum is
  // undefined for negative values.
  if (v.size() < 43 || v.size() > 128) return false;
  for (char c : v)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~')) return false;
  return true;
}

std::string AuthTokens::issue_code(const std::string& user_id, const std::string& client_id,
                                   const std::string& redirect_uri, const std::string& code_challenge,
                                   const std::string& scope) {
  // The plain code exists only in the return value; the row keeps its digest. The grant id is
  // chosen now, before there are tokens, so that a replay of the code can find what the first
  // exchange issued.
  std::string code = new_secret();
  db_.prepare("INSERT INTO auth_codes (digest, user_id, client_id, redirect_uri, code_challenge, scope, grant_id, "
              "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(sha256_hex(code), user_id, client_id, redirect_uri, code_challenge, scope, new_uuid(),
                unix_seconds(clock_.now()) + kCodeLifetimeSeconds)
      .run();
  return code;
}

TokenGrant AuthTokens::exchange_code(const std::string& code, const std::string& client_id,
                                     const std::string& redirect_uri, const std::string& code_verifier) {
  // No enclosing transaction: spending the code must stick even when the exchange fails.
  // The server handles one request at a time, so the check and the update cannot interleave.
  {
    auto st = db_.prepare(
        "SELECT user_id, client_id, redirect_uri, code_challenge, scope, grant_id, expires_at, used FROM auth_codes "
        "WHERE digest = ?");
    st.bind_all(sha256_hex(code));
    if (!st.step()) throw grant_error("unknown authorization code");
    // The columns are copied out before the statement is run again below and before other
    // statements touch the same row.
    std::string user_id = st.text(0), stored_client = st.text(1), stored_redirect = st.text(2),
                challenge = st.text(3), scope = st.text(4), grant_id = st.text(5);
    std::int64_t expires_at = st.integer(6);
    bool used = st.integer(7) != 0;
    st.run();
    if (used) {
      // A replayed code may be stolen: end whatever the first exchange produced.
      revoke_grant(grant_id);
      throw grant_error("authorization code already used");
    }
    // The code is spent before the remaining checks, so a wrong client, redirect or verifier uses
    // it up as well and the sign-in has to start over.
    db_.prepare("UPDATE auth_codes SET used = 1 WHERE digest = ?").bind_all(sha256_hex(code)).run();
    // The limit itself is already too late: a code issued at second 1000 expires at 1120, works at
    // 1119 and is refused at 1120.
    if (unix_seconds(clock_.now()) >= expires_at) throw grant_error("authorization code expired");
    if (stored_client != client_id) throw grant_error("client_id does not match the authorization request");
    if (stored_redirect != redirect_uri) throw grant_error("redirect_uri does not match the authorization request");
    if (!is_valid_verifier(code_verifier) || !constant_time_equal(pkce_challenge(code_verifier), challenge))
      throw grant_error("code_verifier does not match the code challenge");
    return issue(user_id, client_id, grant_id, scope);
  }
}

TokenGrant AuthTokens::refresh(const std::string& refresh_token, const std::string& client_id) {
  {
    auto st = db_.prepare("SELECT user_id, client_id, grant_id, revoked FROM tokens WHERE digest = ? AND kind = 'refresh'");
    st.bind_all(sha256_hex(refresh_token));
    if (!st.step()) throw grant_error("unknown refresh token");
    std::string user_id = st.text(0), stored_client = st.text(1), grant_id = st.text(2);
    bool revoked = st.integer(3) != 0;
    st.run();
    // An old refresh token ends here once its replacement has been used. Until then it passes, and
    // a retry receives another pair under the same grant.
    if (revoked) throw grant_error("refresh token was already used or revoked");
    if (stored_client != client_id) throw grant_error("client_id does not match the token");
    // Using a refresh token proves its own pair arrived: the token it replaced is spent.
    retire_predecessor(sha256_hex(refresh_token));
    // Rotation: the presented token stays good only until the new pair is used. An answer
    // lost on the way would otherwise sign the user out, as the retry would present a
    // spent token.
    TokenGrant g = issue(user_id, client_id, grant_id, "read write");
    // Both halves of the pair point back to the old token, because either may be the first one the
    // client uses.
    for (const std::string& token : {g.access_token, g.refresh_token})
      db_.prepare("INSERT INTO token_predecessors (digest, previous) VALUES (?, ?)")
          .bind_all(sha256_hex(token), sha256_hex(refresh_token))
          .run();
    return g;
  }
}

void AuthTokens::retire_predecessor(const std::string& digest) {
  auto st = db_.prepare("SELECT previous FROM token_predecessors WHERE digest = ?");
  st.bind_all(digest);
  // No row means the token came straight from a code, or its predecessor has already been retired.
  if (!st.step()) return;
  std::string previous = st.text(0);
  st.run();
  db_.prepare("UPDATE tokens SET revoked = 1 WHERE digest = ? AND kind = 'refresh'").bind_all(previous).run();
  // Deleting by predecessor clears the rows of every pair made from that token. If R1 was
  // refreshed twice, using one pair revokes R1 and removes the links of both pairs; the other pair
  // itself stays valid.
  db_.prepare("DELETE FROM token_predecessors WHERE previous = ?").bind_all(previous).run();
}

TokenGrant AuthTokens::issue(const std::string& user_id, const std::string& client_id, const std::string& grant_id,
                             const std::string& scope) {
  TokenGrant g;
  g.access_token = new_secret();
  g.refresh_token = new_secret();
  g.created_at = unix_seconds(clock_.now());
  g.expires_in = ttl_;
  g.scope = scope;
  // Both tokens of a pair go through here and differ only in kind and expiry. The refresh token
  // gets a null expiry: it ends by revocation, not by time.
  auto insert = [&](const std::string& token, const char* kind, std::optional<std::int64_t> expires) {
    db_.prepare("INSERT INTO tokens (digest, kind, user_id, client_id, grant_id, expires_at) VALUES (?, ?, ?, ?, ?, ?)")
        .bind_all(sha256_hex(token), kind, user_id, client_id, grant_id, expires)
        .run();
  };
  insert(g.access_token, "access", g.created_at + ttl_);
  insert(g.refresh_token, "refresh", std::nullopt);
  return g;
}

std::optional<std::string> AuthTokens::authenticate(const std::string& access_token) {
  // Empty or oversized input is turned away before any hashing or query.
  if (access_token.empty() || access_token.size() > 200) return std::nullopt;
  auto st = db_.prepare(
      "SELECT user_id FROM tokens WHERE digest = ? AND kind = 'access' AND revoked = 0 AND expires_at > ?");
  st.bind_all(sha256_hex(access_token), unix_seconds(clock_.now()));
  if (!st.step()) return std::nullopt;
  std::string user_id = st.text(0);
  st.run();
  // A successful request proves that the client received this pair, so the refresh token it
  // replaced can go. Later requests find no predecessor row and change nothing.
  retire_predecessor(sha256_hex(access_token));
  return user_id;
}

int AuthTokens::revoke_user(const std::string& user_id) {
  // Tokens already revoked are left out so that the returned count covers only those ended by this
  // call.
  db_.prepare("UPDATE tokens SET revoked = 1 WHERE user_id = ? AND revoked = 0").bind_all(user_id).run();
  return db_.changes();
}

int AuthTokens::expire_access(const std::string& user_id) {
  // The new expiry is the current second, and authenticate asks for expires_at > now, so the
  // tokens fail at once. Already expired tokens are skipped and keep their earlier expiry.
  db_.prepare("UPDATE tokens SET expires_at = ? WHERE user_id = ? AND kind = 'access' AND revoked = 0 AND expires_at > ?")
      .bind_all(unix_seconds(clock_.now()), user_id, unix_seconds(clock_.now()))
      .run();
  return db_.changes();
}

void AuthTokens::revoke_grant(const std::string& grant_id) {
  db_.prepare("UPDATE tokens SET revoked = 1 WHERE grant_id = ?").bind_all(grant_id).run();
}

}  // namespace velnix::dev
