#pragma once
// Everything generated at build time that the host needs before it opens a window:
// configuration, permission table and the embedded UI files.
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "core/embedded_files.h"
#include "core/permissions.h"

namespace velnix {

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;  // Base64 text of a minisign public-key file
};

struct AppContext {
  PermissionTable permissions;
  EmbeddedFiles files;
  UpdaterConfig updater;
};

// Builds the context; throws when the embedded files lack the root document.
std::unique_ptr<AppContext> build_app_context(EmbeddedFileTable files, UpdaterConfig updater);

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

struct ThreadStartFailed {};
struct BuildFailed {
  std::string message;
};
using ContextResult = std::variant<std::unique_ptr<AppContext>, ThreadStartFailed, BuildFailed>;

// Runs `build` on a joined thread with an 8 MiB stack.
ContextResult build_on_large_stack(const std::function<std::unique_ptr<AppContext>()>& build,
                                   std::size_t stack_size = kContextThreadStack);

}  // namespace velnix
