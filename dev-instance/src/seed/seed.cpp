/*
 * Fills a workspace with demo data, with bulk data or, for "empty", with nothing. The data is
 * written through a Seeder, whose helpers draw ids from one seeded generator and return them for
 * the calls that follow. Order counts twice: users precede channels, channels precede messages and
 * read marks come last, while an extra draw in the middle changes the ids and choices after it.
 * The demo's missions and projects are added once the main transaction is over, because they look
 * up what it stored.
 */
#include "seed/seed.h"

#include <array>
#include <random>

#include "core/ids.h"
#include "core/text.h"
#include "seed/demo_blocks.h"
#include "seed/demo_files.h"
#include "seed/demo_missions.h"
#include "seed/demo_projects.h"

namespace velnix::dev::seed {
namespace {

// Agents are described with this type too and leave last empty.
struct Person {
  std::string username, first, last, color;
};

// Keeps references to the workspace and its database, which must outlive it. Ids and choices come
// from the generator, but dates are counted back from the workspace clock, so two runs with one
// seed can differ in their times.
class Seeder {
 public:
  Seeder(Workspace& ws, std::uint64_t seed) : ws_(ws), db_(ws.db()), rng_(seed) {}

  // Lets a caller draw an id of its own, such as the mission id, without starting a second
  // sequence.
  std::mt19937_64& rng() { return rng_; }
  // Gives a number from 0 to n - 1, so pick(4) == 0 holds about once in four. n must not be zero,
  // as the remainder would be undefined.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  // Users are dated 40 days back, ten days before the channels and memberships, so nobody joins
  // before existing.
  std::string user(const Person& p, bool agent = false, json profile = json::object()) {
    std::string id = seeded_uuid(rng_);
    // Without this test an agent would be shown as "Aria " with a trailing space.
    std::string display = p.last.empty() ? p.first : p.first + " " + p.last;
    db_.prepare("INSERT INTO users (id, username, first_name, last_name, display_name, email, avatar_color, is_agent, "
                "profile, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, p.username, p.first, p.last, display, p.username + "@demo.velnix.local", p.color, agent,
                  profile.dump(), stamp(-40LL * 86400 * 1000))
        .run();
    return id;
  }

  // The creator becomes owner only when also listed in members; it is not added on its own. Each
  // member is dated as joining at the channel's creation.
  std::string channel(const std::string& name, const std::string& type, const std::string& creator,
                      const std::vector<std::string>& members, std::optional<std::string> description = {},
                      json metadata = nullptr, json mission_context = nullptr) {
    std::string id = seeded_uuid(rng_);
    // A null json is stored as SQL NULL. Calling dump() on it would store the four-letter text
    // null instead, which a query for missing values would not find.
    db_.prepare("INSERT INTO channels (id, name, description, channel_type, created_at, creator_id, metadata, "
                "mission_context) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, name, description, type, stamp(-30LL * 86400 * 1000), creator,
                  metadata.is_null() ? std::optional<std::string>() : metadata.dump(),
                  mission_context.is_null() ? std::optional<std::string>() : mission_context.dump())
        .run();
    for (auto& m : members)
      db_.prepare("INSERT INTO memberships (channel_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)")
          .bind_all(id, m, m == creator ? "owner" : "member", stamp(-30LL * 86400 * 1000))
          .run();
    return id;
  }

  /// Inserts a message at `at` (unix ms); answers its id.
  std::string message(const std::string& channel_id, const std::string& sender, const std::string& content,
                      std::int64_t at, const std::optional<std::string>& parent = std::nullopt,
                      const std::string& type = "text") {
    std::string id = seeded_uuid(rng_);
    // The mentioned ids are taken from the text itself, so callers only have to write the markup
    // made by mention() and the two cannot drift apart.
    Mentions m = parse_mentions(content);
    db_.prepare("INSERT INTO messages (id, channel_id, parent_id, sender_id, content, message_type, created_at, "
                "mentioned_actor_ids, mentioned_document_ids) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, channel_id, parent, sender, content, type, iso8601(from_millis(at)), json(m.actor_ids).dump(),
                  json(m.document_ids).dump())
        .run();
    return id;
  }

  /// An agent's or the server's message with interactive blocks.
  std::string block_message(const std::string& channel_id, const std::string& sender, const std::string& content,
                            std::int64_t at, json blocks, const std::string& type = "agent_response",
                            const std::optional<std::string>& visible_to = std::nullopt) {
    // No parent is written, so these messages stand at the top level. A user id in visible_to ties
    // the message to one person, as the demo's system prompts do; without one it is stored as
    // NULL.
    std::string id = seeded_uuid(rng_);
    db_.prepare("INSERT INTO messages (id, channel_id, sender_id, content, message_type, created_at, blocks, "
                "visible_to) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, channel_id, sender, content, type, iso8601(from_millis(at)), blocks.dump(), visible_to)
        .run();
    return id;
  }

  void attach(const std::string& message_id, const std::string& sender, const std::vector<Document>& docs,
              std::int64_t at) {
    // Positions count from zero in the order of docs, so the caller's order is the one stored.
    std::int64_t position = 0;
    for (auto& d : docs)
      db_.prepare("INSERT INTO message_attachments (id, message_id, document_id, shared_by, position, created_at) "
                  "VALUES (?, ?, ?, ?, ?, ?)")
          .bind_all(seeded_uuid(rng_), message_id, d.id, sender, position++, iso8601(from_millis(at)))
          .run();
  }

  // Workspaces, folders and documents go through the document service instead of direct SQL. The
  // id is still drawn here, which keeps it in the seeded sequence.
  Place workspace(const std::string& name) { return ws_.documents().create_workspace(name, std::nullopt, seeded_uuid(rng_)); }
  Place folder(const Place& parent, const std::string& name) {
    return ws_.documents().create_folder(parent.id, name, seeded_uuid(rng_));
  }
  Document document(const Place& place, const std::string& name, const std::string& type, std::string bytes,
                    const std::string& creator, std::int64_t at) {
    // The bytes are moved into the request, which spares a copy of the whole file.
    NewDocument spec{name, type, std::move(bytes), place.id, creator, seeded_uuid(rng_), iso8601(from_millis(at))};
    return ws_.documents().create(spec);
  }

  // fill_channel can draw the same member and emoji twice for one message. OR IGNORE skips a row
  // that breaks a uniqueness rule instead of failing the whole seed; the id is drawn either way.
  void reaction(const std::string& message_id, const std::string& actor, const std::string& emoji, std::int64_t at) {
    db_.prepare("INSERT OR IGNORE INTO reactions (id, message_id, actor_id, emoji, created_at) VALUES (?, ?, ?, ?, ?)")
        .bind_all(seeded_uuid(rng_), message_id, actor, emoji, iso8601(from_millis(at)))
        .run();
  }

  // The pin is kept on the message row, so pinning a message twice replaces the first pin. Two
  // random pins in a channel can therefore end as one.
  void pin(const std::string& message_id, const std::string& by, std::int64_t at) {
    db_.prepare("UPDATE messages SET pinned_at = ?, pinned_by = ?, pin_id = ? WHERE id = ?")
        .bind_all(iso8601(from_millis(at)), by, seeded_uuid(rng_), message_id)
        .run();
  }

  /// Marks everything read for every member, except the last `unread` top-level messages
  /// for `user`.
  void read_all(const std::string& channel_id, const std::string& user, int unread) {
    // Everyone is first moved to the channel's highest pos, replies included, or to 0 when it has
    // no messages.
    db_.prepare("UPDATE memberships SET last_read_pos = (SELECT COALESCE(MAX(pos), 0) FROM messages WHERE channel_id = ?1) "
                "WHERE channel_id = ?1")
        .bind_all(channel_id)
        .run();
    if (unread <= 0) return;
    // Moves only this user back. With top-level messages at pos 10, 12, 15 and 20 and unread 2,
    // sorting downwards and skipping two gives 12, so 15 and 20 stay unread. If the channel has no
    // more than unread such messages, the subquery is empty and the mark falls to 0.
    db_.prepare("UPDATE memberships SET last_read_pos = COALESCE((SELECT pos FROM messages WHERE channel_id = ?1 AND "
                "parent_id IS NULL ORDER BY pos DESC LIMIT 1 OFFSET ?3), 0) WHERE channel_id = ?1 AND user_id = ?2")
        .bind_all(channel_id, user, static_cast<std::int64_t>(unread))
        .run();
  }

  std::int64_t now_ms() { return unix_millis(ws_.clock().now()); }

 private:
  // The offset is added to the present, so a negative one lies in the past. Callers write LL
  // because 40 days are 3,456,000,000 ms, more than a 32-bit int holds.
  std::string stamp(std::int64_t offset_ms) { return iso8601(from_millis(now_ms() + offset_ms)); }

  Workspace& ws_;
  storage::Database& db_;
  // One generator serves ids and random choices alike, so changing the number of draws in one
  // helper shifts the results of later calls.
  std::mt19937_64 rng_;
};

// The id travels with the name: "@[Aria](id)" marks a person or agent, and the same form with "#"
// a channel.
std::string mention(const std::string& name, const std::string& id) { return "@[" + name + "](" + id + ")"; }
std::string channel_ref(const std::string& name, const std::string& id) { return "#[" + name + "](" + id + ")"; }

// Phrases of ordinary team talk; "{m}" becomes a mention of a colleague.
const std::array<const char*, 36> kPhrases = {
    "Bonjour à tous ! Le point d’équipe est décalé à **14 h 30**.",
    "Quelqu’un a pu relire la PR sur la pagination ? {m}",
    "Je viens de pousser un correctif pour le bug d’affichage des réactions.",
    "Merci {m}, c’est parfait 🙏",
    "Petit rappel : la démo client a lieu **jeudi**.",
    "Voici les étapes :\n1. Mettre à jour la branche\n2. Lancer les tests\n3. Ouvrir la PR",
    "Est-ce qu’on garde la couleur indigo pour les liens ?",
    "J’ai ajouté les maquettes dans le dossier partagé, vos retours sont les bienvenus.",
    "La mise en production s’est bien passée, rien à signaler.",
    "{m} tu peux jeter un œil au ticket sur la recherche ?",
    "On a un souci avec le cache : `Cache-Control: no-store` manque sur l’API.",
    "Je propose qu’on fasse une *rétrospective* vendredi.",
    "Bonne nouvelle : le temps de chargement est passé sous la seconde 🎉",
    "Pour info, le serveur de préproduction redémarre à 18 h.",
    "Quelqu’un connaît un bon outil pour les diagrammes ?",
    "> Le mieux est l’ennemi du bien\nOn livre la version simple d’abord.",
    "Les chiffres de la semaine sont en hausse de **12 %**.",
    "Je serai en congé lundi, {m} prend le relais.",
    "Voici l’extrait :\n```ts\nconst total = items.reduce((a, b) => a + b.size, 0);\n```",
    "C’est noté, je m’en occupe cet après-midi.",
    "Est-ce que tout le monde a accès au nouveau tableau de bord ?",
    "On valide la maquette v3 ? {m}",
    "J’ai mis à jour la documentation de l’API.",
    "Le client a validé le devis ✅",
    "Attention, la migration de base prend environ dix minutes.",
    "Super travail sur la refonte de l’écran d’accueil !",
    "Je regarde ça demain matin en priorité.",
    "Les tests de bout en bout passent de nouveau au vert.",
    "- [x] Maquettes\n- [x] Intégration\n- [ ] Recette",
    "Quel est le statut du ticket sur les notifications ? {m}",
    "Je partage mon écran dans cinq minutes.",
    "On pourrait utiliser ~~l’ancienne~~ la nouvelle bibliothèque de graphiques.",
    "Merci pour le retour rapide !",
    "La réunion est déplacée en salle **Voltaire**.",
    "J’ai corrigé la faute dans le message d’erreur.",
    "Bon week-end à tous ☀️",
};
// The stated size must match the list. A larger one would leave null pointers at the end for pick
// to choose, and the same holds for the phrases above.
const std::array<const char*, 8> kEmojis = {"👍", "🎉", "❤️", "😄", "🙏", "👀", "🚀", "✅"};

// Parallel lists: names[i] belongs to people[i] and agent_names[i] to agents[i], so each pair must
// be extended together.
struct Demo {
  std::vector<std::string> people, names, agents, agent_names;
};

// Writes the top-level messages first, then pins some of them, then adds replies. The members
// given here are those who write and get mentioned; they can be fewer than the channel's real
// members but must not be empty.
void fill_channel(Seeder& s, const std::string& channel_id, const std::vector<std::string>& members,
                  const Demo& d, int count, std::int64_t start_ms, std::int64_t end_ms, int pins, int threads) {
  std::vector<std::string> top;
  // Dividing by count + 1 leaves a gap at both ends. For 80 messages from seven days ago to one
  // hour ago the step is 601,200,000 / 81 = 7,422,222 ms, about two hours. Up to 999 ms of random
  // delay is added, which keeps the order while the step exceeds a second.
  std::int64_t step = (end_ms - start_ms) / (count + 1);
  for (int i = 0; i < count; ++i) {
    const std::string& sender = members[s.pick(members.size())];
    std::string text = kPhrases[s.pick(kPhrases.size())];
    // Replaces the first marker only, which suffices as no phrase holds more than one. The target
    // is drawn from all members, so a sender may mention themselves.
    if (auto pos = text.find("{m}"); pos != std::string::npos) {
      std::string target = members[s.pick(members.size())];
      std::string name;
      // The target may be a person or an agent, so both lists are searched for the name.
      for (std::size_t k = 0; k < d.people.size(); ++k)
        if (d.people[k] == target) name = d.names[k];
      for (std::size_t k = 0; k < d.agents.size(); ++k)
        if (d.agents[k] == target) name = d.agent_names[k];
      // The replacement happens before the message is stored, so that its mention is found when
      // the text is parsed.
      text.replace(pos, 3, mention(name, target));
    }
    std::int64_t at = start_ms + step * (i + 1) + static_cast<std::int64_t>(s.pick(1000));
    std::string id = s.message(channel_id, sender, text, at);
    top.push_back(id);
    // About one message in four gets one to three reactions, dated a minute after it.
    if (s.pick(4) == 0) {
      int n = 1 + static_cast<int>(s.pick(3));
      for (int k = 0; k < n; ++k) s.reaction(id, members[s.pick(members.size())], kEmojis[s.pick(kEmojis.size())], at + 60000);
    }
  }
  // The choice may fall on the same message twice, so pins is an upper limit. An empty channel is
  // skipped, since pick(0) is not allowed.
  for (int k = 0; k < pins && !top.empty(); ++k) s.pin(top[s.pick(top.size())], members[0], end_ms);
  for (int k = 0; k < threads && top.size() > 2; ++k) {
    // With 80 messages pick(78) gives 0 to 77, so the root lies between index 78 and index 1: the
    // oldest and the newest message never start a thread. Needing more than two messages keeps the
    // argument of pick above zero.
    std::string root = top[top.size() - 2 - s.pick(top.size() - 2)];
    // One to three replies, dated 60, 59 and 58 seconds before end_ms. They are inserted after all
    // top-level messages and so have later positions than their root's neighbours.
    int replies = 1 + static_cast<int>(s.pick(3));
    for (int r = 0; r < replies; ++r)
      s.message(channel_id, members[s.pick(members.size())], kPhrases[s.pick(kPhrases.size())], end_ms - 60000 + r * 1000,
                root);
  }
}

// The two documents that a message in the general channel attaches later.
struct DemoDocuments {
  Document logo, charter;
};

DemoDocuments demo_documents(Seeder& s, const Demo& d, std::int64_t now) {
  const auto& P = d.people;
  // A 64-bit type matters here: 30 days are 2,592,000,000 ms, beyond a 32-bit int, and days_ago is
  // an int.
  std::int64_t day = 86400000;
  // A folder is created from its parent's id, so the tree is built from the top down.
  Place espace = s.workspace("Espace Velnix");
  Place produit = s.folder(espace, "Produit");
  Place specs = s.folder(produit, "Spécifications");
  Place marketing = s.folder(espace, "Marketing");
  Place ingenierie = s.folder(espace, "Ingénierie");
  auto md = [&](const Place& at, const std::string& name, const std::string& text, const std::string& by, int days_ago) {
    return s.document(at, name, "text/markdown", text, by, now - days_ago * day);
  };
  md(espace, "Bienvenue.md", "# Bienvenue dans l’Espace Velnix\n\nRetrouvez ici les documents partagés de l’équipe.\n",
     P[0], 30);
  md(produit, "Feuille de route 2027.md",
     "# Feuille de route 2027\n\n## T1\n- Recherche plus rapide\n- Mode sombre\n\n## T2\n- Agents de mission\n", P[1], 12);
  md(produit, "Retours clients T4.md",
     "# Retours clients du T4\n\n1. La recherche est jugée lente\n2. Les notifications sont appréciées\n", P[1], 9);
  md(specs, "Spécification recherche.md",
     "# Recherche\n\nLa recherche porte sur les messages, les personnes et les documents.\n", P[3], 7);
  md(specs, "API publique v2.md", "# API publique v2\n\n`GET /velnix/api/v1/channels` liste les canaux.\n", P[3], 6);
  s.document(specs, "Notifications.txt", "text/plain",
             "Notifications : une par message qui vous concerne, jamais pendant « Ne pas déranger ».\n", P[2], 5);
  Document charter = s.document(marketing, "Charte graphique.pdf", "application/pdf",
                                demo_pdf("Charte graphique Velnix",
                                         {"Couleur principale : indigo #6366f1", "Couleur secondaire : violet #8b5cf6",
                                          "Typographie : Inter, 14 px minimum"}),
                                P[2], 4);
  md(marketing, "Plan de lancement.md", "# Plan de lancement\n\n- Annonce le 15 janvier\n- Webinaire le 22 janvier\n", P[4],
     3);
  Document logo = s.document(marketing, "Logo Velnix.png", "image/png", demo_logo_png(), P[2], 4);
  s.document(marketing, "Budget 2027.csv", "text/csv", "poste;montant\npublicité;12000\nsalons;8000\n", P[0], 2);
  // The text goes into the PDF byte for byte and is meant to be ASCII, hence the missing accents
  // in "hote" and "reel".
  s.document(ingenierie, "Architecture.pdf", "application/pdf",
             demo_pdf("Architecture", {"Client de bureau : hote natif + interface web", "Instance : REST + temps reel"}),
             P[3], 8);
  return {logo, charter};
}

// Gathers the interactive messages in a channel of their own, inserted in the order of their
// dates, from 50 to 15 minutes ago. It then adds a question to the conversation with Aria and a
// message with attachments to the general channel.
void demo_blocks(Seeder& s, const Demo& d, const DemoDocuments& docs, const std::string& general,
                 const std::string& dm_aria, std::int64_t now) {
  const auto& P = d.people;
  const std::string &aria = d.agents[0], &orion = d.agents[1];
  std::int64_t minute = 60000;
  // P[3] is left out of the members, because the invitation prompt below is about a mentioned
  // person who is absent from the channel.
  std::string blocs = s.channel("démo-blocs", "public", P[0], {P[0], P[1], P[2], P[4], aria, orion},
                                "Messages interactifs des agents");
  s.message(blocs, P[0], "Ce canal montre les messages interactifs de " + mention("Aria", aria) + " et " +
                             mention("Orion", orion) + ".",
            now - 50 * minute);
  s.block_message(blocs, orion, "Déploiement de la version 2.4 en cours.", now - 45 * minute, deployment_blocks());
  s.block_message(blocs, orion, "La PR n° 231 est prête. Puis-je la fusionner ?", now - 40 * minute, approval_blocks());
  s.block_message(blocs, aria, "Quelques questions pour préparer votre veille :", now - 35 * minute,
                  preferences_form_blocks());
  s.block_message(blocs, aria, "Quel format pour la synthèse de demain ?", now - 30 * minute, summary_format_blocks());
  // The person mentioned in the text and the addressee of the form must be the same, here P[1].
  s.block_message(blocs, aria, mention(d.names[1], P[1]) + ", peux-tu valider le budget de la campagne ?",
                  now - 25 * minute, budget_form_blocks(P[1]));
  // This plain message gives the prompt that follows, a minute later, its cause.
  s.message(blocs, P[0], "On en parlera avec " + mention(d.names[3], P[3]) + " demain.", now - 21 * minute);
  // P[0] is both the sender and the one person the prompt is visible to, as it answers P[0]'s own
  // mention.
  s.block_message(blocs, P[0], "Vous avez mentionné " + d.names[3] + ", qui n’est pas dans ce canal.", now - 20 * minute,
                  mention_invite_blocks(d.names[3], P[3]), "system", P[0]);
  s.block_message(blocs, P[0], "Activer les notifications de ce canal ?", now - 15 * minute,
                  yes_no_blocks("notifications-canal", "Voulez-vous recevoir une notification pour chaque message de ce canal ?"),
                  "system", P[0]);
  // Leaves the mention, the invitation and the notification question unread for P[0]. It is done
  // here because the final pass in demo does not include this channel.
  s.read_all(blocs, P[0], 3);

  s.block_message(dm_aria, aria, "Je peux lancer la synthèse des retours clients maintenant.", now - 3 * 3600000,
                  yes_no_blocks("lancer-synthese", "Lancer la synthèse maintenant ?"));

  // Five minutes old and inserted after the channel's other messages, so it is the newest by date
  // and by position.
  std::string shared = s.message(general, P[2], "Voici la nouvelle charte graphique et le logo 🎨", now - 300000);
  s.attach(shared, P[2], {docs.logo, docs.charter}, now - 300000);
}

// More agents for the directory, created last so the data before them stays as it was. Nova
// has a presentation of its own and more expertise than a card shows; Atlas only tools.
void demo_directory_agents(Seeder& s) {
  // The outer fields and the presentation differ on purpose of display: "Juriste" against "Juriste
  // d’entreprise", and one expertise against six. What appears on screen tells which of the two
  // was read.
  json nova = {{"model", "claude-sonnet"},
               {"tools", {"lecture_documents", "redaction"}},
               {"jobTitle", "Juriste"},
               {"description", "Nova rédige et relit les contrats."},
               {"expertise", {"contrats"}},
               {"presentation",
                {{"jobTitle", "Juriste d’entreprise"},
                 {"headline", "Baux, contrats et conformité, relus avec soin."},
                 {"bio", "Formée au droit des affaires."},
                 {"expertise", {"baux commerciaux", "contrats", "RGPD", "droit social", "propriété intellectuelle",
                                "contentieux"}}}}};
  json atlas = {{"model", "claude-haiku"},
                {"tools", {"sql", "tableur", "graphiques"}},
                {"jobTitle", "Analyste de données"},
                {"description", "Atlas interroge les données et en tire des tableaux de bord."}};
  // The ids are not kept, as demo_projects finds both agents by username.
  s.user({"nova", "Nova", "", "#f43f5e"}, true, nova);
  s.user({"atlas", "Atlas", "", "#0284c7"}, true, atlas);
}

// Builds the story seen from P[0], camille: people and agents, then channels with their talk,
// documents, interactive messages and finally the read marks.
void demo(Workspace& ws, Seeder& s) {
  // The order sets the indexes used from here on, from P[0] for camille to P[4] for lea.
  const std::vector<Person> people = {{"camille", "Camille", "Martin", "#6366f1"},
                                      {"julien", "Julien", "Bernard", "#0ea5e9"},
                                      {"sophie", "Sophie", "Leroy", "#f59e0b"},
                                      {"thomas", "Thomas", "Petit", "#10b981"},
                                      {"lea", "Léa", "Moreau", "#ec4899"}};
  Demo d;
  for (auto& p : people) {
    d.people.push_back(s.user(p));
    d.names.push_back(p.first + " " + p.last);
  }
  json aria = {{"model", "claude-sonnet"},
               {"tools", {"recherche_web", "lecture_documents", "synthese"}},
               {"jobTitle", "Assistante de recherche"},
               {"headline", "Je trouve, je lis et je résume pour vous."},
               {"description", "Aria mène des recherches documentaires et rédige des synthèses claires."},
               {"bio", "Spécialiste de la veille et de l’analyse de documents."},
               {"expertise", {"veille", "synthèse", "analyse de marché"}}};
  json orion = {{"model", "claude-opus"},
                {"tools", {"git", "terminal", "revue_de_code", "tests"}},
                {"jobTitle", "Agent de développement"},
                {"headline", "Du ticket à la pull request."},
                {"description", "Orion écrit, teste et relit du code."},
                {"bio", "Développeur infatigable, adepte des tests automatisés."},
                {"expertise", {"TypeScript", "C++", "revue de code"}}};
  // Aria must stay agents[0] and Orion agents[1], since the code below and demo_blocks pick them
  // by index.
  d.agents.push_back(s.user({"aria", "Aria", "", "#8b5cf6"}, true, aria));
  d.agent_names.push_back("Aria");
  d.agents.push_back(s.user({"orion", "Orion", "", "#14b8a6"}, true, orion));
  d.agent_names.push_back("Orion");

  const auto& P = d.people;
  std::vector<std::string> everyone = P;
  // The general channel has the agents as members, but its random talk is drawn from everyone,
  // without them. Agents speak only in the messages written out by hand.
  std::vector<std::string> with_agents = P;
  with_agents.insert(with_agents.end(), d.agents.begin(), d.agents.end());
  std::int64_t now = s.now_ms(), day = 86400000;

  std::string general = s.channel("général", "public", P[0], with_agents, "Discussions de toute l’équipe");
  fill_channel(s, general, everyone, d, 80, now - 7 * day, now - 3600000, 2, 3);
  std::string produit = s.channel("produit", "public", P[1], {P[0], P[1], P[2], P[4]}, "Feuille de route et retours clients");
  fill_channel(s, produit, {P[0], P[1], P[2], P[4]}, d, 50, now - 6 * day, now - 7200000, 1, 2);
  std::string design = s.channel("design", "public", P[2], {P[0], P[2], P[4]}, "Maquettes et charte graphique");
  fill_channel(s, design, {P[0], P[2], P[4]}, d, 35, now - 5 * day, now - 5 * 3600000, 1, 1);
  std::string backend = s.channel("dev-backend", "private", P[3], {P[0], P[1], P[3], d.agents[1]}, "API, base de données, déploiements");
  fill_channel(s, backend, {P[0], P[1], P[3]}, d, 45, now - 6 * day, now - 1800000, 1, 2);
  std::string annonces = s.channel("annonces", "public", P[0], everyone, "Annonces officielles");
  // All the people belong to this channel, yet only two of them write in it.
  fill_channel(s, annonces, {P[0], P[1]}, d, 10, now - 20 * day, now - 2 * day, 1, 0);
  std::string direction = s.channel("équipe-direction", "private", P[0], {P[0], P[1]}, "Réservé à la direction");
  fill_channel(s, direction, {P[0], P[1]}, d, 15, now - 4 * day, now - 10 * 3600000, 0, 0);
  // Gets no messages, which gives the demo an empty channel.
  s.channel("recrutement", "public", P[4], {P[4], P[2]}, "Candidatures et entretiens");

  // The first argument opens the conversation and becomes its owner; the second joins as an
  // ordinary member.
  auto direct = [&](const std::string& a, const std::string& b) {
    return s.channel(d.names[0] + ", other", "direct", a, {a, b});
  };
  std::string dm_julien = direct(P[0], P[1]);
  fill_channel(s, dm_julien, {P[0], P[1]}, d, 12, now - 2 * day, now - 900000, 0, 0);
  std::string dm_sophie = direct(P[0], P[2]);
  fill_channel(s, dm_sophie, {P[0], P[2]}, d, 8, now - 3 * day, now - 4 * 3600000, 0, 0);
  std::string dm_aria = direct(P[0], d.agents[0]);
  // The reply is dated five seconds after the question and is marked agent_response, unlike the
  // plain text of people.
  s.message(dm_aria, P[0], "Bonjour Aria, peux-tu me préparer une synthèse des retours clients du mois ?", now - day);
  s.message(dm_aria, d.agents[0],
            "Bien sûr " + mention(d.names[0], P[0]) +
                " ! Voici les **trois points clés** :\n1. La recherche est jugée lente\n2. Les notifications sont "
                "appréciées\n3. Le mode sombre est très demandé",
            now - day + 5000, std::nullopt, "agent_response");
  std::string dm_orion = direct(P[0], d.agents[1]);
  s.message(dm_orion, P[0], "Orion, où en est la correction du bug de pagination ?", now - 3 * 3600000);
  s.message(dm_orion, d.agents[1], "La correction est prête : la PR ajoute un test de non-régression. ✅",
            now - 3 * 3600000 + 4000, std::nullopt, "agent_response");

  std::string projet = s.channel("projet-refonte-site", "project", P[0], {P[0], P[3], d.agents[1]},
                                 "Refonte du site vitrine", {{"project_type_id", "website"}});
  s.message(projet, P[0], "Objectif : une nouvelle page d’accueil plus rapide. " + mention("Orion", d.agents[1]) + " à toi !",
            now - 2 * day);
  s.message(projet, d.agents[1], "Plan proposé :\n- Audit des performances\n- Nouvelle mise en page\n- Tests et mise en ligne",
            now - 2 * day + 8000, std::nullopt, "agent_response");

  // The id is drawn first because it goes into the channel's metadata. demo_missions reads it back
  // from there, so the live mission keeps the id that the channel already names.
  std::string mission_id = seeded_uuid(s.rng());
  std::string mission = s.channel(
      "Veille concurrentielle", "mission", d.agents[0], {P[0], d.agents[0]}, "Mission confiée à Aria",
      {{"mission", {{"mission_id", mission_id}, {"agent_name", "Aria"}, {"site_url", nullptr}, {"corvane_status", "running"}}}},
      {{"workspaceId", seeded_uuid(s.rng())}, {"workspaceName", "Marketing"}, {"workspaceColor", "#f97316"}});
  // These two messages are the history that demo_missions hands to the engine with the live
  // mission.
  s.message(mission, P[0], "Analyse les offres de nos trois principaux concurrents, s’il te plaît.", now - 5 * 3600000);
  s.message(mission, d.agents[0], "Je commence la veille : lecture des pages tarifs en cours… 🔎", now - 5 * 3600000 + 3000,
            std::nullopt, "agent_response");

  // Written after the random talk, which ends an hour ago, so this message is later both by date
  // and by position. It also needs the ids of the agents and of the channel itself.
  s.message(general, P[1], "Bienvenue à " + mention("Aria", d.agents[0]) + " et " + mention("Orion", d.agents[1]) +
                               " dans l’équipe ! Les échanges se font dans " + channel_ref("général", general) + ".",
            now - 1800000);
  s.message(general, P[2], "Hello " + mention(d.names[0], P[0]) + ", tu as vu la nouvelle maquette ? 👀", now - 600000);

  // The documents come first, as the next call attaches two of them.
  DemoDocuments docs = demo_documents(s, d, now);
  demo_blocks(s, d, docs, general, dm_aria, now);

  // Runs after the last message of these channels, or later ones would count as unread. A few
  // channels are then given some unread messages again.
  for (auto& c : {general, produit, design, backend, annonces, direction, dm_julien, dm_sophie, dm_aria, dm_orion, projet, mission})
    s.read_all(c, P[0], 0);
  // For P[0] this leaves the welcome, the question about the mock-up, the message with the
  // attachments and the last random one before them.
  s.read_all(general, P[0], 4);
  s.read_all(produit, P[0], 2);
  s.read_all(dm_julien, P[0], 1);
  s.read_all(backend, P[0], 3);
  demo_directory_agents(s);
  (void)ws;
}

// Builds volume instead of a story: 40 people, 200 notes in ten folders, and 200 channels with 100
// top-level messages each, so 20,000 before replies.
void large(Workspace&, Seeder& s) {
  static const std::array<const char*, 20> firsts = {"Camille", "Julien", "Sophie", "Thomas", "Léa",    "Hugo",  "Chloé",
                                                     "Lucas",   "Emma",   "Nathan", "Manon",  "Louis",  "Inès",  "Arthur",
                                                     "Jade",    "Paul",   "Zoé",    "Gabriel", "Alice", "Raphaël"};
  static const std::array<const char*, 10> lasts = {"Martin", "Bernard", "Leroy", "Petit", "Moreau",
                                                    "Durand", "Lefebvre", "Roux", "Fournier", "Girard"};
  Demo d;
  for (int i = 0; i < 40; ++i) {
    // The last name changes every second person: i = 5 gives Hugo and index 2, Leroy. From i = 20
    // both indexes start over, so full names repeat and only usernames and ids tell those people
    // apart.
    Person p{"user" + std::to_string(i), firsts[i % firsts.size()], lasts[(i / 2) % lasts.size()], "#6366f1"};
    // Set before the row is written, so that the username camille exists in this data set as in
    // the demo.
    if (i == 0) p.username = "camille";
    d.people.push_back(s.user(p));
    d.names.push_back(p.first + " " + p.last);
  }
  // The agents are created for the directory only; the channels below draw their members from the
  // people.
  d.agents.push_back(s.user({"aria", "Aria", "", "#8b5cf6"}, true, {{"jobTitle", "Assistante de recherche"}}));
  d.agent_names.push_back("Aria");
  d.agents.push_back(s.user({"orion", "Orion", "", "#14b8a6"}, true, {{"jobTitle", "Agent de développement"}}));
  d.agent_names.push_back("Orion");
  std::int64_t now = s.now_ms(), day = 86400000;
  Place espace = s.workspace("Espace Velnix");
  for (int f = 0; f < 10; ++f) {
    Place folder = s.folder(espace, "Dossier " + std::to_string(f + 1));
    for (int k = 0; k < 20; ++k) {
      std::string name = "Note " + std::to_string(f + 1) + "-" + std::to_string(k + 1) + ".md";
      // Notes are dated 0 to 59 days back and take a random phrase and creator.
      s.document(folder, name, "text/markdown", "# " + name + "\n\n" + kPhrases[s.pick(kPhrases.size())] + "\n",
                 d.people[s.pick(d.people.size())], now - static_cast<std::int64_t>(s.pick(60)) * day);
    }
  }
  for (int c = 0; c < 200; ++c) {
    // The first person belongs to each channel and owns it; the 39 others join with one chance in
    // four, which gives about eleven members on average.
    std::vector<std::string> members = {d.people[0]};
    for (int k = 1; k < 40; ++k)
      if (s.pick(4) == 0) members.push_back(d.people[static_cast<std::size_t>(k)]);
    // Makes sure that a channel never has its owner as its only member.
    if (members.size() < 2) members.push_back(d.people[1]);
    // One channel in ten is private: 20 of the 200, starting with canal-1.
    std::string type = c % 10 == 0 ? "private" : "public";
    std::string id = s.channel("canal-" + std::to_string(c + 1), type, members[0], members);
    fill_channel(s, id, members, d, 100, now - 60 * day, now - day, 1, 1);
    // Leaves zero to four top-level messages unread for the first person, while the other members
    // have read everything.
    s.read_all(id, d.people[0], static_cast<int>(s.pick(5)));
  }
}

}  // namespace

// "empty" leaves the workspace untouched before a Seeder is even made. The random seed is shared
// by all stages, so one number settles the ids and choices of the whole data set.
void apply(Workspace& ws, const std::string& kind, std::uint64_t random_seed) {
  if (kind == "empty") return;
  Seeder s(ws, random_seed);
  // A single transaction groups the many inserts, so they are not committed one by one; for
  // "large" there are tens of thousands.
  ws.db().transaction([&] {
    if (kind == "large")
      large(ws, s);
    else
      demo(ws, s);
  });
  // Both stages need the stored users, and the missions also the mission channel, so they follow
  // the transaction. Each builds its own engine from the same seed.
  if (kind == "demo") demo_missions(ws, random_seed);
  if (kind == "demo") demo_projects(ws, random_seed);
}

}  // namespace velnix::dev::seed
