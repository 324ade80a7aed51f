// Text helpers shared by the HTTP layer and the message logic.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnix::dev {

/// One-line preview of message markup: mention tokens reduced to their label, formatting
/// marks removed, white space collapsed, at most 80 UTF-16 units ("…" when cut).
std::string message_preview(std::string_view content);

struct Mentions {
  std::vector<std::string> actor_ids;     // "@[name](id)"
  std::vector<std::string> document_ids;  // "+[name](id)"
  std::vector<std::string> channel_ids;   // "#[name](id)"
};
/// Mention tokens in order of appearance, each id once.
Mentions parse_mentions(std::string_view content);

/// Percent-decoding; with `plus_is_space` for form bodies and queries. Nothing on a bad escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);
/// URI-component encoding (unreserved marks kept).
std::string percent_encode(std::string_view text);
/// "a=1&b=2" into a map (the first value of a repeated key wins); nothing when malformed.
std::optional<std::map<std::string, std::string>> parse_form(std::string_view text);
std::string html_escape(std::string_view text);
/// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view text);
/// Case-insensitive substring test on ASCII letters (enough for French names without accents
/// in the query; accented letters compare exactly).
bool contains_folded(std::string_view haystack, std::string_view needle);

}  // namespace velnix::dev
