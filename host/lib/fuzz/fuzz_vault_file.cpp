// The vault file reader (header, decryption, content) with a fixed key. Odd first byte:
// the input is a whole file. Even: the input is a plaintext sealed into a valid file
// first, so the content parser is reached through the real reading path.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "guarded_key.h"
#include "snapshot_format.h"

using namespace velnix::vault;

namespace {
const GuardedKey& fixed_key() {
  static const GuardedKey key = [] {
    if (sodium_init() < 0) std::abort();
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return std::move(GuardedKey::from_bytes(bytes)).value();
  }();
  return key;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> input(data + 1, size - 1);
  const GuardedKey& key = fixed_key();
  if (data[0] & 1) {
    (void)format::decode_snapshot(input, key);
    return 0;
  }
  auto file = format::seal(input, key, format::Cipher::xchacha20poly1305, 1, 8192);
  if (!file) std::abort();
  auto contents = format::decode_snapshot(file.value(), key);
  auto direct = format::deserialize(input);
  if (contents.ok() != direct.ok()) std::abort();
  return 0;
}
