/*
 * Fills one NewMission per example, creates it in a shared MissionEngine and advances it by a
 * given count; the plan and that count decide where it stops. The first mission takes over an
 * existing channel with its id and messages, while the others leave the channel unset. People and
 * agents are looked up by username, so they must be stored beforehand.
 */
#include "seed/demo_missions.h"

#include "domain/missions.h"

namespace velnix::dev::seed {
namespace {

json workspace_context(const std::string& id, const std::string& name, const std::string& color) {
  return {{"workspaceId", id}, {"workspaceName", name}, {"workspaceColor", color}};
}

// Gives sender id and content pairs, oldest first by pos, and leaves out deleted messages.
std::vector<std::pair<std::string, std::string>> channel_history(Workspace& ws, const std::string& channel_id) {
  std::vector<std::pair<std::string, std::string>> out;
  auto st = ws.db().prepare("SELECT sender_id, content FROM messages WHERE channel_id = ? AND deleted_at IS NULL ORDER BY pos");
  st.bind_all(channel_id);
  while (st.step()) out.emplace_back(st.text(0), st.text(1));
  return out;
}

}  // namespace

void demo_missions(Workspace& ws, std::uint64_t random_seed) {
  MissionEngine engine(ws, random_seed);
  std::vector<std::string> P;
  // P keeps the order of this list, so P[0] is camille and P[3] is thomas in the missions below.
  for (const char* name : {"camille", "julien", "sophie", "thomas"}) P.push_back(ws.find_user_by_username(name).value().id);
  const std::string aria = ws.find_user_by_username("aria").value().id;
  const std::string orion = ws.find_user_by_username("orion").value().id;

  // The demo's own mission channel, in the "Marketing" workspace, becomes the live mission.
  auto st = ws.db().prepare("SELECT id FROM channels WHERE channel_type = 'mission' ORDER BY created_at LIMIT 1");
  // Without a mission channel the function ends here, and the other four missions are not created
  // either.
  if (!st.step()) return;
  const std::string live_channel = st.text(0);
  st.run();
  Channel channel = *ws.find_channel(live_channel);
  // The failed and cancelled missions reuse this context, which places them in the same workspace
  // as the live one.
  json marketing = channel.mission_context;
  // A missing mission_id gives an empty string, and live.id is then left as NewMission sets it.
  std::string live_mission_id = channel.metadata["mission"].value("mission_id", "");
  json produit = workspace_context("5c1d0a62-7f0e-4d3b-9a51-2e8b6f4c9d10", "Produit", "#6366f1");

  // Running live: plays on its own, a step every few seconds, from the instance's start.
  NewMission live;
  live.title = "Veille concurrentielle";
  live.agent_id = aria;
  live.member_ids = {P[0]};
  live.plan.asks = {};
  live.pace_ms = 4000;
  live.channel_id = live_channel;
  if (!live_mission_id.empty()) live.id = live_mission_id;
  live.history = channel_history(ws, live_channel);
  Mission running = engine.create(live);
  // A small count leaves the mission partway, with steps still to play.
  engine.advance(running.id, 6);

  // Waiting for an answer: a choice about the deliverable's format.
  NewMission waiting;
  waiting.title = "Choix de l’hébergeur";
  waiting.agent_id = orion;
  waiting.member_ids = {P[0], P[1]};
  waiting.plan.asks = {"choice"};
  waiting.plan.site_url = "https://hebergeur.demo.velnix.local";
  waiting.pace_ms = 2500;
  waiting.mission_context = produit;
  waiting.brief = "Compare trois hébergeurs pour le nouveau site et recommande-nous le meilleur.";
  // The large count lets a mission go as far as its plan allows: this one rests at its question,
  // the next at its end and the failed one at its refusal.
  engine.advance(engine.create(waiting).id, 1000);

  // Done, with deliverables, a site and a result.
  NewMission done;
  done.title = "Audit du site vitrine";
  done.agent_id = orion;
  done.member_ids = {P[0], P[3]};
  done.plan.site_url = "https://audit-site.demo.velnix.local";
  done.pace_ms = 2500;
  done.mission_context = produit;
  done.brief = "Audite les performances du site vitrine et propose des corrections.";
  engine.advance(engine.create(done).id, 1000);

  // Failed: the publication is refused.
  NewMission failed;
  failed.title = "Publication de la newsletter";
  failed.agent_id = aria;
  failed.member_ids = {P[0]};
  failed.plan.fail = true;
  failed.pace_ms = 2500;
  failed.mission_context = marketing;
  failed.brief = "Prépare et publie la newsletter de décembre.";
  engine.advance(engine.create(failed).id, 1000);

  // Cancelled by Camille while it worked.
  NewMission cancelled;
  cancelled.title = "Analyse des tickets support";
  cancelled.agent_id = aria;
  cancelled.member_ids = {P[0]};
  cancelled.pace_ms = 2500;
  cancelled.mission_context = marketing;
  cancelled.brief = "Classe les tickets support du mois par thème.";
  Mission stopped = engine.create(cancelled);
  // Advancing comes before the forced status, so the cancelled mission has some work to show.
  engine.advance(stopped.id, 9);
  engine.force_status(stopped.id, "cancelled");
}

}  // namespace velnix::dev::seed
