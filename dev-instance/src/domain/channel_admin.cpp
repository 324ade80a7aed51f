// Channel rules beyond membership: what an archived channel still allows, making a channel private.
#include "domain/workspace.h"

namespace velnix::dev {

Channel Workspace::require_writable(const std::string& channel_id, const std::string& user_id) {
  Channel c = require_readable(channel_id, user_id);
  // An archived channel stays readable as it was: nothing in it changes any more.
  if (c.archived_at) throw forbidden("the channel is archived");
  return c;
}

void Workspace::make_private(const std::string& user_id, const std::string& channel_id) {
  Channel c = require_readable(channel_id, user_id);
  require_role(c, user_id, true);
  if (c.archived_at) throw forbidden("the channel is archived");
  if (c.channel_type != "public") throw invalid("only a public channel can be made private");
  mutate([&] {
    db_.prepare("UPDATE channels SET channel_type = 'private' WHERE id = ?").bind_all(channel_id).run();
    ordered_json event = {{"type", "channel_updated"}, {"channelId", channel_id}, {"channel", {{"channelType", "private"}}}};
    publisher_.channel_event(channel_id, event);
    for (auto& member : member_ids(channel_id)) publisher_.user_event(member, event);
  });
}

}  // namespace velnix::dev
