// Signed names of mission streams: the server hands one to each member who asks for a
// mission's stream and checks it when a socket subscribes with it. The key is the
// instance's own, generated on first use and kept in its database, so names stay valid
// across restarts and differ between instances.
#pragma once

#include <optional>
#include <string>

#include "storage/database.h"

namespace velnix::dev {

struct StreamGrant {
  std::string mission_id, user_id;
};

class StreamSigner {
 public:
  /// Reads the instance's signing key, creating and storing a random one when absent.
  explicit StreamSigner(storage::Database& db);

  std::string sign(const StreamGrant& grant) const;
  /// The grant of an intact name signed by this instance; nothing for anything else.
  std::optional<StreamGrant> verify(const std::string& signed_name) const;

 private:
  std::string key_;  // crypto_auth_KEYBYTES raw bytes
};

}  // namespace velnix::dev
