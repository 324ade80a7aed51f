// Answers to interactive blocks: the answer is checked against the block, recorded once, and
// shown to every client by replacing the block with a note of who answered what. An
// answered system prompt is deleted, as the answering client removes it.
#include <algorithm>
#include <cctype>
#include <set>

#include "core/ids.h"
#include "domain/workspace.h"

namespace velnix::dev {
namespace {

// Applies to each text value of a form and counts bytes, so accented letters weigh more than one.
constexpr std::size_t kMaxValueBytes = 5000;
constexpr std::size_t kShownValueBytes = 80;

/// The first of the names holding a string (or a number), as the client reads block fields.
std::string field_text(const json& record, std::initializer_list<const char*> names) {
  // The first name present with a non-null value decides, even if its value is unusable:
  // {"actionId": true, "action_id": "ok"} gives "", not "ok". The number 5 gives "5".
  for (const char* name : names) {
    auto it = record.find(name);
    if (it == record.end() || it->is_null()) continue;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return "";
  }
  return "";
}

// The note that replaces an answered block has the type "context", so it can't be answered again.
bool is_answerable(const json& block) {
  if (!block.is_object()) return false;
  std::string type = field_text(block, {"type"});
  return type == "actions" || type == "form" || type == "mention_invite";
}

// Cuts on a character boundary like clean_file_name: if a two-byte letter sits at bytes 79 and 80,
// the cut moves back to 79. The ellipsis adds three bytes beyond the limit.
std::string shorten(const std::string& text) {
  if (text.size() <= kShownValueBytes) return text;
  std::size_t cut = kShownValueBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "\xE2\x80\xA6";
}

bool is_date(const std::string& v) {
  // The length test comes first so that the fixed positions read below exist. Only the shape is
  // checked, not the ranges of month and day.
  if (v.size() != 10 || v[4] != '-' || v[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(v[i]))) return false;
  return true;
}

// Clients may send either null or {} for a button, and both mean no values.
bool no_values(const json& values) { return values.is_null() || (values.is_object() && values.empty()); }

/// The caption of the chosen button; 422 for an action the block does not offer.
std::string button_caption(const json& block, const std::string& action_id, const json& values) {
  if (!no_values(values)) throw invalid("values are only answered by forms");
  // An invitation lists no elements of its own; its two actions and their captions are fixed here.
  if (field_text(block, {"type"}) == "mention_invite") {
    if (action_id == "add") return "Les ajouter";
    if (action_id == "dismiss") return "Ne rien faire";
    throw invalid("unknown action_id " + action_id);
  }
  auto elements = block.find("elements");
  if (elements != block.end() && elements->is_array())
    for (auto& e : *elements)
      if (e.is_object() && field_text(e, {"actionId", "action_id"}) == action_id)
        return field_text(e, {"text", "label"});
  throw invalid("unknown action_id " + action_id);
}

/// Checks the submitted values against the form's fields; answers "caption : value" lines.
std::vector<std::string> form_answer_lines(const json& block, const json& values) {
  if (!values.is_object()) throw invalid("a form answer needs values");
  const json fields = block.value("fields", json::array());
  // Collects the keys the form declares, so that submitted values outside them can be refused at
  // the end.
  std::set<std::string> known;
  std::vector<std::string> lines;
  for (auto& f : fields) {
    if (!f.is_object()) continue;
    std::string key = field_text(f, {"key", "name"});
    // A field without a key cannot receive a value, so it is passed over.
    if (key.empty()) continue;
    known.insert(key);
    std::string caption = field_text(f, {"label", "name", "key"});
    std::string type = field_text(f, {"type"});
    // Only a JSON true makes the field required; the text "true" or the number 1 does not.
    bool required = f.value("required", json(false)) == json(true);
    auto v = values.find(key);
    // A checkbox missing from the values counts as unticked and still gets a "Non" line, while an
    // explicit null is refused as not boolean.
    if (type == "checkbox") {
      if (v != values.end() && !v->is_boolean()) throw invalid(key + " must be true or false");
      bool ticked = v != values.end() && v->get<bool>();
      lines.push_back(caption + " : " + (ticked ? "Oui" : "Non"));
      continue;
    }
    std::string text;
    // A missing value and null are both treated as an empty text, which is refused for a required
    // field and leaves no line for an optional one.
    if (v != values.end() && !v->is_null()) {
      if (!v->is_string()) throw invalid(key + " must be a text");
      text = v->get<std::string>();
    }
    if (text.size() > kMaxValueBytes) throw invalid(key + " is too long");
    if (text.empty()) {
      if (required) throw invalid(key + " is required");
      continue;
    }
    if (type == "date" && !is_date(text)) throw invalid(key + " must be a date YYYY-MM-DD");
    // The submitted text is compared with the option values, but the note shows the label: with
    // {"value": "fr", "label": "Français"}, "fr" is accepted and "Français" is shown. An option
    // without a label shows its value.
    if (type == "select") {
      std::string label;
      bool offered = false;
      for (auto& o : f.value("options", json::array()))
        if (o.is_object() && field_text(o, {"value"}) == text) {
          offered = true;
          label = field_text(o, {"label"});
        }
      if (!offered) throw invalid(key + " is not one of the options");
      text = label.empty() ? text : label;
    }
    // Only the note is shortened; the full values go into interaction_answers.
    lines.push_back(caption + " : " + shorten(text));
  }
  for (auto& [key, value] : values.items())
    if (!known.count(key)) throw invalid("unknown field " + key);
  return lines;
}

ordered_json answered_note(const std::string& block_id, const std::vector<std::string>& lines) {
  ordered_json elements = ordered_json::array();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ordered_json e = {{"text", lines[i]}};
    // Only the first line, which names the person who answered, gets the icon.
    if (i == 0) e["icon"] = "check-circle";
    elements.push_back(std::move(e));
  }
  return {{"type", "context"}, {"block_id", block_id}, {"elements", elements}};
}

}  // namespace

ordered_json Workspace::answer_interaction(const std::string& user_id, const std::string& channel_id,
                                           const std::string& message_id, const std::string& block_id,
                                           const std::string& action_id, const json& values) {
  require_readable(channel_id, user_id);
  Message m = require_message(user_id, channel_id, message_id);
  // Null values become "" to match the COALESCE in the query below, since they are stored as NULL.
  // A repeated click can then be recognised by comparing plain strings.
  std::string stored_values = values.is_null() ? "" : values.dump();
  {
    // This lookup must precede the tests on the message: a first answer deletes the message or
    // replaces its block, so a repeated click would otherwise fail there. It does not filter by
    // user, because a block takes one answer in total, whoever gives it.
    auto st = db_.prepare(
        "SELECT user_id, action_id, COALESCE(answer_values, '') FROM interaction_answers WHERE message_id = ? AND "
        "block_id = ?");
    st.bind_all(message_id, block_id);
    if (st.step()) {
      // A repeated click answers what the first one did; a different answer is too late.
      if (st.text(0) == user_id && st.text(1) == action_id && st.text(2) == stored_values)
        return {{"ok", true}, {"message", message_json(*find_message(message_id))}};
      // Reached when another person answered, or when the same person now sends another action or
      // other values.
      throw ApiError(409, "already_answered", "this block has already been answered");
    }
  }
  if (m.deleted_at) throw invalid("the message was deleted");
  if (!m.blocks.is_array()) throw invalid("the message has no interactive blocks");
  // Blocks that take no answer are skipped even if their id matches.
  auto block = std::find_if(m.blocks.begin(), m.blocks.end(), [&](const json& b) {
    return is_answerable(b) && field_text(b, {"blockId", "block_id"}) == block_id;
  });
  if (block == m.blocks.end()) throw invalid("unknown block_id " + block_id);

  User who = require_user(user_id);
  std::vector<std::string> lines;
  std::optional<std::string> invitee;
  if (field_text(*block, {"type"}) == "form") {
    // Without an addressee, anyone who can read the message may answer the form.
    std::string addressee = field_text(*block, {"visibleTo", "visible_to"});
    if (!addressee.empty() && addressee != user_id) throw forbidden("this form is meant for someone else");
    if (action_id != "submit") throw invalid("a form is answered with the action submit");
    // Validation throws before mutate begins, so a refused form leaves nothing recorded and can be
    // submitted again.
    lines = form_answer_lines(*block, values);
    lines.insert(lines.begin(), "Formulaire envoyé par " + who.display_name);
  } else {
    lines.push_back("Réponse de " + who.display_name + " : " + button_caption(*block, action_id, values));
    std::string actor = field_text(*block, {"actorId", "actor_id"});
    // Only "add" with a well-formed actor id leads to an invitation; "dismiss" is just recorded as
    // the answer.
    if (field_text(*block, {"type"}) == "mention_invite" && action_id == "add" && is_valid_id(actor)) invitee = actor;
  }

  // Recording the answer, adding the member and changing the message belong together: an answer
  // recorded alone would block later attempts while the message still showed the question.
  return mutate([&] {
    db_.prepare("INSERT INTO interaction_answers (message_id, block_id, user_id, action_id, answer_values, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?)")
        .bind_all(message_id, block_id, user_id, action_id,
                  values.is_null() ? std::optional<std::string>() : std::optional<std::string>(stored_values),
                  iso8601(clock_.now()))
        .run();
    if (invitee) add_member(user_id, channel_id, *invitee);
    if (m.message_type == "system") {
      db_.prepare("UPDATE messages SET deleted_at = ? WHERE id = ?").bind_all(iso8601(clock_.now()), message_id).run();
      publisher_.channel_event(
          channel_id, {{"type", "message_deleted"}, {"channelId", channel_id}, {"messageId", message_id}},
          m.visible_to);
      return ordered_json{{"ok", true}, {"deleted", true}};
    }
    json blocks = m.blocks;
    // The iterator points into m.blocks, which stays unchanged, so its offset finds the same block
    // in the copy: the third block gives index 2. The other blocks remain answerable.
    blocks[static_cast<std::size_t>(block - m.blocks.begin())] = json(answered_note(block_id, lines));
    db_.prepare("UPDATE messages SET blocks = ? WHERE id = ?").bind_all(blocks.dump(), message_id).run();
    // The message is read again so that the event and the reply both carry its stored state, built
    // once as j.
    Message fresh = *find_message(message_id);
    ordered_json j = message_json(fresh);
    publisher_.channel_event(channel_id, {{"type", "message_updated"}, {"message", j}}, fresh.visible_to);
    return ordered_json{{"ok", true}, {"message", j}};
  });
}

}  // namespace velnix::dev
