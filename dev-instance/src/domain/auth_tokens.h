// Authorization codes and bearer tokens. Only digests are stored; the texts leave the server once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "domain/errors.h"
#include "storage/database.h"

namespace velnix::dev {

struct TokenGrant {
  std::string access_token, refresh_token, scope;
  std::int64_t created_at = 0, expires_in = 0;
};

class AuthTokens {
 public:
  AuthTokens(storage::Database& db, Clock& clock, std::int64_t access_ttl_seconds)
      : db_(db), clock_(clock), ttl_(access_ttl_seconds) {}

  static constexpr std::int64_t kCodeLifetimeSeconds = 120;

  std::string issue_code(const std::string& user_id, const std::string& client_id, const std::string& redirect_uri,
                         const std::string& code_challenge, const std::string& scope);
  /// Fails with ApiError whose code is the OAuth error ("invalid_grant", …).
  TokenGrant exchange_code(const std::string& code, const std::string& client_id, const std::string& redirect_uri,
                           const std::string& code_verifier);
  TokenGrant refresh(const std::string& refresh_token, const std::string& client_id);
  /// The user of a valid, unexpired access token.
  std::optional<std::string> authenticate(const std::string& access_token);
  /// Ends every token of the user (sessions must sign in or refresh… and fail).
  int revoke_user(const std::string& user_id);
  /// Makes the user's access tokens expired while their refresh tokens stay usable.
  int expire_access(const std::string& user_id);

 private:
  // Revokes the refresh token that the pair holding `digest` replaced, once that pair is used.
  void retire_predecessor(const std::string& digest);
  TokenGrant issue(const std::string& user_id, const std::string& client_id, const std::string& grant_id,
                   const std::string& scope);
  void revoke_grant(const std::string& grant_id);

  storage::Database& db_;
  Clock& clock_;
  std::int64_t ttl_;
};

/// base64url(SHA-256(verifier)), the S256 transformation.
std::string pkce_challenge(const std::string& verifier);
/// 43 to 128 characters of [A-Za-z0-9-._~].
bool is_valid_verifier(const std::string& verifier);

}  // namespace velnix::dev
