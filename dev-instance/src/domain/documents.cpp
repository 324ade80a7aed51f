/*
 * Stores files in a tree of places and finds them again by id, token, search or browsing.
 * Workspaces and folders share the doc_places table, where each folder copies the workspace and
 * owner of its parent, so visibility can be decided from a single row. A new document records its
 * place, a path built from the names above it and a fresh token, while its bytes go to a separate
 * table that listings do not read. The free functions normalise names and content types; create
 * stores what it is given, so callers have to apply them first.
 */
#include "domain/documents.h"

#include <algorithm>

#include "core/ids.h"
#include "core/text.h"
#include "domain/errors.h"

namespace velnix::dev {
namespace {

using ordered_json = nlohmann::ordered_json;

// read_document reads these columns by position, so both must change together. The d. prefix is
// needed because the join in select_documents brings in a second table with columns of the same
// names.
constexpr const char* kDocumentColumns =
    "d.id, d.workspace_id, d.folder_id, d.name, d.path, d.content_type, d.size, d.file_token, d.created_by, "
    "d.created_at";
// The order is the one read_place expects; here parent_id comes before workspace_id, unlike in the
// Place struct.
constexpr const char* kPlaceColumns = "id, kind, name, parent_id, workspace_id, owner_id";
// Bounds the walks up the parent links, so that a loop in the stored links cannot keep them
// running forever.
constexpr int kMaxDepth = 32;
constexpr std::int64_t kMaxListing = 200;

Document read_document(storage::Statement& st) {
  Document d;
  d.id = st.text(0);
  d.workspace_id = st.text(1);
  d.folder_id = st.opt_text(2);
  d.name = st.text(3);
  d.path = st.text(4);
  d.content_type = st.text(5);
  d.size = st.integer(6);
  d.file_token = st.text(7);
  d.created_by = st.opt_text(8);
  d.created_at = st.text(9);
  return d;
}

Place read_place(storage::Statement& st) {
  // Aggregate initialisation follows the declaration order of Place, where workspace_id precedes
  // parent_id; hence column 4 is read before column 3.
  return {st.text(0), st.text(1), st.text(2), st.text(4), st.opt_text(3), st.opt_text(5)};
}

// The condition is pasted into the SQL, so it must be fixed text with placeholders for values. The
// join lets it test the owner through w, and it also means that a document whose workspace row is
// absent is not returned.
std::string select_documents(const std::string& where) {
  return std::string("SELECT ") + kDocumentColumns +
         " FROM documents d JOIN doc_places w ON w.id = d.workspace_id WHERE " + where;
}

// Capitals are not accepted, because clean_content_type lowers the text before it tests the
// characters.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '#' || c == '$' || c == '&' ||
         c == '-' || c == '^' || c == '_' || c == '.' || c == '+';
}

/// LIKE pattern matching the text anywhere, with the wildcards of the text escaped.
std::string like_anywhere(std::string_view text) {
  // For example "50%_a" becomes "%50\%\_a%", which works only in a query that declares ESCAPE '\'.
  // An empty text gives "%%" and matches every name.
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

}  // namespace

std::string clean_file_name(std::string_view name, bool drop_directories) {
  // Browsers send only the base name, but other clients may send a path.
  if (auto slash = name.find_last_of("/\\"); drop_directories && slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  std::string out;
  for (char c : name) {
    // Without the unsigned conversion, bytes from 0x80 up could be negative and be dropped as
    // control characters, which would destroy accented letters.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) continue;
    out.push_back(c);
  }
  // Cut at 200 bytes on a character boundary.
  if (out.size() > 200) {
    // out[200] is the first byte to be dropped. If it continues a character, the cut moves back to
    // that character's first byte: a two-byte letter at 199 and 200 gives a cut at 199 and
    // disappears whole.
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  // Trimming comes after the cut, which may have left a space at the end. Only spaces need
  // removing, as tabs and line breaks went with the control characters.
  auto first = out.find_first_not_of(' ');
  out = first == std::string::npos ? std::string() : out.substr(first, out.find_last_not_of(' ') - first + 1);
  if (out.empty() || out == "." || out == ".." || !is_utf8(out)) return "fichier";
  return out;
}

// "Text/HTML; charset=utf-8" becomes "text/html". Without a semicolon, find gives npos and the
// whole text is kept.
std::string clean_content_type(std::string_view content_type) {
  std::string type(content_type.substr(0, content_type.find(';')));
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(0, 1);
  auto slash = type.find('/');
  // Requires exactly one slash with something on both sides: "text", "/html", "text/" and "a/b/c"
  // all fall back to the generic type.
  bool ok = type.size() <= 100 && slash != std::string::npos && slash > 0 && slash + 1 < type.size() &&
            type.find('/', slash + 1) == std::string::npos;
  for (char c : type)
    if (c != '/' && !is_token_char(c)) ok = false;
  return ok ? type : "application/octet-stream";
}

// SVG is left out on purpose of the list's rule: it is a raster-only list, and an SVG document can
// carry scripts.
bool is_inline_image(std::string_view t) {
  return t == "image/png" || t == "image/jpeg" || t == "image/gif" || t == "image/webp" || t == "image/avif" ||
         t == "image/bmp";
}

bool is_text_type(std::string_view t) {
  return t.substr(0, 5) == "text/" || t == "application/json" || t == "application/xml";
}

Place Documents::create_workspace(const std::string& name, const std::optional<std::string>& owner_id,
                                  const std::optional<std::string>& id) {
  // A workspace carries its own id as workspace_id. Folders can therefore copy the value from
  // their parent at any depth, and visible_to can look it up as a place.
  std::string pid = id.value_or(new_uuid());
  db_.prepare("INSERT INTO doc_places (id, kind, name, parent_id, workspace_id, owner_id, created_at) "
              "VALUES (?, 'workspace', ?, NULL, ?, ?, ?)")
      .bind_all(pid, name, pid, owner_id, iso8601(clock_.now()))
      .run();
  return *find_place(pid);
}

Place Documents::create_folder(const std::string& parent_id, const std::string& name,
                               const std::optional<std::string>& id) {
  auto parent = find_place(parent_id);
  if (!parent) throw not_found("folder");
  std::string pid = id.value_or(new_uuid());
  // Copying owner_id from the parent lets browse check a folder without climbing to its workspace.
  db_.prepare("INSERT INTO doc_places (id, kind, name, parent_id, workspace_id, owner_id, created_at) "
              "VALUES (?, 'folder', ?, ?, ?, ?, ?)")
      .bind_all(pid, name, parent->id, parent->workspace_id, parent->owner_id, iso8601(clock_.now()))
      .run();
  return *find_place(pid);
}

Place Documents::personal_folder(const std::string& user_id, const std::string& folder_name) {
  // Looking up and creating run in one transaction, so that the workspace and the folder are found
  // or made as one unit.
  return db_.transaction([&] {
    std::optional<Place> workspace;
    {
      // The inner block ends this statement before create_workspace writes to the same table.
      auto st = db_.prepare(std::string("SELECT ") + kPlaceColumns +
                            " FROM doc_places WHERE owner_id = ? AND kind = 'workspace'");
      st.bind_all(user_id);
      if (st.step()) workspace = read_place(st);
    }
    if (!workspace) workspace = create_workspace(kPersonalWorkspace, user_id);
    auto st = db_.prepare(std::string("SELECT ") + kPlaceColumns +
                          " FROM doc_places WHERE parent_id = ? AND kind = 'folder' AND name = ?");
    st.bind_all(workspace->id, folder_name);
    if (st.step()) return read_place(st);
    return create_folder(workspace->id, folder_name);
  });
}

std::string Documents::path_of(const Place& place) {
  // Names are collected from the place up to the workspace, then joined in reverse: folder "2023"
  // in "Clients" in workspace "Ventes" gives "Ventes/Clients/2023". A missing parent ends the walk
  // with the names found so far.
  std::vector<std::string> names{place.name};
  auto parent = place.parent_id;
  for (int depth = 0; parent && depth < kMaxDepth; ++depth) {
    auto p = find_place(*parent);
    if (!p) break;
    names.push_back(p->name);
    parent = p->parent_id;
  }
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += (path.empty() ? "" : "/") + *it;
  return path;
}

Document Documents::create(const NewDocument& spec) {
  auto place = find_place(spec.place_id);
  if (!place) throw not_found("folder");
  std::string id = spec.id.value_or(new_uuid());
  std::optional<std::string> folder_id;
  // A document placed directly in a workspace keeps a null folder_id, which browse relies on to
  // list the files at the top of a workspace.
  if (place->kind == "folder") folder_id = place->id;
  // The row and its bytes are written in one transaction, because a document without a blob would
  // read as an empty file. The path is computed once here, and search matches the stored text.
  db_.transaction([&] {
    db_.prepare("INSERT INTO documents (id, workspace_id, folder_id, name, path, content_type, size, file_token, "
                "created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, place->workspace_id, folder_id, spec.name, path_of(*place), spec.content_type,
                  static_cast<std::int64_t>(spec.bytes.size()), new_hex_token(), spec.created_by,
                  spec.created_at.value_or(iso8601(clock_.next_stamp())))
        .run();
    db_.prepare("INSERT INTO document_blobs (document_id, bytes) VALUES (?, ?)")
        .bind_all(id, storage::Blob{spec.bytes})
        .run();
  });
  return *find(id);
}

std::optional<Place> Documents::find_place(const std::string& id) {
  auto st = db_.prepare(std::string("SELECT ") + kPlaceColumns + " FROM doc_places WHERE id = ?");
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  return read_place(st);
}

// Says nothing about who may see the document; callers acting for a user need visible_to as well.
std::optional<Document> Documents::find(const std::string& id) {
  auto st = db_.prepare(select_documents("d.id = ?"));
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  return read_document(st);
}

std::optional<Document> Documents::find_by_token(const std::string& token) {
  auto st = db_.prepare(select_documents("d.file_token = ?"));
  st.bind_all(token);
  if (!st.step()) return std::nullopt;
  return read_document(st);
}

// An unknown id gives the same empty string as an empty file, so use find to tell them apart.
std::string Documents::bytes(const std::string& document_id) {
  auto st = db_.prepare("SELECT bytes FROM document_blobs WHERE document_id = ?");
  st.bind_all(document_id);
  return st.step() ? st.blob(0) : std::string();
}

bool Documents::place_visible_to(const Place& p, const std::string& user_id) {
  return !p.owner_id || *p.owner_id == user_id;
}

// The owner is read from the workspace, as a document has none of its own; created_by plays no
// part. A missing workspace hides the document.
bool Documents::visible_to(const Document& d, const std::string& user_id) {
  auto workspace = find_place(d.workspace_id);
  return workspace && place_visible_to(*workspace, user_id);
}

// Visibility is tested inside the query, so hidden documents do not use up the limit. The id in
// the ordering keeps documents of the same name in a stable order.
std::vector<Document> Documents::search(const std::string& user_id, const std::string& query, int limit) {
  std::vector<Document> out;
  // SQLite's LIKE ignores the case of ASCII letters.
  auto st = db_.prepare(select_documents(
      "(w.owner_id IS NULL OR w.owner_id = ?1) AND (d.name LIKE ?2 ESCAPE '\\' OR d.path LIKE ?2 ESCAPE '\\') "
      "ORDER BY d.name COLLATE NOCASE, d.id LIMIT ?3"));
  st.bind_all(user_id, like_anywhere(query), static_cast<std::int64_t>(limit));
  while (st.step()) out.push_back(read_document(st));
  return out;
}

BrowseListing Documents::browse(const std::string& user_id, const std::optional<std::string>& workspace_id,
                                const std::optional<std::string>& folder_id) {
  BrowseListing listing;
  // The root fills only entries. "owner_id IS NOT NULL" sorts as 0 or 1, which puts shared
  // workspaces before the user's own.
  if (!workspace_id && !folder_id) {
    auto st = db_.prepare(std::string("SELECT ") + kPlaceColumns +
                          " FROM doc_places WHERE kind = 'workspace' AND (owner_id IS NULL OR owner_id = ?) "
                          "ORDER BY owner_id IS NOT NULL, name LIMIT ?");
    st.bind_all(user_id, kMaxListing);
    while (st.step()) listing.entries.push_back(read_place(st));
    return listing;
  }
  // When both ids are given, the folder decides.
  const std::string& id = folder_id ? *folder_id : *workspace_id;
  auto place = find_place(id);
  // An unknown id, a place of the wrong kind and somebody else's place give the same 404, so the
  // answer does not reveal that a hidden place exists.
  if (!place || place->kind != (folder_id ? "folder" : "workspace") || !place_visible_to(*place, user_id))
    throw not_found(folder_id ? "folder" : "workspace");
  // Inserting at the front leaves the workspace first and the opened place last.
  for (std::optional<Place> p = place; p && listing.breadcrumb.size() < kMaxDepth;
       p = p->parent_id ? find_place(*p->parent_id) : std::nullopt)
    listing.breadcrumb.insert(listing.breadcrumb.begin(), *p);
  {
    auto st = db_.prepare(std::string("SELECT ") + kPlaceColumns +
                          " FROM doc_places WHERE parent_id = ? ORDER BY name COLLATE NOCASE LIMIT ?");
    st.bind_all(place->id, kMaxListing);
    while (st.step()) listing.entries.push_back(read_place(st));
  }
  // Without the folder_id test, the workspace listing would also show the files of all its
  // folders, since they carry the same workspace_id.
  auto st = folder_id ? db_.prepare(select_documents("d.folder_id = ?1 ORDER BY d.name COLLATE NOCASE LIMIT ?2"))
                      : db_.prepare(select_documents(
                            "d.workspace_id = ?1 AND d.folder_id IS NULL ORDER BY d.name COLLATE NOCASE LIMIT ?2"));
  st.bind_all(place->id, kMaxListing);
  while (st.step()) listing.files.push_back(read_document(st));
  return listing;
}

// The file token is left out; it is handed out through file_url.
ordered_json Documents::summary_json(const Document& d) {
  return {{"id", d.id}, {"name", d.name}, {"path", d.path}, {"contentType", d.content_type}, {"size", d.size}};
}

ordered_json Documents::place_json(const Place& p) { return {{"id", p.id}, {"kind", p.kind}, {"name", p.name}}; }

std::string Documents::file_url(const Document& d) {
  return "/velnix/files/" + d.file_token + "/" + percent_encode(d.name);
}

}  // namespace velnix::dev
