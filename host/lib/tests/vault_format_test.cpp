/*
 * Checks the vault's plaintext layout and its sealed form in memory, without files or pass
 * phrases. u32() and field() build the layout by hand, so the damaged inputs don't depend on
 * serialize(). sample() provides the content that has to survive both the plain and the sealed
 * round trip.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>

#include "guarded_key.h"
#include "snapshot_format.h"

using namespace velnix::vault;

namespace {

std::string u32(std::uint32_t v) {
  // The lowest byte comes first: 1000 is 0x3E8 and becomes E8 03 00 00.
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
// A length precedes the bytes, so field("c") is 01 00 00 00 and then the letter, five bytes in
// all.
std::string field(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + s; }
// The span only borrows the string, which must outlive it.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

format::Contents sample() {
  format::Contents c;
  c["velnix"].records["velnix_tokens"] = SecureBytes{'t', 'o', 'k'};
  // An empty value, an empty client name and a name that isn't valid UTF-8 are all legal and must
  // survive the round trip.
  c["velnix"].records["a"] = SecureBytes{};
  c["velnix"].secrets["seed"] = SecureBytes{0, 1, 2, 255};
  c[""].records["\xff"] = SecureBytes{'x'};
  return c;
}

TEST(VaultFormat, SerialisationRoundTripsAndIsCanonical) {
  SecureBytes bytes = format::serialize(sample());
  auto back = format::deserialize(bytes);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), sample());
  EXPECT_EQ(format::serialize(back.value()), bytes);
}

TEST(VaultFormat, DamagedPlaintextIsRefused) {
  // A client is its name, a record count and a secret count, here 5 + 4 + 4 = 13 bytes.
  const std::string empty_client = field("c") + u32(0) + u32(0);
  // Lengths and counts must be checked against the bytes that are left. Names must be in strictly
  // rising order, which rules out duplicates and leaves one encoding for each content.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"short count", std::string("\x01\x00", 2)},
      {"count beyond content", u32(2) + empty_client},
      {"trailing byte", u32(1) + empty_client + "x"},
      {"name length beyond end", u32(1) + u32(1000) + "c"},
      {"huge name length", u32(1) + u32(0xFFFFFFFF)},
      {"record value cut", u32(1) + field("c") + u32(1) + field("k") + u32(10) + "abc"},
      {"duplicate clients", u32(2) + empty_client + empty_client},
      {"unsorted clients", u32(2) + field("b") + u32(0) + u32(0) + field("a") + u32(0) + u32(0)},
      {"duplicate records", u32(1) + field("c") + u32(2) + field("k") + field("1") + field("k") + field("2") + u32(0)},
      {"missing secrets count", u32(1) + field("c") + u32(0)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(format::deserialize(span_of(bytes)).ok()) << name;
}

TEST(VaultFormat, SealedSnapshotsDecodeOnlyWithTheirKey) {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // a failure.
  ASSERT_GE(sodium_init(), 0);
  std::array<std::uint8_t, 32> k1{}, k2{};
  // The two keys differ in a single bit, which must be enough for a refusal.
  k2[0] = 1;
  auto key1 = GuardedKey::from_bytes(k1);
  auto key2 = GuardedKey::from_bytes(k2);
  auto file = format::encode_snapshot(sample(), key1.value(), format::preferred_cipher(), 2, 65536);
  ASSERT_TRUE(file.ok()) << file.error();
  auto decoded = format::decode_snapshot(file.value(), key1.value());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), sample());
  EXPECT_FALSE(format::decode_snapshot(file.value(), key2.value()).ok());
  // Two saves of the same content never share a nonce.
  auto again = format::encode_snapshot(sample(), key1.value(), format::preferred_cipher(), 2, 65536);
  EXPECT_NE(file.value(), again.value());
}

}  // namespace
