// Files coming in (uploads, avatars) and going out (the bytes behind attachment URLs).
#include <cstdio>

#include "api/context.h"
#include "core/text.h"
#include "http/multipart.h"

namespace velnix::dev::api {
namespace {

// The name and type are already cleaned by read_file_field, and bytes is a copy of its own that
// callers may move from.
struct IncomingFile {
  std::string name, content_type, bytes;
};

/// The file of the form field; 400 for a malformed form, 413 past the limit.
IncomingFile read_file_field(const Request& req, const std::string& field, std::size_t max_bytes) {
  std::vector<http::FormPart> parts;
  try {
    parts = http::parse_multipart(req.body, http::multipart_boundary(req.header("content-type")));
  } catch (const http::MultipartError& e) {
    throw ApiError(400, "invalid_multipart", std::string("malformed multipart form: ") + e.what());
  }
  // The first part with the right name wins and later ones are ignored. The limit applies to the
  // file alone, and a file of exactly max_bytes passes.
  for (auto& part : parts) {
    if (part.name != field) continue;
    if (part.data.size() > max_bytes)
      throw ApiError(413, "payload_too_large", "the file exceeds the upload limit of " + size_text(max_bytes));
    return {clean_file_name(part.filename.value_or("")), clean_content_type(part.content_type),
            std::string(part.data)};
  }
  throw invalid("the form needs a file in the field " + field);
}

/// Attachment with an ASCII fallback name and the exact name in RFC 5987 form.
std::string disposition(const char* kind, const std::string& name) {
  std::string ascii;
  // Each byte outside printable ASCII becomes '_', so a two-byte "é" turns into "__". Quotes and
  // backslashes go too, as they would end or escape the quoted string, and so do line breaks,
  // which would split the header. The loop uses unsigned char so that bytes from 0x80 up compare
  // as large values.
  for (unsigned char c : name) ascii.push_back(c < 0x20 || c >= 0x7f || c == '"' || c == '\\' ? '_' : char(c));
  return std::string(kind) + "; filename=\"" + ascii + "\"; filename*=UTF-8''" + percent_encode(name);
}

// Exactly 32 lowercase hex digits. The file route answers anything else with the same 404 as an
// unknown token, without a lookup.
bool is_token(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// Uses the largest unit that divides the size evenly, so the text is exact: 10485760 gives "10
// MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes". Instance uses it as well for its
// body limit message.
std::string size_text(std::size_t bytes) {
  char out[48];
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
    std::snprintf(out, sizeof out, "%zu MiB", bytes / (1024 * 1024));
  else if (bytes >= 1024 && bytes % 1024 == 0)
    std::snprintf(out, sizeof out, "%zu KiB", bytes / 1024);
  else
    std::snprintf(out, sizeof out, "%zu bytes", bytes);
  return out;
}

void register_uploads(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;
  const Options& options = ctx.options;

  router.add("POST", "/velnix/api/v1/uploads", with_user(ctx, [&ws, &options](const Request& req, const Params&, const std::string& user) {
    IncomingFile file = read_file_field(req, "file", options.max_upload_bytes);
    Place folder = ws.documents().personal_folder(user, Documents::kUploadsFolder);
    Document d = ws.documents().create({file.name, file.content_type, std::move(file.bytes), folder.id, user});
    ordered_json out = Documents::summary_json(d);
    out["url"] = Documents::file_url(d);
    return Response::json(201, out);
  }));

  router.add("PATCH", "/velnix/api/v1/me", with_user(ctx, [&ws, &options](const Request& req, const Params&, const std::string& user) {
    IncomingFile file = read_file_field(req, "user[avatar]", options.max_upload_bytes);
    // Checked before the document is created, so a refused avatar leaves nothing stored.
    if (!is_inline_image(file.content_type))
      throw ApiError(415, "unsupported_media_type", "an avatar must be a PNG, JPEG, GIF, WebP, AVIF or BMP image");
    Place folder = ws.documents().personal_folder(user, "Avatars");
    // An avatar is stored as an ordinary document, and the profile only keeps its file URL.
    Document d = ws.documents().create({file.name, file.content_type, std::move(file.bytes), folder.id, user});
    return Response::json(200, ws.user_profile_json(ws.set_avatar_url(user, Documents::file_url(d))));
  }));

  // No bearer token here: the webview loads these with plain <img> and links, so the
  // unguessable token in the path is what grants access.
  router.add("GET", "/velnix/files/:token/:name", [&ws](const Request&, const Params& p) {
    // Only the token selects the file. The name in the path is not read; the download name comes
    // from the stored document.
    const std::string& token = p.at("token");
    auto d = is_token(token) ? ws.documents().find_by_token(token) : std::nullopt;
    if (!d) return Response::error(404, "not_found", "file not found");
    Response r;
    r.content_type = is_text_type(d->content_type) ? d->content_type + "; charset=utf-8" : d->content_type;
    r.body = ws.documents().bytes(d->id);
    // Hostile uploads stay inert: no sniffing, no scripts, downloaded unless a plain image.
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("Content-Security-Policy", "sandbox");
    r.headers.emplace_back("Content-Disposition",
                           disposition(is_inline_image(d->content_type) ? "inline" : "attachment", d->name));
    // Browsers may reuse the file for a day (86400 seconds), but shared caches must not keep it.
    r.headers.emplace_back("Cache-Control", "private, max-age=86400");
    return r;
  });
}

}  // namespace velnix::dev::api
