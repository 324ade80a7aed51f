/*
 * Matches one case-sensitive pattern that needs two characters after the prefix: "tel:12" passes,
 * "tel:1" does not.
 */
#include "core/address_rule.h"

#include <regex>
#include <string>

namespace velnix {

bool shell_may_open(std::string_view address) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
  const std::string text(address);
  return std::regex_search(text, rule);
}

}  // namespace velnix
