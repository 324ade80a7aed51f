/*
 * Checks the minisign parser and verifier against keys and signatures produced by the real
 * minisign tool. The suite generates two key pairs once and shares them; each test then signs data
 * or takes a key file, and either feeds it through unchanged or damages one part of it. Intact
 * input must parse and verify in both signing modes, while each damaged variant must be refused.
 * The helpers key() and signature() turn tool output into parsed values for the tests that go on
 * to verify.
 */
#include "velnix/minisign.h"

#include <gtest/gtest.h>

#include "minisign_fixture.h"

using namespace velnix::testing;
namespace ms = velnix::minisign;

namespace {

std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The key pairs live in static members because each one costs a run of an external program. Tests
// must treat them as read-only and alter only parsed copies.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    keys = new MinisignKeys(*dir, "good");
    other = new MinisignKeys(*dir, "other");
  }
  // MinisignKeys keeps a reference to the directory, so dir is deleted last.
  static void TearDownTestSuite() {
    delete keys;
    delete other;
    delete dir;
  }
  // A fatal failure here skips the test body, so no test runs on key files that were not created.
  void SetUp() override { ASSERT_TRUE(keys->ok() && other->ok()) << "minisign -G failed"; }

  static ms::PublicKey key(const MinisignKeys& k) {
    auto parsed = ms::parse_public_key(k.public_file());
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is recorded
    // and a default key is returned. The error text is evaluated only when the check fails.
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return parsed.ok() ? parsed.value() : ms::PublicKey{};
  }
  static ms::Signature signature(const std::string& text) {
    auto parsed = ms::parse_signature(text);
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return parsed.ok() ? parsed.value() : ms::Signature{};
  }

  static inline TempDir* dir;
  static inline MinisignKeys* keys;
  static inline MinisignKeys* other;
};

TEST_F(Minisign, PublicKeyInEveryAcceptedForm) {
  std::string file = keys->public_file();
  // The second line of the file is the bare key without its comment; the next statement cuts off
  // the newline.
  std::string line = file.substr(file.find('\n') + 1);
  line = line.substr(0, line.find('\n'));
  ms::PublicKey from_file = key(*keys);
  // In order: the whole file in base64, the key line alone, the file with extra blank lines, and
  // the base64 form with whitespace around it.
  for (const std::string& form : {base64(file), line, file + "\n\n", "  " + base64(file) + "\n"}) {
    auto parsed = ms::parse_public_key(form);
    ASSERT_TRUE(parsed.ok()) << form << ": " << parsed.error();
    EXPECT_EQ(parsed->key, from_file.key);
    EXPECT_EQ(parsed->key_id, from_file.key_id);
  }
  // 152 base64 characters hold 112 to 114 bytes: a 56-character key line with its newline makes
  // 57, which leaves 55 to 57 for the comment line.
  EXPECT_EQ(base64(file).size(), 152u);
}

TEST_F(Minisign, MalformedPublicKeysAreRefused) {
  std::string file = keys->public_file();
  std::string line = file.substr(file.find('\n') + 1, 56);
  // A valid key line is 56 characters for 42 bytes: 2 of algorithm, 8 of key id and 32 of key.
  // Cutting to 52 characters leaves 39 bytes, "Xd" plus 40 bytes has the right length but the
  // wrong algorithm, and 55 characters leave an incomplete base64 group.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"comment only", "untrusted comment: minisign public key\n"},
      {"not base64", "untrusted comment: x\n!!!!\n"},
      {"short key", "untrusted comment: x\n" + line.substr(0, 52) + "\n"},
      {"other algorithm", "untrusted comment: x\n" + base64("Xd" + std::string(40, 'k')) + "\n"},
      {"base64 of garbage", base64("hello world, not a key")},
      {"line without padding", line.substr(0, 55)},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(ms::parse_public_key(text).ok()) << name;
}

TEST_F(Minisign, GoodSignaturesVerify) {
  const std::string data = "release bytes \x01\x02\x03";
  for (bool legacy : {false, true}) {
    std::string text = keys->sign(data, legacy);
    ASSERT_FALSE(text.empty());
    // A signature is accepted as the plain file text or as base64 of that whole text.
    for (const std::string& form : {text, base64(text)}) {
      ms::Signature sig = signature(form);
      EXPECT_EQ(sig.prehashed, !legacy);
      EXPECT_NE(sig.trusted_comment.find("velnix release"), std::string::npos);
      auto verified = ms::verify(key(*keys), sig, span_of(data));
      EXPECT_TRUE(verified.ok()) << "legacy=" << legacy << ": " << verified.error();
    }
  }
}

TEST_F(Minisign, ForgeriesAreRefused) {
  const std::string data = "the real release";
  for (bool legacy : {false, true}) {
    ms::Signature good = signature(keys->sign(data, legacy));
    ms::PublicKey k = key(*keys);

    EXPECT_FALSE(ms::verify(k, good, span_of("the real releasE")).ok()) << "tampered data";
    EXPECT_FALSE(ms::verify(k, good, span_of("")).ok()) << "empty data";

    auto wrong_key = ms::verify(key(*other), good, span_of(data));
    ASSERT_FALSE(wrong_key.ok());
    EXPECT_NE(wrong_key.error().find("another key"), std::string::npos);

    // With the id copied, comparing ids can no longer tell the keys apart, so the refusal has to
    // come from the signature check itself.
    ms::PublicKey same_id_other_key = key(*other);
    same_id_other_key.key_id = k.key_id;
    EXPECT_FALSE(ms::verify(same_id_other_key, good, span_of(data)).ok()) << "key id copied";

    ms::Signature flipped = good;
    flipped.signature[5] ^= 1;
    EXPECT_FALSE(ms::verify(k, flipped, span_of(data)).ok()) << "signature bit";

    // The signature over the data is still valid here. Only the global signature, which covers the
    // signature and the trusted comment together, can expose the edit.
    ms::Signature comment = good;
    comment.trusted_comment += " extra";
    EXPECT_FALSE(ms::verify(k, comment, span_of(data)).ok()) << "trusted comment";

    ms::Signature global = good;
    global.global_signature[0] ^= 1;
    EXPECT_FALSE(ms::verify(k, global, span_of(data)).ok()) << "global signature";

    // Claiming the other mode changes what the signature covers.
    ms::Signature mode = good;
    // A prehashed signature covers the BLAKE2b hash of the data and a legacy one the data itself,
    // so the same bytes cannot satisfy both.
    mode.prehashed = !mode.prehashed;
    EXPECT_FALSE(ms::verify(k, mode, span_of(data)).ok()) << "mode swapped";
  }
}

TEST_F(Minisign, MalformedSignaturesAreRefused) {
  std::string text = keys->sign("x");
  // Splits without the newlines. A final newline adds no empty entry, because the loop ends once
  // start reaches the end of the text.
  auto lines = [&] {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t nl = text.find('\n', start);
      out.push_back(text.substr(start, nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return out;
  }();
  // The cases index up to lines[3]. This also stops the test if signing failed and returned an
  // empty text.
  ASSERT_GE(lines.size(), 4u);
  auto join = [](std::initializer_list<std::string> ls) {
    std::string s;
    for (const auto& l : ls) s += l + "\n";
    return s;
  };
  // Each case breaks one thing in an otherwise genuine file. "Xx" plus 72 bytes matches the 74
  // bytes of a real signature line (2 algorithm, 8 key id, 64 signature), so only the algorithm is
  // wrong there.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"base64 of nothing useful", base64("nothing")},
      {"missing global signature", join({lines[0], lines[1], lines[2]})},
      {"missing trusted comment", join({lines[0], lines[1], lines[3]})},
      {"no untrusted comment", join({lines[1], lines[2], lines[3]})},
      {"signature line cut", join({lines[0], lines[1].substr(0, 40), lines[2], lines[3]})},
      {"global signature cut", join({lines[0], lines[1], lines[2], lines[3].substr(0, 40)})},
      {"signature not base64", join({lines[0], "@@@@" + lines[1].substr(4), lines[2], lines[3]})},
      {"unknown algorithm", join({lines[0], base64("Xx" + std::string(72, 's')), lines[2], lines[3]})},
      {"extra line", join({lines[0], lines[1], lines[2], lines[3], "more"})},
  };
  for (const auto& [name, t] : cases) EXPECT_FALSE(ms::parse_signature(t).ok()) << name;
}

}  // namespace
