/*
 * Creates two project channels and drives a ProjectEngine through propose, approve and advance,
 * leaving one project unapproved, three ended and one running. The ended ones then get past dates
 * by direct SQL. Marking both channels as read is the last step, since it must cover the messages
 * that the engine's calls add.
 */
#include "seed/demo_projects.h"

#include <random>

#include "core/ids.h"
#include "domain/projects.h"

namespace velnix::dev::seed {
namespace {

constexpr std::int64_t kDayMs = 86400000;
// The running demo project takes a step every 20 s: it moves, but stays running a while.
constexpr std::int64_t kRunningPaceMs = 20000;

// The username must exist, as the result of the lookup is used directly.
std::string id_of(Workspace& ws, const char* username) { return ws.find_user_by_username(username)->id; }

// Finished projects of the history took place days ago.
void backdate(Workspace& ws, const std::string& project_id, std::int64_t days_ago) {
  // A project lasts two days here: 40 days ago gives a start 40 days back and an end 38 days back.
  // With less than 2, the end would lie in the future.
  std::int64_t now = unix_millis(ws.clock().now());
  std::string started = iso8601(from_millis(now - days_ago * kDayMs)),
              ended = iso8601(from_millis(now - (days_ago - 2) * kDayMs));
  ws.db()
      .prepare("UPDATE projects SET created_at = ?1, approved_at = ?1, completed_at = ?2 WHERE id = ?3")
      .bind_all(started, ended, project_id)
      .run();
}

// The same person requests and approves the project, and the large count carries it to its end.
// The returned id is what backdate needs.
std::string run_to_the_end(ProjectEngine& engine, const std::string& channel, const std::string& agent,
                           const std::string& by, const std::string& label, const std::string& description) {
  Project p = engine.propose(channel, agent, by, label, description);
  engine.approve(by, channel, p.id);
  engine.advance(p.id, 1000);
  return p.id;
}

}  // namespace

void demo_projects(Workspace& ws, std::uint64_t random_seed) {
  // The Seeder starts from the plain seed. Mixing in a constant gives another sequence; otherwise
  // these channel ids would repeat the first user ids drawn there.
  std::mt19937_64 rng(random_seed ^ 0x64656d6f2d70726fULL);
  ProjectEngine engine(ws, random_seed);
  std::string camille = id_of(ws, "camille"), julien = id_of(ws, "julien"), sophie = id_of(ws, "sophie");
  std::string nova = id_of(ws, "nova"), atlas = id_of(ws, "atlas");

  NewChannel bail;
  bail.id = seeded_uuid(rng);
  bail.name = "Bail commercial - 12 rue de la Paix";
  bail.description = "Rédiger le bail commercial du local du 12 rue de la Paix avant la fin du mois.";
  bail.channel_type = "project";
  bail.member_ids = {julien, nova};
  Channel bail_channel = ws.create_channel(camille, bail);
  // No approve call follows, which is what keeps this project waiting.
  engine.propose(bail_channel.id, nova, camille, bail.name, *bail.description);

  NewChannel board;
  board.id = seeded_uuid(rng);
  board.name = "Tableau de bord commercial";
  board.description = "Les indicateurs commerciaux de l’équipe, chaque mois.";
  board.channel_type = "project";
  board.member_ids = {sophie, atlas};
  Channel board_channel = ws.create_channel(camille, board);
  // The reports run in calendar order, so October's messages precede November's in the channel.
  std::string october = run_to_the_end(engine, board_channel.id, atlas, camille, "Rapport mensuel d’octobre",
                                       "Analyse des ventes d’octobre");
  backdate(ws, october, 40);
  std::string november = run_to_the_end(engine, board_channel.id, atlas, sophie, "Rapport mensuel de novembre",
                                        "Analyse des ventes de novembre");
  backdate(ws, november, 12);
  Project dropped = engine.propose(board_channel.id, atlas, camille, "Migration des indicateurs",
                                   "Reprendre les anciens tableaux dans le nouvel outil");
  engine.approve(camille, board_channel.id, dropped.id);
  // Five are played before the cancellation, so the project stops with work begun.
  engine.advance(dropped.id, 5);
  engine.cancel(camille, board_channel.id, dropped.id);
  // Comes after the cancellation, so that these dates are the ones that remain.
  backdate(ws, dropped.id, 5);
  Project running = engine.propose(board_channel.id, atlas, camille, "Tableau de bord du premier trimestre",
                                   "Construire le tableau de bord des ventes du premier trimestre");
  engine.approve(camille, board_channel.id, running.id);
  engine.advance(running.id, 9);
  // The first nine are played at once for visible progress; the slow pace is set afterwards for
  // what is left.
  engine.set_pace(running.id, kRunningPaceMs);

  // Everything the agents said here counts as read: the demo's unread counts stay as they were.
  for (auto& id : {bail_channel.id, board_channel.id})
    ws.db()
        .prepare("UPDATE memberships SET last_read_pos = (SELECT COALESCE(MAX(pos), 0) FROM messages WHERE "
                 "channel_id = ?1) WHERE channel_id = ?1")
        .bind_all(id)
        .run();
}

}  // namespace velnix::dev::seed
