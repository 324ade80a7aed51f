// Message search on a large workspace: the large seed grown to 500,000 messages, then the
// instance-side time of varied queries (search and hit records, as the endpoint builds
// them), for a user in every channel and one in a quarter of them.
//   search_bench DB_PATH [MESSAGES]   (an existing file at DB_PATH is reused as it is)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/ids.h"
#include "domain/publisher.h"
#include "domain/workspace.h"
#include "seed/seed.h"
#include "storage/schema.h"

using namespace velnix::dev;
using Millis = std::chrono::duration<double, std::milli>;

namespace {

// Everyday French words, most common first; drawn with a skew so a few are everywhere.
const std::vector<std::string> kWords = {
    "le", "la", "de", "et", "un", "une", "pour", "sur", "avec", "dans", "pas", "plus", "projet", "réunion",
    "client", "demain", "équipe", "version", "ticket", "recherche", "budget", "maquette", "livraison",
    "test", "serveur", "données", "rapport", "semaine", "relire", "valider", "planning", "design", "produit",
    "campagne", "contrat", "facture", "déploiement", "sécurité", "performance", "interface", "migration",
    "graphique", "bibliothèque", "tableau", "notification", "agenda", "atelier", "objectif", "retour",
    "analyse", "priorité", "architecture", "documentation", "support", "incident", "mobile", "marketing",
    "recrutement", "entretien", "formation", "présentation", "stratégie", "prototype", "utilisateur",
    "accessibilité", "traduction", "sauvegarde", "licence", "fournisseur", "trimestre", "indicateur",
};

// Draws 5 to 18 words, then adds a reference taken from the serial, so message 104242 ends in
// "ref4242". The geometric draw gives index k a chance of 0.08 × 0.92^k: about 8 % for "le" and
// 2.9 % for "projet" at index 12.
std::string sentence(std::mt19937_64& rng, std::uint64_t serial) {
  std::geometric_distribution<std::size_t> skew(0.08);
  std::uniform_int_distribution<int> length(5, 18);
  std::string out;
  int n = length(rng);
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    // The draw has no upper bound, so the tail is folded onto the last word.
    out += kWords[std::min(skew(rng), kWords.size() - 1)];
  }
  // A rare reference word per message, as ticket numbers and names are in real chats.
  out += " ref" + std::to_string(serial % 100000);
  return out;
}

// Tops the messages table up to the target and adds nothing when it already holds that many. Rows
// are inserted straight into the table rather than through the workspace's posting method.
void grow(Workspace& ws, std::int64_t target) {
  auto& db = ws.db();
  auto count = [&] {
    auto st = db.prepare("SELECT COUNT(*) FROM messages");
    st.step();
    return st.integer(0);
  };
  // One slot per membership makes every sender a member of the channel written to, and channels
  // with more members receive more messages. At least one membership must exist when there are
  // messages to add.
  std::vector<std::pair<std::string, std::string>> slots;  // channel, member
  auto st = db.prepare("SELECT channel_id, user_id FROM memberships");
  while (st.step()) slots.emplace_back(st.text(0), st.text(1));
  // The fixed seed makes the generated content repeatable from one run to the next.
  std::mt19937_64 rng(7);
  std::int64_t have = count();
  auto start = std::chrono::steady_clock::now();
  // One transaction around the whole loop avoids a commit for each row, which would dominate the
  // time at this size.
  db.transaction([&] {
    // Message i is dated i minutes after a point one year ago. The 500,000th falls about 347 days
    // in, so the default target stays in the past; the year is used up at 525,600 messages.
    TimePoint base = ws.clock().now() - std::chrono::hours(24 * 365);
    for (std::int64_t i = have; i < target; ++i) {
      auto& [channel, sender] = slots[rng() % slots.size()];
      std::string id = seeded_uuid(rng);
      // Statements are cached by their text: preparing again reuses the compiled one.
      db.prepare("INSERT INTO messages (id, channel_id, sender_id, content, created_at) VALUES (?, ?, ?, ?, ?)")
          .bind_all(id, channel, sender, sentence(rng, static_cast<std::uint64_t>(i)),
                    iso8601(base + std::chrono::seconds(i * 60)))
          .run();
    }
  });
  // Counts again after the transaction, so the second figure is what the table holds, not the
  // target.
  std::printf("grown from %lld to %lld messages in %.1f s\n", static_cast<long long>(have),
              static_cast<long long>(count()), Millis(std::chrono::steady_clock::now() - start).count() / 1000);
}

// Works on a sorted copy and needs at least one value. For 15 samples p = 0.5 gives index 7; for
// the 450 pooled samples p = 0.95 gives 427. The cap keeps p = 1 inside the vector.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: search_bench DB_PATH [MESSAGES]\n");
    return 2;
  }
  // std::stoll throws when the argument does not begin with a number.
  std::int64_t target = argc > 2 ? std::stoll(argv[2]) : 500000;
  // Has to be tested before the database is opened, since opening may create the file.
  bool fresh = !std::filesystem::exists(argv[1]);
  storage::Database db(argv[1]);
  storage::ensure_schema(db);
  Clock clock;
  Publisher publisher(db, 1000);
  NullSink sink;
  publisher.set_sink(&sink);
  Workspace ws(db, clock, publisher);
  // Only a new file is seeded, while grow runs on a reused file too and adds what is missing.
  if (fresh) seed::apply(ws, "large", 1);
  grow(ws, target);

  // Both users must exist in the database, because the loops below dereference them.
  auto everyone = ws.find_user_by_username("camille");
  auto some = ws.find_user_by_username("user7");
  // Mixes very common words, two-letter beginnings, several words at once, an unaccented spelling,
  // rare references and words the generator does not use, so that both large and empty results are
  // timed.
  const std::vector<std::string> queries = {
      "projet", "réunion", "budget", "le", "de", "pr", "re", "ve", "sécu", "perf", "migration", "graphique",
      "bibliothèque", "recrutement entretien", "projet client", "demain réunion équipe", "ref4242", "ref99",
      "traduction", "fournisseur", "trimestre indicateur", "securite", "zzzz", "xylophone", "accessibilité",
      "utilisateur mobile", "contrat facture", "ma", "livraison", "ticket",
  };
  for (auto& [label, user] : {std::pair{"member of every channel", everyone}, std::pair{"member of a quarter", some}}) {
    std::vector<double> all;
    // The median comes first in the pair so that sorting orders the queries by time.
    std::vector<std::pair<double, std::string>> worst;
    for (auto& q : queries) {
      std::vector<double> times;
      for (int r = 0; r < 15; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        std::size_t bytes = 0;
        // The channel and sender lookups for each hit are inside the timed section, as they are
        // part of the cost of an answer.
        for (auto& m : ws.search_messages(user->id, q, 30)) {
          auto c = ws.find_channel(m.channel_id);
          auto s = ws.find_user(m.sender_id);
          // A channel or sender that is not found adds nothing to the sum.
          bytes += m.content.size() + (c ? c->name.size() : 0) + (s ? s->display_name.size() : 0);
        }
        times.push_back(Millis(std::chrono::steady_clock::now() - t0).count());
        (void)bytes;
      }
      all.insert(all.end(), times.begin(), times.end());
      worst.emplace_back(percentile(times, 0.5), q);
    }
    // Sorting through reverse iterators leaves the slowest query first.
    std::sort(worst.rbegin(), worst.rend());
    std::printf("%s (%s): %zu queries x 15, median %.2f ms, p95 %.2f ms, max %.2f ms; slowest medians:",
                label, user->username.c_str(), queries.size(), percentile(all, 0.5), percentile(all, 0.95),
                *std::max_element(all.begin(), all.end()));
    // Reads four entries without checking, so the query list must hold at least four.
    for (std::size_t i = 0; i < 4; ++i) std::printf(" \"%s\" %.2f ms", worst[i].second.c_str(), worst[i].first);
    std::printf("\n");
  }
  for (auto& user : {everyone, some}) {
    std::vector<double> times;
    std::size_t items = 0;
    for (int r = 0; r < 10; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      // Each run overwrites the count; the line printed below shows that of the last run.
      items = ws.activity(user->id, 50).size();
      times.push_back(Millis(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("activity feed of %s (limit 50, %zu items): median %.2f ms, max %.2f ms\n", user->username.c_str(),
                items, percentile(times, 0.5), *std::max_element(times.begin(), times.end()));
  }
  return 0;
}
