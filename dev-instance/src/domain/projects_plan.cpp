/*
 * Turns a project's label and description into a list of tickets in JSON, and renders that list as
 * message text, as message blocks and as the copy members receive. Words in the label and
 * description pick one of four fixed templates; plan_tickets then adds ids, check-points for
 * revisions and two hiccups. The draws come from the caller's generator, so the same generator
 * state and arguments give the same list. The engine plays the list in order and writes its
 * progress into it.
 */
#include "domain/projects_plan.h"

#include <vector>

#include "core/ids.h"
#include "domain/actor_search.h"

namespace velnix::dev {
namespace {

// An empty subtasks list leaves the key out of the ticket altogether, so readers test for it with
// contains().
struct TicketDraft {
  const char* title;
  bool for_people;
  std::vector<const char*> subtasks;
};

// Built on the first call and kept for the life of the program, so the reference that
// template_for() passes on stays valid. The same holds for the other three plans.
const std::vector<TicketDraft>& legal_plan() {
  static const std::vector<TicketDraft> plan = {
      {"Recueillir les informations du local et des parties", true,
       {"Adresse et surface du local", "Identité du bailleur et du preneur"}},
      {"Vérifier les clauses obligatoires", false, {}},
      {"Rédiger le projet de contrat", false, {"Durée et loyer", "Charges et travaux", "Clause résolutoire"}},
      {"Relire et valider le projet", true, {}},
      {"Préparer la version à signer", false, {}},
  };
  return plan;
}

const std::vector<TicketDraft>& web_plan() {
  static const std::vector<TicketDraft> plan = {
      {"Audit de l’existant", false, {"Performances", "Accessibilité"}},
      {"Valider la maquette", true, {}},
      {"Développer les pages", false, {"Page d’accueil", "Pages produit", "Formulaire de contact"}},
      {"Tests et recette", false, {}},
      {"Mise en ligne", true, {}},
  };
  return plan;
}

const std::vector<TicketDraft>& data_plan() {
  static const std::vector<TicketDraft> plan = {
      {"Lister les indicateurs attendus", true, {"Indicateurs commerciaux", "Indicateurs produit"}},
      {"Collecter les données", false, {}},
      {"Nettoyer et croiser les sources", false, {"Doublons", "Valeurs manquantes"}},
      {"Construire les graphiques", false, {}},
      {"Présenter les résultats", true, {}},
  };
  return plan;
}

const std::vector<TicketDraft>& general_plan() {
  static const std::vector<TicketDraft> plan = {
      {"Préciser le besoin", true, {"Objectifs", "Contraintes et délais"}},
      {"Rechercher les informations utiles", false, {}},
      {"Produire une première version", false, {"Plan détaillé", "Rédaction"}},
      {"Relire et commenter", true, {}},
      {"Finaliser le livrable", false, {}},
  };
  return plan;
}

// Looks for substrings, so "contrat" also finds "contrats". The words are written in lower case
// without accents, and the text must come folded the same way.
bool mentions_any(const std::string& folded, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (folded.find(w) != std::string::npos) return true;
  return false;
}

// The first group that matches wins: a label such as "Contrat du site web" gets the legal plan,
// because that test comes before the web one.
const std::vector<TicketDraft>& template_for(const std::string& label, const std::string& description) {
  std::string text = fold_for_search(label + " " + description);
  if (mentions_any(text, {"bail", "contrat", "juridique", "rgpd", "statuts"})) return legal_plan();
  if (mentions_any(text, {"site", "web", "page", "appli", "application"})) return web_plan();
  if (mentions_any(text, {"donnees", "tableau", "analyse", "rapport", "chiffres", "indicateur"})) return data_plan();
  return general_plan();
}

// Draws from the generator for the id, so adding or reordering calls changes the ids and hiccups
// that follow for a given seed.
json ticket(std::mt19937_64& rng, const std::string& title, bool for_people) {
  return {{"id", seeded_uuid(rng)}, {"title", title}, {"status", "open"}, {"assigneeType", for_people ? "human" : "agent"}};
}

}  // namespace

// Builds the list in three passes: template, check-points, hiccups. At revision 3 the five
// template tickets become seven, with check-points 1 and 2 in that order just before the last
// ticket.
json plan_tickets(const std::string& label, const std::string& description, std::int64_t revision,
                  std::mt19937_64& rng) {
  json tickets = json::array();
  for (auto& draft : template_for(label, description)) {
    json t = ticket(rng, draft.title, draft.for_people);
    if (!draft.subtasks.empty()) {
      t["subtasks"] = json::array();
      for (const char* sub : draft.subtasks)
        t["subtasks"].push_back({{"id", seeded_uuid(rng)}, {"title", sub}, {"status", "open"}});
    }
    tickets.push_back(std::move(t));
  }
  // Each revision asks for one more check-point with the team before the last ticket.
  for (std::int64_t r = 2; r <= revision; ++r)
    tickets.insert(tickets.end() - 1, ticket(rng, "Point d’étape n° " + std::to_string(r - 1) + " avec l’équipe", true));
  // Gathered after the check-points are inserted, since an insertion shifts the index of the last
  // ticket.
  std::vector<std::size_t> agent_tickets;
  for (std::size_t i = 0; i < tickets.size(); ++i)
    if (tickets[i]["assigneeType"] == "agent") agent_tickets.push_back(i);
  // With a single agent ticket the second draw below would be a modulo by zero.
  if (agent_tickets.size() >= 2) {
    std::size_t blocked = rng() % agent_tickets.size();
    // The offset runs from 1 to size - 1, so the two hiccups fall on different tickets. With three
    // agent tickets, blocked = 2 and a second draw of 1, it gives (2 + 1 + 1) % 3 = 1.
    std::size_t failing = (blocked + 1 + rng() % (agent_tickets.size() - 1)) % agent_tickets.size();
    tickets[agent_tickets[blocked]]["hiccup"] = "blocked";
    tickets[agent_tickets[failing]]["hiccup"] = "failed";
  }
  return tickets;
}

std::string plan_text(const std::string& label, const json& tickets, const std::string& agent_name,
                      std::int64_t revision) {
  std::string text = revision > 1 ? "Voici le plan révisé (version " + std::to_string(revision) + ") pour **" + label + "** :\n\n"
                                  : "Voici mon plan pour **" + label + "** :\n\n";
  int n = 0;
  for (auto& t : tickets) {
    bool people = t["assigneeType"] == "human";
    text += std::to_string(++n) + ". " + t["title"].get<std::string>() + (people ? " — *pour vous*" : " — *" + agent_name + "*") + "\n";
    if (t.contains("subtasks"))
      for (auto& s : t["subtasks"]) text += "   - " + s["title"].get<std::string>() + "\n";
  }
  text += "\nApprouvez le plan pour que je commence, ou demandez-moi de le modifier.";
  return text;
}

// The summary counts tickets, not sub-tasks: a plan at revision 2 shows 6 tickets, 3 for the team
// and 3 for the agent, as the added check-point goes to people.
json plan_blocks(const std::string& project_id, const json& tickets, const std::string& agent_name) {
  int people = 0;
  for (auto& t : tickets) people += t["assigneeType"] == "human";
  int agent = static_cast<int>(tickets.size()) - people;
  std::string summary = "**" + std::to_string(tickets.size()) + " tickets** · " + std::to_string(people) +
                        " pour l’équipe, " + std::to_string(agent) + " pour " + agent_name;
  auto button = [](const char* text, const char* action, const char* style) {
    json b = {{"type", "button"}, {"text", text}, {"action_id", action}};
    // An empty style leaves the key out instead of sending an empty string.
    if (*style) b["style"] = style;
    return b;
  };
  return json::array({
      {{"type", "section"}, {"icon", "info"}, {"text", summary}},
      {{"type", "actions"},
       {"block_id", "project-plan-" + project_id},
       {"elements",
        {button("Approuver", "approve", "primary"), button("Modifier", "modify", ""), button("Rejeter", "reject", "danger")}}},
  });
}

// Copies named keys only, so hiccup and hiccupSeen stay inside the engine and members do not see
// trouble coming. A new ticket key stays internal until it is listed here, but sub-tasks are
// copied whole, so a key added to them goes out.
json public_tickets(const json& tickets) {
  json out = json::array();
  for (auto& t : tickets) {
    json p = {{"id", t["id"]}, {"title", t["title"]}, {"status", t["status"]}, {"assigneeType", t["assigneeType"]}};
    if (t.contains("subtasks")) p["subtasks"] = t["subtasks"];
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace velnix::dev
