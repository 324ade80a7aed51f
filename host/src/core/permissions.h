#pragma once
// The operations the page may call: "family.operation" names, granted per family.
// Anything not listed is refused; the two loopback listener commands are always allowed.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnix {

struct PermissionFamily {
  std::string_view family;
  std::vector<std::string_view> operations;
};

class PermissionTable {
 public:
  explicit PermissionTable(std::vector<PermissionFamily> families);

  // The table granted to the main window.
  static PermissionTable granted();

  bool allows(std::string_view command) const;
  const std::vector<PermissionFamily>& families() const { return families_; }

 private:
  std::vector<PermissionFamily> families_;
};

// Commands outside the capability families that every page may call.
bool is_always_available(std::string_view command);

}  // namespace velnix
