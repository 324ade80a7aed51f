/*
 * Scans message markup and web text byte by byte. Previews and mention lists share match_token, so
 * both agree on what counts as a token, and text that fails to match is treated as ordinary
 * characters. Form parsing is built on percent decoding, where one bad escape rejects the whole
 * input. The functions keep no state between calls.
 */
#include "core/text.h"

#include <algorithm>
#include <cctype>

namespace velnix::dev {
namespace {

bool is_id_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; }

// Matches a token at `pos` ("@[label](id)"); on success gives label, id and the end offset.
bool match_token(std::string_view s, std::size_t pos, std::string_view& label, std::string_view& id,
                 std::size_t& end) {
  if (pos + 1 >= s.size() || s[pos + 1] != '[') return false;
  std::size_t close = s.find(']', pos + 2);
  if (close == std::string_view::npos || close == pos + 2) return false;
  if (close + 1 >= s.size() || s[close + 1] != '(') return false;
  // The id starts after "](" and runs over hex digits and hyphens up to a required ")". In
  // "@[Al](3f)" close is 4, i goes from 6 to 8, label is "Al", id is "3f" and end is 9. The views
  // point into s, so they live only as long as its text.
  std::size_t i = close + 2;
  while (i < s.size() && is_id_char(s[i])) ++i;
  if (i == close + 2 || i >= s.size() || s[i] != ')') return false;
  label = s.substr(pos + 2, close - pos - 2);
  id = s.substr(close + 2, i - close - 2);
  end = i + 1;
  return true;
}

void push_unique(std::vector<std::string>& v, std::string_view id) {
  if (std::find(v.begin(), v.end(), id) == v.end()) v.emplace_back(id);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string message_preview(std::string_view content) {
  std::string stripped;
  for (std::size_t i = 0; i < content.size();) {
    char c = content[i];
    std::string_view label, id;
    std::size_t end = 0;
    if ((c == '@' || c == '+' || c == '#') && match_token(content, i, label, id, end)) {
      stripped.append(label);
      // Jumps past the whole token, so its id never reaches the preview. The label still goes
      // through the mark removal below.
      i = end;
      continue;
    }
    stripped.push_back(c);
    ++i;
  }
  std::string collapsed;
  bool pending_space = false;
  for (char c : stripped) {
    if (c == '*' || c == '_' || c == '~' || c == '`' || c == '#' || c == '>') continue;
    if (std::isspace(static_cast<unsigned char>(c))) {
      // The space is written only once another kept character follows, which drops leading and
      // trailing white space. Skipped marks leave it pending, so "a * b" becomes "a b".
      pending_space = !collapsed.empty();
      continue;
    }
    if (pending_space) collapsed.push_back(' ');
    pending_space = false;
    collapsed.push_back(c);
  }
  // Count UTF-16 units: 4-byte sequences take two.
  std::size_t units = 0, cut = std::string::npos;
  for (std::size_t i = 0; i < collapsed.size();) {
    unsigned char c = static_cast<unsigned char>(collapsed[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    std::size_t w = len == 4 ? 2 : 1;
    // Remembers the start of the first character that would pass 79 units, leaving one unit for
    // the ellipsis and never splitting a sequence. Counting goes on, because a text of exactly 80
    // units is returned whole; 81 ASCII letters become 79 plus the ellipsis.
    if (units + w > 79 && cut == std::string::npos) cut = i;
    units += w;
    i += len;
  }
  if (units <= 80) return collapsed;
  return collapsed.substr(0, cut) + "\xE2\x80\xA6";
}

Mentions parse_mentions(std::string_view content) {
  Mentions out;
  for (std::size_t i = 0; i < content.size();) {
    char c = content[i];
    std::string_view label, id;
    std::size_t end = 0;
    if ((c == '@' || c == '+' || c == '#') && match_token(content, i, label, id, end)) {
      push_unique(c == '@' ? out.actor_ids : c == '+' ? out.document_ids : out.channel_ids, id);
      // Resuming after the token keeps a "#" or "@" inside its label from being read as another
      // mention.
      i = end;
      continue;
    }
    ++i;
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must exist before they are read: "%41" decodes to "A" (4 * 16 + 1 = 65), while
      // "%4" fails.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
        c == '\'' || c == '(' || c == ')') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::optional<std::map<std::string, std::string>> parse_form(std::string_view text) {
  std::map<std::string, std::string> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t amp = text.find('&', pos);
    // Without a further "&", amp is npos and the pair runs to the end of the text. Empty pairs, as
    // in "a=1&&b=2" or an empty body, are skipped.
    std::string_view pair = text.substr(pos, amp == std::string_view::npos ? amp : amp - pos);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      auto key = percent_decode(pair.substr(0, eq), true);
      // Splitting comes before decoding, so an escaped "&" or "=" stays part of its key or value.
      // A pair without "=" gets an empty value.
      auto value = percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
      if (!key || !value) return std::nullopt;
      // emplace leaves an existing key alone, which is what makes the first value win.
      out.emplace(std::move(*key), std::move(*value));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return out;
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A continuation byte in lead position has length 0. The bounds test must precede the loop
    // below, which reads s[i + k].
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += len;
  }
  return true;
}

bool contains_folded(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                        [](char a, char b) {
                          // tolower is undefined for negative values other than EOF, hence the
                          // casts for bytes above 0x7f.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return it != haystack.end();
}

}  // namespace velnix::dev
