// Documents of the instance: workspaces with nested folders holding file documents whose
// bytes live in the database. Shared workspaces (no owner) are visible to everyone; each
// person's own workspace ("Mes documents") holds their uploads and snippets and is theirs
// alone, so only the uploader can attach an upload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "storage/database.h"

namespace velnix::dev {

struct Place {
  std::string id, kind, name, workspace_id;
  std::optional<std::string> parent_id, owner_id;
};

struct Document {
  std::string id, workspace_id, name, path, content_type, file_token, created_at;
  std::optional<std::string> folder_id, created_by;
  std::int64_t size = 0;
};

struct NewDocument {
  std::string name, content_type, bytes;
  std::string place_id;  // a workspace or a folder
  std::optional<std::string> created_by, id, created_at;
};

struct BrowseListing {
  std::vector<Place> breadcrumb, entries;
  std::vector<Document> files;
};

/// The name a document keeps: no control characters, valid UTF-8, at most 200 bytes,
/// "fichier" when nothing is left; an uploaded file's directories are dropped too.
std::string clean_file_name(std::string_view name, bool drop_directories = true);
/// "type/subtype" in lower case without parameters, or "application/octet-stream".
std::string clean_content_type(std::string_view content_type);
/// Raster images a browser shows inline without running anything.
bool is_inline_image(std::string_view content_type);
/// Text documents whose bytes the document page shows.
bool is_text_type(std::string_view content_type);

class Documents {
 public:
  static constexpr const char* kPersonalWorkspace = "Mes documents";
  static constexpr const char* kUploadsFolder = "Envois";
  static constexpr const char* kSnippetsFolder = "Extraits";

  Documents(storage::Database& db, Clock& clock) : db_(db), clock_(clock) {}

  Place create_workspace(const std::string& name, const std::optional<std::string>& owner_id = std::nullopt,
                         const std::optional<std::string>& id = std::nullopt);
  Place create_folder(const std::string& parent_id, const std::string& name,
                      const std::optional<std::string>& id = std::nullopt);
  /// The folder of that name in the user's own workspace, both created when missing.
  Place personal_folder(const std::string& user_id, const std::string& folder_name);
  Document create(const NewDocument& spec);

  std::optional<Place> find_place(const std::string& id);
  std::optional<Document> find(const std::string& id);
  std::optional<Document> find_by_token(const std::string& token);
  std::string bytes(const std::string& document_id);
  bool visible_to(const Document& d, const std::string& user_id);
  bool place_visible_to(const Place& p, const std::string& user_id);

  /// Case-insensitive substring search (ASCII letters) on names and paths.
  std::vector<Document> search(const std::string& user_id, const std::string& query, int limit);
  /// Root (both empty): the workspaces. Unknown or hidden places: 404.
  BrowseListing browse(const std::string& user_id, const std::optional<std::string>& workspace_id,
                       const std::optional<std::string>& folder_id);

  static nlohmann::ordered_json summary_json(const Document& d);
  static nlohmann::ordered_json place_json(const Place& p);
  /// Where the bytes are served: relative, with the document's unguessable token.
  static std::string file_url(const Document& d);

 private:
  std::string path_of(const Place& place);

  storage::Database& db_;
  Clock& clock_;
};

}  // namespace velnix::dev
