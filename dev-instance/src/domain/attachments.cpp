// Files attached to messages: documents of the instance linked to a message, listed per
// message and per channel.
#include <algorithm>

#include "core/ids.h"
#include "domain/workspace.h"

namespace velnix::dev {
namespace {

// The refusal text in attachable_documents spells this number out, so both change together.
constexpr std::size_t kMaxAttachments = 10;

// Two ids travel together: "id" names the link between message and document, "attachableId" the
// document itself. A document attached to two messages therefore has two different "id" values and
// one "attachableId". Only inline images get a "previewUrl", and it is the same address as "url".
ordered_json attachment_json(const std::string& attachment_id, const Document& d) {
  ordered_json j;
  j["id"] = attachment_id;
  j["name"] = d.name;
  j["url"] = Documents::file_url(d);
  if (is_inline_image(d.content_type)) j["previewUrl"] = Documents::file_url(d);
  j["contentType"] = d.content_type;
  j["size"] = d.size;
  j["attachableId"] = d.id;
  return j;
}

}  // namespace

// Resolves the chosen ids in the order given, without writing anything; the first unknown id
// refuses the whole list.
std::vector<Document> Workspace::attachable_documents(const std::string& user_id,
                                                      const std::vector<std::string>& ids) {
  std::vector<Document> out;
  for (auto& id : ids) {
    // The same document chosen twice is attached once.
    if (std::any_of(out.begin(), out.end(), [&](const Document& d) { return d.id == id; })) continue;
    auto d = documents_.find(id);
    // Someone else's upload answers like an unknown one, so ids cannot be probed.
    if (!d || !documents_.visible_to(*d, user_id)) throw invalid("unknown attachment " + id);
    out.push_back(*d);
  }
  // Counted after duplicates are dropped: 11 ids with one repeated give 10 documents and pass.
  if (out.size() > kMaxAttachments) throw invalid("at most 10 attachments per message");
  return out;
}

// Positions run from 0 in the order of docs. The rows of one message share its created_at, so
// position is what keeps their order when they are listed.
void Workspace::insert_attachments(const Message& m, const std::vector<Document>& docs) {
  std::int64_t position = 0;
  for (auto& d : docs)
    db_.prepare("INSERT INTO message_attachments (id, message_id, document_id, shared_by, position, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?)")
        .bind_all(new_uuid(), m.id, d.id, m.sender_id, position++, m.created_at)
        .run();
}

ordered_json Workspace::attachments_json(const std::string& message_id) {
  ordered_json out = ordered_json::array();
  std::vector<std::pair<std::string, std::string>> rows;
  {
    // The rows are copied out in this block, so the statement is gone before the documents are
    // looked up. Links whose document is no longer found are left out of the answer.
    auto st = db_.prepare("SELECT id, document_id FROM message_attachments WHERE message_id = ? ORDER BY position");
    st.bind_all(message_id);
    while (st.step()) rows.emplace_back(st.text(0), st.text(1));
  }
  for (auto& [id, document_id] : rows)
    if (auto d = documents_.find(document_id)) out.push_back(attachment_json(id, *d));
  return out;
}

ordered_json Workspace::channel_attachments_json(const std::string& user_id, const std::string& channel_id,
                                                 int limit) {
  require_readable(channel_id, user_id);
  struct Row {
    std::string id, document_id, shared_by;
  };
  std::vector<Row> rows;
  {
    // Newest message first, then the order within the message. Deleted messages and those
    // addressed to another user are filtered here, so they do not use up the limit.
    auto st = db_.prepare(
        "SELECT a.id, a.document_id, a.shared_by FROM message_attachments a JOIN messages m ON m.id = a.message_id "
        "WHERE m.channel_id = ? AND m.deleted_at IS NULL AND (m.visible_to IS NULL OR m.visible_to = ?) "
        "ORDER BY m.pos DESC, a.position LIMIT ?");
    st.bind_all(channel_id, user_id, static_cast<std::int64_t>(limit));
    while (st.step()) rows.push_back({st.text(0), st.text(1), st.text(2)});
  }
  ordered_json out = ordered_json::array();
  for (auto& r : rows) {
    auto d = documents_.find(r.document_id);
    // The limit was applied to the links, so a document that is not found makes the list shorter
    // than limit even when older attachments exist.
    if (!d) continue;
    ordered_json j = attachment_json(r.id, *d);
    auto sharer = find_user(r.shared_by);
    // An unknown sharer leaves an empty name rather than hiding the file.
    j["sharedBy"] = sharer ? sharer->display_name : "";
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace velnix::dev
