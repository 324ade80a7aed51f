/*
 * Decides whether a command name may run by splitting it into family and operation and looking
 * both up in the granted list. The dispatcher asks for the always-available names first and the
 * table second, and rejects a name that passes neither before it looks for a handler. A grant
 * supplies no handler, so a listed name with none registered is still rejected.
 */
#include "core/permissions.h"

#include <algorithm>

namespace velnix {

// The table stores views, so the text behind the names must outlive it; the literals used below
// last for the whole run.
PermissionTable::PermissionTable(std::vector<PermissionFamily> families) : families_(std::move(families)) {}

PermissionTable PermissionTable::granted() {
  return PermissionTable({
      {"app", {"version", "name", "identifier", "shell_version", "bundle_type", "register_listener", "remove_listener"}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}},
      // Read-only window queries, plus dragging and the launcher badge.
      {"window",
       {"inner_size", "outer_size", "inner_position", "outer_position", "scale_factor", "is_fullscreen",
        "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable",
        "is_minimizable", "is_closable", "is_visible", "title", "theme", "current_monitor", "primary_monitor",
        "available_monitors", "start_dragging", "set_badge_count"}},
      {"webview", {"get_all_webviews", "webview_size", "release_memory"}},
      {"path", {"app_data_dir", "app_local_data_dir"}},
      {"shell", {"open"}},
      {"notification",
       {"permission_state", "is_permission_granted", "request_permission", "notify", "show", "list_channels",
        "create_channel", "delete_channel", "get_pending", "get_active", "cancel", "register_action_types"}},
      {"process", {"restart", "exit"}},
      {"deep_link", {"get_current"}},
      {"updater", {"check", "download", "install", "download_and_install"}},
      {"vault",
       {"initialize", "load_client", "create_client", "get_record", "save_record", "remove_record", "save",
        "save_secret", "execute"}},
  });
}

bool PermissionTable::allows(std::string_view command) const {
  const auto dot = command.find('.');
  if (dot == std::string_view::npos) return false;
  // The first dot splits the name: "app.version.x" looks for "version.x" under "app" and is
  // refused.
  const auto family = command.substr(0, dot);
  const auto operation = command.substr(dot + 1);
  for (const auto& entry : families_) {
    if (entry.family != family) continue;
    // The first entry with a matching family decides, so a second entry for that family would have
    // no effect.
    return std::find(entry.operations.begin(), entry.operations.end(), operation) != entry.operations.end();
  }
  return false;
}

bool is_always_available(std::string_view command) {
  // These names have no dot, so the table would refuse them.
  return command == "start_oauth_server" || command == "poll_oauth_callback";
}

}  // namespace velnix
