// Documents: search, browsing, mention candidates, text snippets and the document page.
#include <ctime>

#include "api/context.h"
#include "core/ids.h"
#include "core/text.h"

namespace velnix::dev::api {
namespace {

// Counted in bytes, so accented letters use up more than one each.
constexpr std::size_t kMaxQueryBytes = 200;
constexpr std::size_t kMaxSnippetBytes = 200 * 1024;
// Text above 1048576 bytes is not shown in the page, which then offers just the download link.
constexpr std::size_t kMaxShownTextBytes = 1024 * 1024;

std::string query_text(const Request& req) {
  std::string q = req.query_param("q").value_or("");
  if (q.size() > kMaxQueryBytes) throw invalid("q is too long");
  return q;
}

ordered_json summaries(const std::vector<Document>& docs) {
  ordered_json out = ordered_json::array();
  for (auto& d : docs) out.push_back(Documents::summary_json(d));
  return out;
}

// The name is built in UTC, whatever the server's time zone. It stops at the minute, so two
// unnamed snippets saved within the same minute get the same default name.
std::string snippet_default_name(TimePoint now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[64];
  std::strftime(out, sizeof out, "Extrait du %d/%m/%Y %H:%M", &tm);
  return out;
}

// Builds the page from an optional preview followed by the download link. Names, paths, types,
// URLs and text go through html_escape because they are pasted into markup; a new field needs the
// same.
std::string document_page(Documents& docs, const Document& d) {
  std::string body;
  std::string url = html_escape(Documents::file_url(d));
  if (is_inline_image(d.content_type)) {
    body = "<p><img src=\"" + url + "\" alt=\"" + html_escape(d.name) + "\"></p>";
  } else if (is_text_type(d.content_type) && static_cast<std::size_t>(d.size) <= kMaxShownTextBytes) {
    std::string text = docs.bytes(d.id);
    // The page declares UTF-8, so text in another encoding gets no preview: body stays empty until
    // the link is added.
    if (is_utf8(text)) body = "<pre>" + html_escape(text) + "</pre>";
  }
  body += "<p><a href=\"" + url + "\" download>Télécharger</a></p>";
  return "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>" + html_escape(d.name) +
         "</title><style>body{font-family:sans-serif;margin:2rem;max-width:60rem}pre{white-space:pre-wrap;"
         "background:#f3f4f6;padding:1rem;border-radius:.5rem}img{max-width:100%}.meta{color:#6b7280}</style>"
         "</head><body><h1>" +
         html_escape(d.name) + "</h1><p class=\"meta\">" + html_escape(d.path) + " · " + html_escape(d.content_type) +
         " · " + std::to_string(d.size) + " octets</p>" + body + "</body></html>\n";
}

Response html_page(int status, std::string page) {
  Response r = Response::html(status, std::move(page));
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Everything is blocked except images from the same origin and inline styles, which the page's
  // own style element needs. A script, web font or data: image added to the page would not load
  // until this policy changes.
  r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'");
  return r;
}

}  // namespace

void register_documents(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;

  router.add("GET", "/velnix/api/v1/documents/search", with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    std::string q = query_text(req);
    // A blank query answers an empty list without searching.
    if (q.find_first_not_of(" \t") == std::string::npos) return Response::json(200, ordered_json::array());
    return Response::json(200, summaries(ws.documents().search(user, q, 20)));
  }));

  router.add("GET", "/velnix/api/v1/documents/browse", with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    // A folder is more precise than its workspace.
    auto folder = id_query(req, "folder_id");
    // When folder_id is given, workspace_id is not even read, so a malformed one causes no 404.
    auto workspace = folder ? std::nullopt : id_query(req, "workspace_id");
    BrowseListing listing = ws.documents().browse(user, workspace, folder);
    ordered_json breadcrumb = ordered_json::array(), entries = ordered_json::array();
    for (auto& p : listing.breadcrumb) breadcrumb.push_back(Documents::place_json(p));
    for (auto& p : listing.entries) entries.push_back(Documents::place_json(p));
    return Response::json(200, {{"breadcrumb", breadcrumb}, {"entries", entries}, {"files", summaries(listing.files)}});
  }));

  router.add("GET", "/velnix/api/v1/channels/:id/mentionable_documents",
             with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
               // Access to the channel is checked before the query is read or searched, so a
               // refused channel reveals no documents. Unlike the search route, an empty q is
               // passed on to the search.
               ws.require_readable(id_param(p, "id"), user);
               ordered_json out = ordered_json::array();
               for (auto& d : ws.documents().search(user, query_text(req), 10))
                 out.push_back({{"id", d.id}, {"name", d.name}, {"contentType", d.content_type}});
               return Response::json(200, out);
             }));

  router.add("POST", "/velnix/api/v1/snippets", with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    json body = body_object(req);
    std::string content = req_string(body, "content", kMaxSnippetBytes);
    // req_string accepts empty or blank text, so blankness needs its own test.
    if (content.find_first_not_of(" \t\r\n") == std::string::npos) throw invalid("content must not be blank");
    if (!is_utf8(content)) throw invalid("content must be UTF-8 text");
    std::string name = opt_string(body, "name", 200).value_or("");
    // A missing, null or blank name gets the dated default; other names go through
    // clean_file_name, since they come from the client.
    name = name.find_first_not_of(" \t\r\n") == std::string::npos ? snippet_default_name(ws.clock().now())
                                                                  : clean_file_name(name, false);
    // The folder has to be obtained first because the new document is stored under its id.
    Place folder = ws.documents().personal_folder(user, Documents::kSnippetsFolder);
    Document d = ws.documents().create({name, "text/markdown", content, folder.id, user});
    return Response::json(201, Documents::summary_json(d));
  }));

  // Opened in the system browser, which has no bearer token: the unguessable document id
  // is what grants access.
  router.add("GET", "/documents/files/:id", [&ws](const Request&, const Params& p) {
    auto it = p.find("id");
    // Malformed and unknown ids end in the same 404 page. id_param is not used because it would
    // throw instead of returning this HTML.
    auto d = is_valid_id(it->second) ? ws.documents().find(it->second) : std::nullopt;
    if (!d)
      return html_page(404, "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Document "
                            "introuvable</title></head><body><h1>Document introuvable</h1></body></html>\n");
    return html_page(200, document_page(ws.documents(), *d));
  });
}

}  // namespace velnix::dev::api
