/*
 * Writes the course of a simulated agent mission as a JSON array of steps, each an object whose
 * "op" says what kind of step it is. Nothing is carried out here: searches, failures and metrics
 * are prepared text and numbers, in the order they are to be played. A first run is written whole,
 * questions included; a follow-up either takes over the steps left from an earlier run or writes a
 * short closing run. Both go through a ScriptWriter, which gathers the steps and running totals
 * and gives the array up at the end. The caller's random generator decides the ids, the amounts
 * and which lookup fails.
 */
#include "domain/mission_script.h"

#include <array>

#include "seed/demo_files.h"

namespace velnix::dev {
namespace {

using json = nlohmann::json;

/// Builds one run's steps; keeps the counters that make ids and metrics grow.
class ScriptWriter {
 public:
  // The generator is held by reference, so it must outlive the writer, and each draw advances the
  // caller's sequence.
  explicit ScriptWriter(std::mt19937_64& rng) : rng_(rng) {}

  // Gives 0 to n - 1, so n must not be zero. Taking the remainder of the engine's raw output gives
  // the same draws with any standard library, which uniform_int_distribution does not promise.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  void status(const std::string& s) { steps_.push_back({{"op", "status"}, {"status", s}}); }
  void event(json e) { steps_.push_back({{"op", "event"}, {"event", std::move(e)}}); }
  void say(const std::string& text) { steps_.push_back({{"op", "say"}, {"text", text}}); }
  void result(const std::string& text) { steps_.push_back({{"op", "result"}, {"text", text}}); }
  // Without a parent the key is left out altogether, which marks the thought as the main agent's
  // own; with one, it belongs to that subagent's call.
  void thinking(const std::string& text, const std::string& parent = "") {
    json e = {{"type", "thinking"}, {"message", text}};
    if (!parent.empty()) e["parent_tool_use_id"] = parent;
    event(std::move(e));
  }

  // The counter keeps ids distinct within one writer, and the tail always has five digits: a first
  // draw of 2345 gives "toolu_1_12345". Another writer starts again at 1, leaving only the tail to
  // tell their ids apart.
  std::string tool_id() { return "toolu_" + std::to_string(++tools_) + "_" + std::to_string(pick(90000) + 10000); }

  /// A tool call and its outcome; answers the call's id.
  std::string tool(const std::string& name, const std::string& title, json input, const std::string& summary,
                   bool error = false, const std::string& parent = "") {
    std::string id = tool_id();
    // The input always ends up as a string. Text is taken as it is, because dump() would put
    // quotes round it, and an object becomes its JSON text.
    json call = {{"type", "tool"}, {"name", name}, {"title", title}, {"input", input.is_string() ? input.get<std::string>() : input.dump()}, {"tool_use_id", id}};
    json outcome = {{"type", "tool_result"}, {"tool_use_id", id}, {"is_error", error}, {"summary", summary}};
    if (!parent.empty()) {
      call["parent_tool_use_id"] = parent;
      outcome["parent_tool_use_id"] = parent;
    }
    event(std::move(call));
    event(std::move(outcome));
    return id;
  }

  // Each call sends the full list, not a change. With four items and done at 1, the states are
  // completed, in_progress, pending, pending; with done equal to the size, all are completed.
  void todos(const std::vector<std::array<const char*, 2>>& items, std::size_t done, bool working = true) {
    json list = json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::string state = i < done ? "completed" : (i == done && working ? "in_progress" : "pending");
      list.push_back({{"content", items[i][0]}, {"activeForm", items[i][1]}, {"status", state}});
    }
    event({{"type", "todos"}, {"todos", list}});
  }

  // The figures are totals since the writer was made, so successive events only grow. If the first
  // draws are 1, 1000, 200 and 3000, the event shows 2 turns, 2800 input and 500 output tokens,
  // 7000 ms active and 11000 ms in all.
  void metrics() {
    turns_ += 1 + static_cast<int>(pick(3));
    input_tokens_ += 1800 + static_cast<int>(pick(2400));
    output_tokens_ += 300 + static_cast<int>(pick(700));
    active_ms_ += 4000 + static_cast<int>(pick(9000));
    // Worked out afresh from the two totals, not added up, so the duration stays exactly two
    // seconds per turn above the active time.
    duration_ms_ = active_ms_ + 2000 * turns_;
    event({{"type", "metrics"},
           {"duration_ms", duration_ms_},
           {"active_ms", active_ms_},
           {"num_turns", turns_},
           {"input_tokens", input_tokens_},
           {"output_tokens", output_tokens_},
           {"cache_read_tokens", input_tokens_ / 3},
           {"cache_creation_tokens", input_tokens_ / 9}});
  }

  void ask(const std::string& kind, const std::string& topic) {
    // A multiple choice is written as the kind "choice" with multi set, so whoever plays the step
    // handles one kind of choice with a flag.
    json step = {{"op", "ask"}, {"kind", kind == "multi_choice" ? "choice" : kind}, {"multi", kind == "multi_choice"}};
    // A free answer changes the brief: the agent starts a fresh run to take it in.
    step["new_run"] = kind == "question" || kind == "link";
    if (kind == "confirm") {
      step["prompt"] = "J’ai trouvé assez de matière sur « " + topic + " ». Je poursuis avec l’analyse détaillée ?";
    } else if (kind == "choice") {
      step["prompt"] = "Quel format préférez-vous pour le livrable ?";
      step["options"] = json::array({{{"value", "synthese"}, {"label", "Synthèse courte"}, {"description", "Une page, l’essentiel"}},
                                     {{"value", "rapport"}, {"label", "Rapport détaillé"}, {"description", "Dix pages avec annexes"}},
                                     {{"value", "tableau"}, {"label", "Tableau comparatif"}, {"description", "Un tableau par critère"}}});
    } else if (kind == "multi_choice") {
      step["prompt"] = "Quels critères dois-je comparer ? (plusieurs choix possibles)";
      step["options"] = json::array({{{"value", "prix"}, {"label", "Prix"}, {"description", "Grilles tarifaires"}},
                                     {{"value", "fonctions"}, {"label", "Fonctionnalités"}, {"description", "Ce que chaque offre couvre"}},
                                     {{"value", "support"}, {"label", "Support"}, {"description", "Délais et canaux"}}});
    } else if (kind == "question") {
      step["prompt"] = "Y a-t-il un concurrent ou un point précis à ne surtout pas oublier ?";
    } else {
      // This is the fallback for any kind not tested above, not just "link". is_interaction_kind
      // holds the accepted names, so a new kind has to be added there and here.
      step["prompt"] = "Pouvez-vous me donner le lien vers le document de référence à utiliser ?";
    }
    steps_.push_back(std::move(step));
  }

  // The content itself travels in the step as a JSON string. By default dump() throws on bytes
  // that are not valid UTF-8, which matters for bodies such as the PDF if a script is serialised.
  void deliver(const std::string& name, const std::string& content_type, const std::string& body) {
    steps_.push_back({{"op", "deliver"}, {"name", name}, {"content_type", content_type}, {"body", body}});
  }
  void site(const std::string& url) { steps_.push_back({{"op", "site"}, {"url", url}}); }

  // The explicit move is needed because a member is not moved implicitly on return. It empties the
  // writer, so this is the last call made on it.
  json take() { return std::move(steps_); }
  void append(const json& more) {
    for (const auto& s : more) steps_.push_back(s);
  }

 private:
  std::mt19937_64& rng_;
  // Starting as an array makes a script without steps an empty list instead of null.
  json steps_ = json::array();
  int tools_ = 0, turns_ = 0, input_tokens_ = 0, output_tokens_ = 0, active_ms_ = 0, duration_ms_ = 0;
};

// Each entry pairs the task's name with the wording shown while it is under way. first_run_script
// refers to these phases by index, so adding or moving one shifts the progress it reports.
const std::vector<std::array<const char*, 2>> kPlan = {{"Cadrer la demande", "Cadrage de la demande"},
                                                        {"Collecter les sources", "Collecte des sources"},
                                                        {"Analyser et rédiger", "Analyse et rédaction"},
                                                        {"Livrer le résultat", "Livraison du résultat"}};

void open_run(ScriptWriter& w) {
  for (const char* s : {"queued", "claimed", "provisioned", "running"}) w.status(s);
}

}  // namespace

bool is_interaction_kind(const std::string& kind) {
  return kind == "confirm" || kind == "choice" || kind == "multi_choice" || kind == "question" || kind == "link";
}

// Questions come at up to three points: after the brief is framed, after the sources are
// collected, and all the rest before delivery. With one question only the first point is used;
// with four, the last point asks two.
json first_run_script(const MissionPlan& plan, std::mt19937_64& rng) {
  ScriptWriter w(rng);
  const std::string& topic = plan.topic;
  std::size_t next_ask = 0;
  // Does nothing once the questions are used up, so the script can offer a place for one without
  // knowing how many remain.
  auto maybe_ask = [&] {
    if (next_ask < plan.asks.size()) w.ask(plan.asks[next_ask++], topic);
  };

  open_run(w);
  w.todos(kPlan, 0);
  w.thinking("Je relis la demande : « " + topic + " ». Il me faut d’abord le contexte, puis des sources fiables.");
  w.tool("lecture_documents", "Lecture du brief", {{"document", "brief.md"}, {"sections", json::array({"objectifs", "contraintes"})}},
         "Brief lu : 3 objectifs, 2 contraintes.");
  w.todos(kPlan, 1);
  w.metrics();
  w.say("J’ai cadré la demande « " + topic + " » : je passe à la collecte des sources. 🔎");
  maybe_ask();

  // The subagent's id is drawn by hand because tool() would write the call and its result back to
  // back. Here the result has to come after the nested steps, which name this id as their parent.
  std::string helper = w.tool_id();
  w.event({{"type", "subagent"},
           {"tool_use_id", helper},
           {"subagent_type", "chercheur"},
           {"description", "Recherche des sources publiques"},
           {"prompt", "Trouve les sources publiques récentes sur « " + topic + " » et garde les cinq meilleures."}});
  w.tool("recherche_web", "Recherche web", {{"q", topic}, {"langue", "fr"}}, std::to_string(8 + w.pick(9)) + " résultats pertinents",
         false, helper);
  w.thinking("Trois sources se recoupent ; les deux autres apportent des chiffres récents.", helper);
  w.tool("lecture_page", "Lecture d’une page", {{"url", "https://exemple.fr/etude-2026"}}, "Étude lue : 14 pages", false, helper);
  w.event({{"type", "tool_result"}, {"tool_use_id", helper}, {"is_error", false}, {"summary", "Sous-agent terminé : 5 sources retenues"}});

  // One of the two lookups fails the first time, as real tools do.
  bool first_fails = w.pick(2) == 0;
  // Exactly one of these two calls fails: either the price search times out and the annexes are
  // read, or the prices are found and the annexes are missing. The retry logged below therefore
  // fits both cases.
  w.tool("recherche_web", "Recherche des tarifs", {{"q", topic + " tarifs"}},
         first_fails ? "Délai dépassé (HTTP 504)" : "6 grilles tarifaires trouvées", first_fails);
  w.tool("lecture_documents", "Lecture des annexes", "annexes/*.pdf", first_fails ? "2 annexes lues" : "Fichier introuvable : annexes/",
         !first_fails);
  w.event({{"type", "log"}, {"message", "Nouvel essai après l’erreur, avec une source de secours."}});
  w.tool("recherche_web", "Nouvel essai", {{"q", topic}, {"source", "secours"}}, "Données complétées");
  w.todos(kPlan, 2);
  w.metrics();
  maybe_ask();

  w.thinking("Je rédige la réponse au client et je prépare une note pour l’équipe.");
  const std::string reply = "Bonjour, voici notre synthèse sur « " + topic + " » : les trois points clés sont joints.";
  const std::string note = "Note interne : prévoir un point de suivi dans deux semaines.";
  // The spoken text holds two tagged replies and a copy list separated by semicolons. The email
  // event after it repeats only the first reply and gives the same copies as an array.
  w.say("Voici ce que je propose d’envoyer :\n\n<reponse>" + reply + "</reponse>\n\n<reponse>" + note +
        "</reponse>\n<copie>equipe@exemple.fr; direction@exemple.fr</copie>");
  w.event({{"type", "email"},
           {"message", "<reponse>" + reply + "</reponse>"},
           {"to", "client@exemple.fr"},
           {"cc", json::array({"equipe@exemple.fr", "direction@exemple.fr"})}});
  w.event({{"type", "pulse_reply"},
           {"message", "Le point sur « " + topic + " » est prêt ; la synthèse est dans les livrables."},
           {"to", "support@exemple.fr"},
           {"ticket", "SUP-" + std::to_string(1000 + w.pick(9000))}});
  while (next_ask < plan.asks.size()) maybe_ask();
  // Every question has been written by now, so neither the failed nor the successful ending leaves
  // one out.
  w.todos(kPlan, 3);

  // The failed ending returns before any deliverable is written and leaves the last task in
  // progress. "failed" is its final status, without "harvested" or "done".
  if (plan.fail) {
    w.tool("publication", "Publication du site", {{"cible", "production"}}, "Accès refusé (HTTP 403)", true);
    w.metrics();
    w.result("Je n’ai pas pu terminer : la publication a été refusée (accès refusé). Il faut vérifier mes droits.");
    w.status("failed");
    return w.take();
  }
  if (plan.deliverables) {
    w.deliver("Synthèse - " + topic + ".md", "text/markdown",
              "# " + topic + "\n\n## Points clés\n\n1. Les offres se concentrent sur le milieu de gamme.\n"
              "2. Le support fait la différence.\n3. Les prix ont augmenté de 8 % en un an.\n");
    w.deliver("Tableau comparatif.csv", "text/csv",
              "critere;offre A;offre B;offre C\nprix;29;35;24\nsupport;email;chat;email\n");
    w.deliver("Rapport.pdf", "application/pdf",
              seed::demo_pdf("Rapport de mission", {"Synthese des sources", "Tableau comparatif", "Recommandations"}));
    if (!plan.site_url.empty()) w.site(plan.site_url);
  }
  w.metrics();
  w.todos(kPlan, kPlan.size(), false);
  w.result("**Mission terminée.** La synthèse sur « " + topic + " » est prête : trois points clés, un tableau "
           "comparatif et un rapport, à retrouver dans les livrables.");
  w.status("harvested");
  w.status("done");
  return w.take();
}

// The request is quoted in the new run's first thought in both cases, but topic is used only when
// no earlier steps are left.
json follow_up_script(const std::string& topic, const std::string& request, std::mt19937_64& rng, const json& rest) {
  ScriptWriter w(rng);
  open_run(w);
  if (!rest.empty()) {
    // The previous run's remaining work, taken up in the new run.
    w.thinking("Je reprends avec votre réponse : « " + request + " ».");
    // These steps were written with the first run's counters, so their tool ids and metrics carry
    // on from there. They also bring their own ending, which is why no final status is added here.
    w.append(rest);
    return w.take();
  }
  const std::vector<std::array<const char*, 2>> plan = {{"Relire la demande", "Relecture de la demande"},
                                                         {"Compléter le travail", "Complément du travail"}};
  // This run has its own list of two tasks, and its metrics start from zero because the writer is
  // new.
  w.todos(plan, 0);
  w.thinking("On me demande : « " + request + " ». Je reprends mes notes sur « " + topic + " ».");
  w.tool("lecture_documents", "Relecture des livrables", {{"dossier", "Livrables"}}, "3 fichiers relus");
  w.todos(plan, 1);
  w.metrics();
  w.todos(plan, plan.size(), false);
  w.result("C’est fait : j’ai pris en compte « " + request + " » et mis la synthèse à jour.");
  w.status("harvested");
  w.status("done");
  return w.take();
}

}  // namespace velnix::dev
