/*
 * Orders two version texts. parse checks each one and splits it into three numbers and a list of
 * pre-release identifiers; compare_versions then compares the numbers and lets compare_pre settle
 * a tie. The identifiers are views into the caller's text, so a Version must not outlive it.
 */
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velnix/updater.h"

namespace velnix::updater {
namespace {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string_view> pre;  // empty for a release
};

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Refuses an empty part, a sign, a leading zero as in "01", and a value too large for 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2" and the callers can reject the gap.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t p = s.find(sep);
    parts.push_back(s.substr(0, p));
    if (p == std::string_view::npos) return parts;
    s.remove_prefix(p + 1);
  }
}

std::optional<Version> parse(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Cut before looking for the hyphen: in "1.0.0+a-b" the hyphen belongs to the metadata and
  // starts no pre-release.
  text = text.substr(0, text.find('+'));  // build metadata plays no part in the order
  std::string_view core = text.substr(0, text.find('-'));
  auto nums = split(core, '.');
  if (nums.size() != 3) return std::nullopt;
  auto major = number(nums[0]), minor = number(nums[1]), patch = number(nums[2]);
  if (!major || !minor || !patch) return std::nullopt;
  Version v{*major, *minor, *patch, {}};
  // Shorter only when a hyphen was found. "v1.2.3-rc.1" gives core "1.2.3" and identifiers "rc"
  // and "1"; "1.2.3-" gives one empty identifier and is refused.
  if (core.size() < text.size()) {
    v.pre = split(text.substr(core.size() + 1), '.');
    for (auto id : v.pre) {
      if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                            std::string_view::npos)
        return std::nullopt;
      if (all_digits(id) && !number(id)) return std::nullopt;
    }
  }
  return v;
}

int compare_pre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // A release ranks above its own pre-releases: 1.0.0 comes after 1.0.0-rc.1.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = all_digits(a[i]), bn = all_digits(b[i]);
    if (an && bn) {
      // parse has refused numeric identifiers that number() cannot read, so both have a value.
      // Comparing by value puts rc.9 before rc.10.
      auto x = *number(a[i]), y = *number(b[i]);
      if (x != y) return x < y ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;  // numeric identifiers sort first
    } else if (int c = a[i].compare(b[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  // With all shared identifiers equal, the longer list is newer: alpha comes before alpha.1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto x = parse(a), y = parse(b);
  if (!x || !y) return std::nullopt;
  // The first differing number decides: 1.10.0 is newer than 1.9.9 because 10 > 9.
  for (auto [p, q] : {std::pair{x->major, y->major}, {x->minor, y->minor}, {x->patch, y->patch}})
    if (p != q) return p < q ? -1 : 1;
  return compare_pre(x->pre, y->pre);
}

}  // namespace velnix::updater
