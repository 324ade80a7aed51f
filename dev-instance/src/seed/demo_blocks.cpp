/*
 * Builds the French sample content of a chat as JSON arrays of blocks: status reports, questions
 * with buttons, and forms. The builders are independent, keep no state and return a fresh value on
 * each call; the only shared piece is button, which shapes the clickable items. Labels are for
 * display, while block_id, action_id and field key are plain identifiers that name what was
 * clicked or filled in.
 */
#include "seed/demo_blocks.h"

namespace velnix::dev::seed {

using nlohmann::json;

namespace {

// A default style is left out of the object altogether, so readers must take a missing "style" key
// as "default".
json button(const std::string& text, const std::string& action_id, const std::string& style = "default") {
  json b = {{"type", "button"}, {"text", text}, {"action_id", action_id}};
  if (style != "default") b["style"] = style;
  return b;
}

}  // namespace

// Brace depth decides the JSON type here: nlohmann turns a list made up only of pairs that start
// with a string into an object, and other lists into arrays. "fields" is therefore an array of two
// objects; with one brace level fewer around each item, it would collapse into a single object
// holding both "text" and "label".
json deployment_blocks() {
  return json::array({
      {{"type", "header"}, {"text", "Déploiement de la version 2.4"}},
      {{"type", "section"},
       {"icon", "loader"},
       {"text", "Migration de la base de données *en cours*"},
       {"fields", {{{"text", "préproduction"}}, {{"label", "v2.4.0"}}}}},
      {{"type", "progress"}, {"done", 3}, {"total", 5}},
      {{"type", "section"}, {"icon", "check-circle"}, {"text", "Tests de bout en bout : **142 réussis**"}},
      {{"type", "section"}, {"icon", "clock"}, {"text", "Mise en production prévue à 18 h"}},
      {{"type", "context"},
       {"elements", {{{"icon", "workflow"}, {"text", "pipeline n° 482"}}, {{"icon", "clock"}, {"text", "démarré il y a 12 min"}}}}},
      {{"type", "divider"}},
      {{"type", "collapsible"},
       {"title", "Journal du déploiement"},
       {"content", "```\n[17:02] build ok\n[17:05] tests ok (142)\n[17:09] migration 0042_documents…\n```"}},
  });
}

// The three buttons share one block_id, so a choice is told apart by its action_id: approve,
// reject or details.
json approval_blocks() {
  return json::array({
      {{"type", "section"}, {"icon", "alert-triangle"}, {"text", "**PR n° 231** — correction de la pagination des messages"}},
      {{"type", "context"}, {"elements", {{{"icon", "eye"}, {"text", "2 fichiers modifiés, 1 test ajouté"}}}}},
      {{"type", "actions"},
       {"block_id", "approbation-pr-231"},
       {"elements",
        {button("Approuver", "approve", "primary"), button("Refuser", "reject", "danger"),
         button("Voir le détail", "details")}}},
  });
}

// Only the frequency carries "required"; the other four fields have no such key. Each select
// option pairs an unaccented value with the label shown, as in "quotidienne" and "Quotidienne".
json preferences_form_blocks() {
  return json::array({
      {{"type", "section"}, {"icon", "info"}, {"text", "Réglons ensemble votre *veille concurrentielle*."}},
      {{"type", "form"},
       {"block_id", "preferences-veille"},
       {"submit_label", "Enregistrer"},
       {"fields",
        {{{"key", "frequence"},
          {"label", "Fréquence"},
          {"type", "select"},
          {"required", true},
          {"placeholder", "Choisir…"},
          {"options",
           {{{"value", "quotidienne"}, {"label", "Quotidienne"}},
            {{"value", "hebdomadaire"}, {"label", "Hebdomadaire"}},
            {{"value", "mensuelle"}, {"label", "Mensuelle"}}}}},
         {{"key", "sujets"}, {"label", "Sujets suivis"}, {"type", "text"}, {"placeholder", "tarifs, fonctionnalités…"}},
         {{"key", "debut"}, {"label", "Date de début"}, {"type", "date"}},
         {{"key", "resume_email"}, {"label", "Recevoir un résumé par e-mail"}, {"type", "checkbox"}},
         {{"key", "remarques"}, {"label", "Remarques"}, {"type", "textarea"}, {"placeholder", "Précisions éventuelles"}}}}},
  });
}

// The addressee's id is only written into the block as "visibleTo"; nothing here hides the form
// from others, so that is left to whoever reads the key.
json budget_form_blocks(const std::string& addressee_id) {
  return json::array({
      {{"type", "form"},
       {"block_id", "validation-budget"},
       {"visibleTo", addressee_id},
       {"submit_label", "Valider"},
       {"fields",
        {{{"key", "montant"}, {"label", "Montant validé (€)"}, {"type", "text"}, {"required", true}},
         {{"key", "commentaire"}, {"label", "Commentaire"}, {"type", "textarea"}}}}},
  });
}

// The id derives from the actor alone: actor "a7" gives "invitation-a7", so two invitations for
// the same actor carry the same block_id.
json mention_invite_blocks(const std::string& actor_name, const std::string& actor_id) {
  return json::array({{{"type", "mention_invite"},
                       {"block_id", "invitation-" + actor_id},
                       {"actor_name", actor_name},
                       {"actor_id", actor_id}}});
}

// The caller picks block_id, and it should differ between questions because the yes and no action
// ids are the same each time.
json yes_no_blocks(const std::string& block_id, const std::string& question) {
  return json::array({
      {{"type", "section"}, {"text", question}},
      {{"type", "actions"},
       {"block_id", block_id},
       {"elements", {button("Oui", "yes", "primary"), button("Non", "no")}}},
  });
}

// The middle choice, "detailed", is the one marked primary; the other two carry no style key.
json summary_format_blocks() {
  return json::array({
      {{"type", "section"}, {"icon", "circle"}, {"text", "Quel format préférez-vous pour la synthèse ?"}},
      {{"type", "actions"},
       {"block_id", "format-synthese"},
       {"elements", {button("Courte", "short"), button("Détaillée", "detailed", "primary"), button("Tableau", "table")}}},
  });
}

}  // namespace velnix::dev::seed
