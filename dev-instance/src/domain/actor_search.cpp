/*
 * Folds names and the query to the same unaccented lower-case form, then ranks the actors against
 * it. rank_actors trims the query, filters and scores through rank_of, sorts the hits and copies
 * out the first ones up to the limit. Both sides must go through fold_for_search, or accented and
 * capital letters would stop matching.
 */
#include "domain/actor_search.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <tuple>

namespace velnix::dev {
namespace {

// Two-byte UTF-8 letters of Latin-1 (after 0xC3) → their base letter, lower case.
char latin1_base(unsigned char second) {
  static const char* const kMap =
      // C3 80..BF: ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ
      "aaaaaaaceeeeiiiidnooooo*ouuuuyts"
      "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
  // Zero tells the caller that no letter was found, and it then keeps the 0xC3 byte as it is.
  if (second < 0x80 || second > 0xBF) return 0;
  return kMap[second - 0x80];
}

// The sort compares these values, so the better rank must be the smaller number.
enum Rank { kPrefix = 0, kContains = 1 };

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool some_word_starts_with(std::string_view text, std::string_view prefix) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((i == 0 || text[i - 1] == ' ' || text[i - 1] == '-') && starts_with(text.substr(i), prefix)) return true;
  return false;
}

std::optional<Rank> rank_of(const User& u, std::string_view q) {
  std::string name = fold_for_search(u.display_name), username = fold_for_search(u.username),
              email = fold_for_search(u.email);
  if (some_word_starts_with(name, q) || starts_with(username, q)) return kPrefix;
  // An e-mail counts only here, so even a match at its start ranks as kContains.
  if (name.find(q) != std::string::npos || username.find(q) != std::string::npos ||
      email.find(q) != std::string::npos)
    return kContains;
  return std::nullopt;
}

}  // namespace

std::string fold_for_search(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC3 && i + 1 < text.size()) {
      if (char base = latin1_base(static_cast<unsigned char>(text[i + 1]))) {
        out += base;
        ++i;
        continue;
      }
    }
    if (c == 0xC5 && i + 1 < text.size() && (text[i + 1] == '\x92' || text[i + 1] == '\x93')) {  // Œ œ
      out += "oe";
      ++i;
      continue;
    }
    out += (c < 0x80) ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  }
  return out;
}

std::vector<User> rank_actors(const std::vector<User>& actors, std::string_view query, bool include_agents,
                              std::size_t limit) {
  std::string q = fold_for_search(query);
  // For a query of spaces alone the first erase gets npos and empties q; the second then gets npos
  // + 1, which is 0, and does nothing.
  q.erase(0, q.find_first_not_of(' '));
  q.erase(q.find_last_not_of(' ') + 1);
  struct Hit {
    Rank rank;
    // Points into actors, so users are copied only once they make the final list.
    const User* user;
    std::string name;
  };
  std::vector<Hit> hits;
  for (auto& u : actors) {
    if (u.is_agent && !include_agents) continue;
    auto rank = q.empty() ? std::optional<Rank>(kPrefix) : rank_of(u, q);
    if (rank) hits.push_back({*rank, &u, fold_for_search(u.display_name)});
  }
  // Equal keys keep their order from actors. False sorts before true, which puts people ahead of
  // agents.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return std::tie(a.rank, a.user->is_agent, a.name) < std::tie(b.rank, b.user->is_agent, b.name);
  });
  std::vector<User> out;
  for (auto& h : hits) {
    if (out.size() >= limit) break;
    out.push_back(*h.user);
  }
  return out;
}

}  // namespace velnix::dev
