// The vault content parser alone. Whatever it accepts must serialise back to the very
// same bytes (the format is canonical), so nothing is lost or invented on the next save.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <span>

#include "snapshot_format.h"

using namespace velnix::vault;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  auto contents = format::deserialize(input);
  if (!contents) return 0;
  SecureBytes again = format::serialize(contents.value());
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  return 0;
}
